// The real client, headless, against the stand-in server on free loopback ports: the ids handed
// out, kept and recognised across runs and server restarts; the status file's outcomes; a connector
// that refuses at first; the disconnection notice; and the request wrappers before the entry.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/input/touch_driver.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;

namespace {

// The route of the request that enters a player. Its count on the server tells how often clients
// have tried to enter.
const char* kEntry = "connector.entryHandler.entry";
// The status file that raises no notice: no maintenance, and a build number that does not count as
// newer. The cases below vary it, for instance to 1011.
const char* kDefaultFirstTxt = R"({"test":false,"build":1010})";

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += " | " + x;
    return s;
}

// A new directory and a new server for each test, so counts and players start from nothing. A test
// that needs the same player again makes several runs on one client directory.
struct StartupE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-e2e-app"};
    StandInServer server{dir.path / "server"};
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }
    // The uids the server has connected, as its status reports them.
    std::vector<std::string> connectedUids() {
        // Every level is checked before it is read, so an incomplete reply gives an empty list
        // instead of an exception. A connection without a uid, one not yet entered for instance,
        // is left out.
        std::vector<std::string> out;
        auto s = server.status();
        if (s.is_object() && s.contains("connections") && s["connections"].is_array())
            for (const auto& c : s["connections"])
                if (c.contains("uid") && c["uid"].is_string()) out.push_back(c["uid"]);
        return out;
    }
    // Polls the server every few frames only: each look is an HTTP request.
    bool runUntilServer(GameRun& run, const std::function<bool()>& done, double seconds = 30) {
        // The counter is tested first, so done() is called only on the 25th, 50th, 75th look and
        // so on.
        int n = 0;
        return run.runUntil([&] { return ++n % 25 == 0 && done(); }, seconds);
    }
};

}  // namespace

// The first run gets its ids, the record is then edited on the server, and two more runs must come
// back with the same ids and the edited numbers, the second of them after a restart.
TEST_F(StartupE2E, IdsAreHandedOutStoredAndRecognisedAcrossRunsAndServerRestarts) {
    const auto client = dir.path / "client";
    std::string uid, secid;
    {
        GameRun run(server, client);
        ASSERT_TRUE(run.untilMenu()) << joined(run.statuses) << server.log();
        ASSERT_TRUE(run.stored("UID") && run.stored("SEC_ID"));
        uid = *run.stored("UID");
        secid = *run.stored("SEC_ID");
        EXPECT_FALSE(uid.empty());
        // A menu entry holds the details the menu was entered with; index 0 is this run's first
        // arrival.
        const json& details = run.menu[0];
        for (const char* k : {"profile", "stats", "boost"}) EXPECT_TRUE(details[k].is_object()) << k << details.dump();
        EXPECT_TRUE(details.contains("exists") && details.contains("time") && details.contains("username"))
            << details.dump();
        EXPECT_TRUE(run.sawStatus("Connecting to server...")) << joined(run.statuses);
        EXPECT_TRUE(run.sawStatus("Connected!")) << joined(run.statuses);
        EXPECT_EQ(frame::SetGetClass(run.app->state()).getLocalID(), uid);
        // Compares the whole list, so a second connection left open would fail it as well.
        EXPECT_EQ(connectedUids(), std::vector<std::string>{uid});
    }
    ASSERT_TRUE(server.control("POST", "/player", {{"uid", uid}, {"set", {{"exp", 777}, {"gems", 99}}}}).is_object());

    // A second run sends the stored ids: the same player, with what the server keeps for it.
    auto recognised = [&](const char* when) {
        // A new run each time, gone when the lambda returns, so its connection is closed before
        // the next step.
        GameRun run(server, client);
        ASSERT_TRUE(run.untilMenu()) << when << joined(run.statuses) << server.log();
        EXPECT_EQ(run.stored("UID"), uid) << when;
        EXPECT_EQ(run.stored("SEC_ID"), secid) << when;
        EXPECT_EQ(run.menu[0]["profile"]["exp"], 777) << when << run.menu[0].dump();
        EXPECT_EQ(run.menu[0]["profile"]["gems"], 99) << when;
        EXPECT_EQ(frame::SetGetClass(run.app->state()).getExp(), 777) << when;
        EXPECT_EQ(connectedUids(), std::vector<std::string>{uid}) << when;
    };
    recognised("second run");
    // The same server object starts again on the same directory, so its players survive. The last
    // test of this file uses a fresh directory for the contrary case.
    server.stop();
    ASSERT_TRUE(server.start()) << server.log();
    recognised("after a server restart");
}

TEST_F(StartupE2E, StatusFileOutcomes) {
    // One row per outcome. A notice and the menu do not exclude each other: the newer build shows
    // its notice and still lets the player in.
    struct Case {
        const char* name;
        json switches;
        bool fileStoreUnreachable;
        const char* notice;  // "" for none
        bool reachesMenu;
    };
    const Case cases[] = {
        {"maintenance",
         {{"files", {{"first.txt", R"({"test":true,"build":1010})"}}}},
         false,
         "Under Maintenance!",
         false},
        {"newerBuild",
         {{"files", {{"first.txt", R"({"test":false,"build":1011})"}}}},
         false,
         "Update Available!",
         true},
        {"malformed", {{"files", {{"first.txt", "this is not json {"}}}}, false, "", true},
        {"noTestField", {{"files", {{"first.txt", R"({"build":1010})"}}}}, false, "", true},
        {"status503", {{"fileStatus", {{"first.txt", 503}}}}, false, "", true},
        {"unreachable", json::object(), true, "", true},
    };
    const auto client = dir.path / "client";
    for (const auto& c : cases) {
        // Switches stay in force on the server between cases, so the defaults are put back first.
        // Otherwise the 503 of one case would still answer in the next.
        ASSERT_TRUE(
            server.setSwitches({{"files", {{"first.txt", kDefaultFirstTxt}}}, {"fileStatus", {{"first.txt", 200}}}})
                .is_object());
        // The unreachable case has no switches: it is made by the client's port setting below.
        if (!c.switches.empty()) {
            ASSERT_TRUE(server.setSwitches(c.switches).is_object()) << c.name;
        }
        // The count runs on over all cases, so only the difference from here says anything about
        // this one.
        const int entriesBefore = server.received(kEntry);
        GameRun::Overrides o;
        // The probe port answers a connection by closing it: a transport error for HTTP.
        if (c.fileStoreUnreachable) o.settings.push_back({"filestore.port", std::to_string(server.port("probe"))});
        GameRun run(server, client, o);
        // Tests the first character: an empty text means that no notice is expected and there is
        // nothing to wait for.
        if (*c.notice) {
            ASSERT_TRUE(run.runUntil([&] { return run.popupTitle() == c.notice; }, 30))
                << c.name << joined(run.statuses);
        }
        if (c.reachesMenu) {
            ASSERT_TRUE(run.untilMenu()) << c.name << joined(run.statuses) << server.log();
            // For the cases without a notice this compares with "", so it also proves that none
            // came up.
            EXPECT_EQ(run.popupTitle(), c.notice) << c.name << ": a notice stays over the main menu";
        } else {
            EXPECT_GE(run.now(), 2000) << c.name << ": the maintenance notice waits 2000 ms after the reply";
            // Time enough for a wrongly started entry to show itself before the checks that
            // nothing happened.
            run.runFor(4);
            EXPECT_TRUE(run.menu.empty()) << c.name;
            EXPECT_EQ(server.received(kEntry), entriesBefore) << c.name << ": no connection is made";
            // The status line still has its first text, so the client never got as far as
            // connecting.
            EXPECT_EQ(run.textOf("loading.status"), "Initializing...") << c.name;
        }
    }
}

TEST_F(StartupE2E, ConnectorRefusingAtStartIsReachedByTheDefaultRetriesOnceUp) {
    // Set before the client exists, so that its very first attempt is refused.
    ASSERT_TRUE(server.setSwitches({{"refuseConnections", true}}).is_object());
    GameRun run(server, dir.path / "client");
    ASSERT_TRUE(run.runUntil([&] { return run.sawStatus("Can't connect to server!"); }, 30)) << joined(run.statuses);
    run.runFor(5);  // retries while it still refuses
    EXPECT_TRUE(run.menu.empty());
    ASSERT_TRUE(server.setSwitches({{"refuseConnections", false}}).is_object());
    // Asks for the first arrival at the menu, with up to 60 seconds because the client comes in
    // only at one of its own retries.
    ASSERT_TRUE(run.untilMenu(1, 60)) << joined(run.statuses) << server.log();
    EXPECT_TRUE(run.sawStatus("Checking internet connection...")) << joined(run.statuses);
    EXPECT_EQ(run.statuses.back(), "Connected!") << joined(run.statuses);
    EXPECT_TRUE(run.networker()->isConnected());
}

// Raises the notice by a direct call instead of an outage, so the server stays up throughout and
// any reconnection behind the notice would succeed and be seen.
TEST_F(StartupE2E, DisconnectionNoticeTearsDownAndItsButtonStartsOver) {
    GameRun run(server, dir.path / "client");
    ASSERT_TRUE(run.untilMenu()) << joined(run.statuses);
    const auto uid = run.stored("UID");
    // Kept over the whole restart: the last line expects this same object to be connected again.
    auto cm = run.networker();
    ASSERT_TRUE(cm && cm->isConnected());

    cm->showDisconnection();
    // This and the three checks after it run no frame, so the notice and the teardown have to be
    // complete when the call returns.
    EXPECT_EQ(run.popupTitle(), "Disconnected!");
    EXPECT_EQ(run.textOf("popup.text"), "Please check your internet connection");
    EXPECT_FALSE(cm->isConnected());
    EXPECT_EQ(cm->callbackHandler().size(), 0u) << "the teardown empties the listener map";
    // The server notices the closed socket a little later, so this side is polled.
    ASSERT_TRUE(runUntilServer(run, [&] { return connectedUids().empty(); })) << "the server sees the socket go";
    run.runFor(4);
    EXPECT_TRUE(connectedUids().empty()) << "nothing reconnects behind the notice";

    engine::input::TouchDriver touch(run.app->input());
    ASSERT_TRUE(touch.tap(run.app->stage().root()->findByName("popup.button")));
    EXPECT_EQ(run.currentScene(), frame::keys::LOADING_SCENE);
    EXPECT_EQ(run.popupTitle(), "");
    // The second arrival at the menu in this run; the first was before the notice.
    ASSERT_TRUE(run.untilMenu(2)) << joined(run.statuses);
    EXPECT_EQ(run.stored("UID"), uid);
    EXPECT_TRUE(cm->isConnected());
}

TEST_F(StartupE2E, WrappersSendNothingAndCallNothingUntilEntered) {
    // The server receives the entry but leaves it unanswered, which holds the client between an
    // open socket and an entered player.
    ASSERT_TRUE(server.setSwitches({{"drop", {kEntry}}}).is_object());
    GameRun run(server, dir.path / "client");
    // The socket is open and the entry under way, unanswered.
    ASSERT_TRUE(runUntilServer(run, [&] { return server.received(kEntry) >= 1; })) << server.log();
    auto cm = run.networker();
    ASSERT_TRUE(cm);
    // An open socket is not enough: the client counts as connected only once its entry has been
    // answered.
    EXPECT_FALSE(cm->isConnected());
    // Taken as a baseline because the pending entry may have listeners of its own.
    const auto listeners = cm->callbackHandler().size();

    int called = 0, notConnected = 0;
    // Shared by all the calls, so a single counter shows whether any of them was answered.
    auto cb = [&](const json&) { ++called; };
    cm->auth({{"replace", false}, {"loginType", "f"}}, cb);
    cm->isConnectedUser({{"loginType", "f"}}, cb);
    cm->isUsernameExists("somebody", cb);
    cm->purchaseChar("r1", cb);
    cm->boost(cb);
    cm->updateSkillPoints({{"damage", 1}}, cb);
    cm->replace();
    cm->notify("connector.entryHandler.replaceData", json::object());
    // The only wrapper here that reports back: its last argument is called during the call itself,
    // as the count of 1 just below shows.
    cm->joinRandomRoom(json::object(), cb, [&] { ++notConnected; });
    cm->leaveRoom();
    EXPECT_EQ(notConnected, 1);
    EXPECT_EQ(cm->callbackHandler().size(), listeners) << "leaveRoom leaves the map alone";
    // Gives a request that was sent after all the time to arrive and be answered.
    run.runFor(2);
    EXPECT_EQ(called, 0);
    const auto status = server.status();
    ASSERT_TRUE(status.is_object());
    for (auto& [route, count] : status["received"].items())
        EXPECT_EQ(route, kEntry) << "only the entry reached the server, not " << route << " x" << count;

    // Once entered, the same wrappers reach the server and call back.
    ASSERT_TRUE(server.setSwitches({{"drop", json::array()}}).is_object());
    // The first entry was swallowed and stays unanswered, so the client has to enter anew; hence
    // the longer limit.
    ASSERT_TRUE(run.runUntil([&] { return cm->isConnected(); }, 45)) << joined(run.statuses) << server.log();
    cm->isUsernameExists("somebody", cb);
    cm->boost(cb);
    ASSERT_TRUE(run.runUntil([&] { return called == 2; }, 20));
    // One, not two: the calls made before the entry were dropped, not kept and sent later. The
    // same holds for the boost below.
    EXPECT_EQ(server.received("connector.entryHandler.isUsernameExists"), 1);
    EXPECT_EQ(server.received("connector.entryHandler.boost"), 1);
}

TEST_F(StartupE2E, QuittingClosesTheConnectionWithItsClosingHandshake) {
    std::string uid;
    {
        GameRun run(server, dir.path / "client");
        ASSERT_TRUE(run.untilMenu()) << joined(run.statuses);
        uid = *run.stored("UID");
    }  // the application goes as at the end of a run
    // The uid makes the text belong to this client's connection alone.
    const std::string closed = "(" + uid + ") closed: ";
    // The server may write its line after the client is gone. With no run left to drive, real time
    // sets the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.log().find(closed) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = server.log();
    const auto at = log.find(closed);
    // Must come before the cut below, which calculates with this position.
    ASSERT_NE(at, std::string::npos) << log;
    // Cuts from the end of the marker to the end of the line: a marker of 20 characters at 100 and
    // a line break at 180 give 180 - 100 - 20 = 60 characters.
    EXPECT_EQ(log.substr(at + closed.size(), log.find('\n', at) - at - closed.size()),
              "The WebSocket stream was gracefully closed at both endpoints")
        << "a close (1000), not a reset";
}

// Two sides of one rule: a known uid with the wrong secure id is refused, while a uid the server
// has never seen is taken as a new player, whatever secure id comes with it.
TEST_F(StartupE2E, RefusedEntryShowsTheNoticeInsteadOfCyclingAndAWipedServerTakesTheIdsAsNew) {
    const auto client = dir.path / "client";
    std::string uid;
    {
        GameRun run(server, client);
        ASSERT_TRUE(run.untilMenu()) << joined(run.statuses);
        uid = *run.stored("UID");
    }
    {
        // The stored secure id no longer matches what the server knows of this uid.
        engine::storage::AppPreferences prefs(client);
        // Written after the run has ended, so the client cannot store the right value over it.
        // Only the secure id is replaced; the uid stays.
        ASSERT_TRUE(prefs.setPreferences("app", {{"SEC_ID", "not-the-one"}}));
    }
    const int entriesBefore = server.received(kEntry);
    {
        GameRun run(server, client);
        ASSERT_TRUE(run.runUntil([&] { return run.popupTitle() == "Disconnected!"; }, 30)) << joined(run.statuses);
        // Long enough for a retry to show up in the count, which may rise by one only.
        run.runFor(6);
        EXPECT_EQ(server.received(kEntry), entriesBefore + 1) << "one refusal, no cycle behind the notice";
        EXPECT_TRUE(run.menu.empty());
        EXPECT_EQ(run.stored("UID"), uid) << "a refusal stores nothing";
        EXPECT_EQ(run.stored("SEC_ID"), "not-the-one");
    }

    // A server that lost every player (a new database) takes the unknown uid as a new player.
    server.stop();
    // Its own directory makes it a server without players, unlike a restart of the first one.
    StandInServer wiped(dir.path / "wiped");
    ASSERT_TRUE(wiped.start()) << wiped.log();
    // The client still carries the old uid and the false secure id from the refused run.
    GameRun run(wiped, client);
    ASSERT_TRUE(run.untilMenu()) << joined(run.statuses) << wiped.log();
    // Both stored ids have been replaced by those the new server handed out.
    EXPECT_NE(run.stored("UID"), uid);
    EXPECT_NE(run.stored("SEC_ID"), "not-the-one");
    EXPECT_TRUE(run.notices.empty());
}
