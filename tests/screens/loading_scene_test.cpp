// The start-up screen on a manual clock: the status file's outcomes, the probe and its retries, the
// connection callbacks, the reveal, the poll and the hand-over, and that nothing runs once it is gone.
#include <gtest/gtest.h>

#include "support/startup_fixture.h"

using screens::LoadingScene;
using startup_test::StartupFixture;
namespace d = engine::display;

namespace {

// Time moves in whole frames, so a timer is noticed at a frame and not exactly on its millisecond.
// The checks below leave one to three frames of room around the expected times for that reason.
const double kFrame = engine::ManualClock::kFrameMs;

// A complete set of details. The screen reads time and username from it for the store, and the
// main menu must receive the whole object unchanged, including the parts that this screen does not
// use.
nlohmann::json someDetails() {
    return {{"exists", false},
            {"profile", {{"chars", nlohmann::json::array({"r2"})}, {"exp", 120}, {"gems", 50}}},
            {"stats", {{"damage", 5}}},
            {"boost", {{"gems", 20}, {"xp", 500}, {"games", 0}}},
            {"time", 42},
            {"username", "guest7"}};
}

struct LoadingSceneTest : ::testing::Test {
    StartupFixture f;
    // Runs frames until the engine time reaches ms.
    void runTo(double ms) {
        // The target is an absolute engine time, so waits in a test do not add up their rounding.
        // A time already passed is skipped, since the clock cannot go back.
        if (ms > f.now()) f.rt.runFor(ms - f.now());
    }
};

}  // namespace

TEST_F(LoadingSceneTest, NormalStartRevealsConnectsAndHandsTheDetailsOverAfterThePoll) {
    f.open();
    ASSERT_TRUE(f.scene());
    EXPECT_EQ(f.status(), "Initializing...");
    ASSERT_EQ(f.files.size(), 1u);
    EXPECT_EQ(f.files[0].path, "aa/first.txt");
    auto logo = f.find("loading.logocolour");
    ASSERT_TRUE(logo);
    EXPECT_DOUBLE_EQ(logo->maskY(), -464);
    // The logo's x is its centre, so half the width to the left puts the mask on the left edge.
    EXPECT_DOUBLE_EQ(logo->maskX(), logo->x() - logo->width() / 2);

    f.rt.runFrames(3);
    f.connectThrough();
    EXPECT_EQ(f.status(), "Connecting to server...");
    ASSERT_EQ(f.network.maps.size(), 1u);
    EXPECT_TRUE(f.network.lastMap().connectNow);

    // The reply comes long before the reveal ends; the hand-over still waits for it.
    runTo(1000);
    // The details arrive at 1000 ms, but the reveal lasts until 4500 ms and the poll acts one
    // second after that. The hand-over is therefore due at 5500 ms, however early the server
    // answers.
    const auto details = someDetails();
    f.network.lastMap().onJoin(f.entryReply(details));
    EXPECT_EQ(f.status(), "Connected!");
    runTo(2250);
    // Half of the 4500 ms reveal has passed, so the mask should be midway between -464 and -150,
    // at -307. The tolerance of 10 allows for the frame steps. The finished reveal puts it at
    // -23.5, not at -150.
    EXPECT_NEAR(logo->maskY(), -464 + (464 - 150) / 2.0, 10);
    runTo(4500 + 2 * kFrame);
    EXPECT_DOUBLE_EQ(logo->maskY(), -23.5);
    runTo(5500 - 2 * kFrame);
    EXPECT_EQ(f.scenes.currentName(), frame::keys::LOADING_SCENE) << "not before one poll tick after the reveal";
    EXPECT_FALSE(f.scenes.isChanging());
    // The 500 ms cover the fade of 400 ms with some room; the menu counts as visited at the end of
    // the fade.
    runTo(5500 + 500);
    ASSERT_EQ(f.menuVisits.size(), 1u);
    EXPECT_EQ(f.menuVisits[0], details);
    EXPECT_EQ(f.scenes.currentName(), frame::keys::MAINMENU_SCENE);

    frame::SetGetClass sg(*f.state);
    EXPECT_EQ(sg.getReconnectTime(), 42);
    EXPECT_EQ(sg.getUserName(), "guest7");
    // Neither value was stored before, so the screen writes 0 for both. Values that already exist
    // are kept, as the table of stored offers further down shows.
    EXPECT_EQ(f.prefs->getValue("rateUs"), nlohmann::json(0));
    EXPECT_EQ(f.prefs->getValue("fLike"), nlohmann::json(0));
    // Gone for good, with its atlas.
    EXPECT_FALSE(f.scenes.exists(frame::keys::LOADING_SCENE));
    EXPECT_FALSE(f.textures.isCached("loadingScreen"));
    EXPECT_EQ(f.network.disconnects, 0);
}

TEST_F(LoadingSceneTest, TheHandOverFadesOverFourHundredMilliseconds) {
    f.open();
    f.connectThrough();
    f.network.lastMap().onJoin(f.entryReply(someDetails()));
    runTo(5500 + 2 * kFrame);
    EXPECT_TRUE(f.scenes.isChanging());
    EXPECT_TRUE(f.menuVisits.empty());
    f.rt.runFor(400 + 2 * kFrame);
    EXPECT_FALSE(f.scenes.isChanging());
    EXPECT_EQ(f.menuVisits.size(), 1u);
}

TEST_F(LoadingSceneTest, OnIOSTheIOSStatusFileIsRead) {
    // Set before opening, because the status file is requested as soon as the screen is created.
    f.ios = true;
    f.open();
    ASSERT_EQ(f.files.size(), 1u);
    EXPECT_EQ(f.files[0].path, "aa/ios.txt");
}

// Create clears the room and match tables and the screens visited before.
TEST_F(LoadingSceneTest, CreateResetsTheRoomTablesAndRemovesHiddenScenes) {
    frame::SetGetClass sg(*f.state);
    sg.setPlayerNames("A", "someone");
    sg.setServerClockOffSet(1234);
    // Two visits are needed: going on to the main menu leaves "other" behind as a hidden scene
    // that still exists, which is what opening the loading screen has to remove.
    f.scenes.gotoScene("other");
    f.scenes.gotoScene(frame::keys::MAINMENU_SCENE);
    ASSERT_TRUE(f.scenes.exists("other"));
    f.open();
    EXPECT_FALSE(sg.getPlayerNames("A"));
    EXPECT_FALSE(sg.getServerClockOffSet());
    EXPECT_FALSE(f.scenes.exists("other"));
}

// What the status file says, and what the screen does about it.
struct StatusCase {
    const char* name;
    bool transportError;
    long status;
    const char* body;
    // True if a connection attempt follows, which the test sees as one internet probe. It is
    // independent of the notices: a newer build gives a notice and still connects.
    bool connects;
    std::vector<std::pair<std::string, double>> notices;  // kind, ms after the reply
};

// GoogleTest finds this overload by its name and signature and uses it to print the parameter.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusFileOutcomes : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusFileOutcomes, ConnectOrNotice) {
    const auto& c = GetParam();
    StartupFixture f;
    f.open();
    f.rt.runFrames(2);
    const double at = f.now();
    f.answerFile(c.status, c.body, c.transportError);
    // Long enough for the maintenance notice, which comes 2000 ms after the reply, so the exact
    // count below also rules out an extra notice up to that time.
    f.rt.runFor(2500);
    EXPECT_EQ(f.network.probes.size(), c.connects ? 1u : 0u) << c.name;
    ASSERT_EQ(f.network.notices.size(), c.notices.size()) << c.name;
    for (std::size_t i = 0; i < c.notices.size(); ++i) {
        EXPECT_EQ(f.network.notices[i].kind, c.notices[i].first) << c.name;
        const double after = f.network.notices[i].atMs - at;
        EXPECT_GE(after, c.notices[i].second) << c.name;
        EXPECT_LE(after, c.notices[i].second + 2 * kFrame) << c.name;
    }
}

// Connecting is the default, and the maintenance rows, with test as the boolean true in a 200
// reply, are the ones that stop it. The body of the 503 says the same but is ignored because of
// its status, and the text "true" does not count. The update notice needs a build above 1010: 1009
// and 1010 give none, 1011 does. With both conditions the update comes at once and maintenance
// after 2000 ms. The last argument makes the test names, which must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    LoadingScene, StatusFileOutcomes,
    ::testing::Values(StatusCase{"unreachable", true, 0, "", true, {}},
                      StatusCase{"status503", false, 503, R"({"test":true,"build":1011})", true, {}},
                      StatusCase{"status404", false, 404, "", true, {}},
                      StatusCase{"notJson", false, 200, "<html>down</html>", true, {}},
                      StatusCase{"notAnObject", false, 200, "[true,1011]", true, {}},
                      StatusCase{"noTest", false, 200, R"({"build":1011})", true, {}},
                      StatusCase{"testNotBoolean", false, 200, R"({"test":"true","build":1010})", true, {}},
                      StatusCase{"tooDeep", false, 200, R"({"test":false,"x":[[[[[[[[[[[[1]]]]]]]]]]]]})", true, {}},
                      StatusCase{"running", false, 200, R"({"test":false,"build":1010})", true, {}},
                      StatusCase{"runningWithoutBuild", false, 200, R"({"test":false})", true, {}},
                      StatusCase{"olderBuild", false, 200, R"({"test":false,"build":1009})", true, {}},
                      StatusCase{"newerBuild", false, 200, R"({"test":false,"build":1011})", true, {{"update", 0}}},
                      StatusCase{
                          "maintenance", false, 200, R"({"test":true,"build":1010})", false, {{"maintenance", 2000}}},
                      StatusCase{"maintenanceAndNewerBuild",
                                 false,
                                 200,
                                 R"({"test":true,"build":1011})",
                                 false,
                                 {{"update", 0}, {"maintenance", 2000}}}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST_F(LoadingSceneTest, NoInternetShowsItChecksAgainAndProbesOnceMorePerFailure) {
    f.open();
    f.fileSaysConnect();
    ASSERT_EQ(f.network.probes.size(), 1u);
    const double failedAt = f.now();
    // A failed probe starts a fixed cycle: the message stays for 2000 ms, then the text changes to
    // checking, and a second later a new probe goes out, 3000 ms after the failure.
    f.network.answerProbe(false);
    EXPECT_EQ(f.status(), "Not connected to Internet!");
    runTo(failedAt + 2000 - kFrame);
    EXPECT_EQ(f.status(), "Not connected to Internet!");
    runTo(failedAt + 2000 + kFrame);
    EXPECT_EQ(f.status(), "Checking internet connection...");
    EXPECT_EQ(f.network.probes.size(), 1u);
    runTo(failedAt + 3000 + 2 * kFrame);
    ASSERT_EQ(f.network.probes.size(), 2u);
    // Still offline: the same cycle again, exactly one new probe for it.
    f.network.answerProbe(false);
    f.rt.runFor(3000 + 3 * kFrame);
    // Three probes in all, one for each failure and the first. If a failure left an extra timer
    // behind, the number would grow faster with each round.
    EXPECT_EQ(f.network.probes.size(), 3u);
    EXPECT_TRUE(f.network.maps.empty());
    // Back online: the default listeners go in and connect.
    f.network.answerProbe(true);
    ASSERT_EQ(f.network.maps.size(), 1u);
    EXPECT_EQ(f.status(), "Connecting to server...");
}

TEST_F(LoadingSceneTest, AttemptWithoutAnyCallbackForTenSecondsDisconnectsAndTriesAgain) {
    f.open();
    f.connectThrough();
    const double at = f.now();
    runTo(at + 10000 - kFrame);
    EXPECT_EQ(f.network.disconnects, 0);
    EXPECT_EQ(f.network.probes.size(), 1u);
    runTo(at + 10000 + kFrame);
    // The old attempt is closed before the new one begins with a probe of its own. The second map
    // and the waiting flag below show that the new attempt is watched in the same way.
    EXPECT_EQ(f.network.disconnects, 1);
    ASSERT_EQ(f.network.probes.size(), 2u);
    f.network.answerProbe(true);
    EXPECT_EQ(f.network.maps.size(), 2u);
    EXPECT_TRUE(f.scene()->waiting());
}

// Any callback clears the waiting flag, so the ten-second check then does nothing.
TEST_F(LoadingSceneTest, EveryCallbackClearsTheWaitingFlagAndShowsItsStatus) {
    struct Case {
        const char* name;
        std::function<void(const startup_test::FakeNetwork::Map&)> call;
        std::string status;
    };
    const Case cases[] = {
        {"errOrDisc", [](auto& m) { m.onErrOrDisc(); }, "Can't connect to server!"},
        {"statusText", [](auto& m) { m.onStatus(std::string("Not connected to Internet.")); },
         "Not connected to Internet."},
        {"statusNothing", [](auto& m) { m.onStatus(std::nullopt); }, "Connecting to server..."},
    };
    for (const auto& c : cases) {
        StartupFixture g;
        g.open();
        g.connectThrough();
        c.call(g.network.lastMap());
        EXPECT_FALSE(g.scene()->waiting()) << c.name;
        EXPECT_EQ(g.status(), c.status) << c.name;
        // Just past the ten-second limit. With the waiting flag cleared, the check must neither
        // disconnect nor send another probe, even after an error: the scene leaves that retry to
        // the connection manager.
        g.rt.runFor(10100);
        EXPECT_EQ(g.network.disconnects, 0) << c.name;
        EXPECT_EQ(g.network.probes.size(), 1u) << c.name;
    }
}

TEST_F(LoadingSceneTest, ErrorOrDisconnectIsFollowedByCheckingAfterOneSecond) {
    f.open();
    f.connectThrough();
    const double at = f.now();
    f.network.lastMap().onErrOrDisc();
    runTo(at + 1000 - kFrame);
    EXPECT_EQ(f.status(), "Can't connect to server!");
    runTo(at + 1000 + kFrame);
    EXPECT_EQ(f.status(), "Checking internet connection...");
    // The connection manager's own retry says so next.
    f.network.lastMap().onStatus(std::string("Connecting to server..."));
    EXPECT_EQ(f.status(), "Connecting to server...");
}

// An entry reply that is no entry leads to a new attempt at once; no details are kept.
TEST_F(LoadingSceneTest, EntryReplyWithErrorOrWithoutDetailsConnectsAgain) {
    struct Case {
        const char* name;
        nlohmann::json reply;
        int disconnects;
        std::string status;
    };
    // An error, even with details beside it, and a reply that is not an object cause a disconnect
    // before the new attempt. A proper reply that merely lacks usable details keeps the link, so
    // the disconnect count is 0 and the text stays at "Connected!". All four send the second probe
    // at once.
    const Case cases[] = {
        {"error", {{"error", "unknown secure id"}, {"details", someDetails()}}, 1, "Connecting to server..."},
        {"noDetails", {{"uid", "u1"}, {"secid", "s1"}}, 0, "Connected!"},
        {"detailsNotAnObject", {{"uid", "u1"}, {"details", 7}}, 0, "Connected!"},
        {"notAnObject", nlohmann::json::array({1, 2}), 1, "Connecting to server..."},
    };
    for (const auto& c : cases) {
        StartupFixture g;
        g.open();
        g.connectThrough();
        g.network.lastMap().onJoin(c.reply);
        EXPECT_EQ(g.network.disconnects, c.disconnects) << c.name;
        ASSERT_EQ(g.network.probes.size(), 2u) << c.name;
        EXPECT_FALSE(g.scene()->details()) << c.name;
        EXPECT_EQ(g.status(), c.status) << c.name;
        g.network.answerProbe(true);
        EXPECT_EQ(g.network.maps.size(), 2u) << c.name;
        // This goes past 5500 ms, when a hand-over would be due. The poll finds no details and
        // must keep running, because the valid reply below is picked up by it.
        g.rt.runFor(6000);
        EXPECT_TRUE(g.menuVisits.empty()) << c.name;
        g.network.lastMap().onJoin(g.entryReply(someDetails()));
        // Up to one second until the next poll tick, then the 400 ms fade.
        g.rt.runFor(1500);
        EXPECT_EQ(g.menuVisits.size(), 1u) << c.name;
    }
}

// What the poll stores from the details before the hand-over.
TEST_F(LoadingSceneTest, DetailsStartTheCountdownAndNameOnlyWhenGivenAndKeepStoredOffers) {
    struct Case {
        const char* name;
        nlohmann::json details;
        std::optional<double> countdown;
        std::optional<std::string> userName;
        nlohmann::json storedRateUs, storedFLike;  // null: unset before
        nlohmann::json rateUs, fLike;
    };
    // The countdown starts for a number above zero: 42 is kept, while 0 and the text "9" leave it
    // unset. A username that is missing or not text leaves "before" in place. For rateUs and fLike
    // a stored 1 survives and a missing value becomes 0.
    const Case cases[] = {
        {"full", someDetails(), 42, "guest7", nullptr, nullptr, 0, 0},
        {"timeZero", {{"time", 0}, {"username", "n"}}, std::nullopt, "n", 1, nullptr, 1, 0},
        {"noTimeNoName", nlohmann::json::object(), std::nullopt, "before", 0, 1, 0, 1},
        {"nameNotText", {{"username", 5}, {"time", "9"}}, std::nullopt, "before", 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        StartupFixture g;
        frame::SetGetClass sg(*g.state);
        sg.setUserName(std::string("before"));
        if (!c.storedRateUs.is_null()) g.prefs->save({{"rateUs", c.storedRateUs}});
        if (!c.storedFLike.is_null()) g.prefs->save({{"fLike", c.storedFLike}});
        g.open();
        g.connectThrough();
        g.network.lastMap().onJoin(g.entryReply(c.details));
        // The poll writes to the store and the preferences at 5500 ms, when the fade begins.
        // Checking two frames later shows that the values are there before the menu opens and can
        // read them.
        g.rt.runFor(5500 + 2 * kFrame);
        ASSERT_EQ(g.menuVisits.size(), 0u) << c.name << ": the fade is still running";
        EXPECT_EQ(sg.getReconnectTime(), c.countdown) << c.name;
        EXPECT_EQ(sg.getUserName(), c.userName) << c.name;
        EXPECT_EQ(g.prefs->getValue("rateUs"), c.rateUs) << c.name;
        EXPECT_EQ(g.prefs->getValue("fLike"), c.fLike) << c.name;
        g.rt.runFor(500);
        ASSERT_EQ(g.menuVisits.size(), 1u) << c.name;
        EXPECT_EQ(g.menuVisits[0], c.details) << c.name;
    }
}

// Leaving the screen while something is pending: nothing connects or changes the scene afterwards.
TEST_F(LoadingSceneTest, NothingPendingActsOnceTheScreenIsGone) {
    struct Case {
        const char* name;
        std::function<void(StartupFixture&)> arrange;  // leaves something pending
    };
    // Each arrange function stops at a different point of the start-up, so that another kind of
    // reply or timer is outstanding when the screen is left. The first does nothing, because
    // opening alone already leaves the status file request open.
    const Case cases[] = {
        {"statusFileReply", [](StartupFixture&) {}},
        {"probeAnswer", [](StartupFixture& g) { g.fileSaysConnect(); }},
        {"tenSecondCheck", [](StartupFixture& g) { g.connectThrough(); }},
        {"noInternetRetry",
         [](StartupFixture& g) {
             g.fileSaysConnect();
             g.network.answerProbe(false);
         }},
        {"maintenanceNotice", [](StartupFixture& g) { g.answerFile(200, R"({"test":true})"); }},
        {"pollWithDetails",
         [](StartupFixture& g) {
             g.connectThrough();
             g.network.lastMap().onJoin(g.entryReply(someDetails()));
             g.rt.runFor(2000);
         }},
    };
    for (const auto& c : cases) {
        StartupFixture g;
        g.open();
        c.arrange(g);
        // The counts are taken before leaving and compared at the end, since the cases have
        // reached different stages and no single expected number would suit them all.
        const auto probes = g.network.probes.size();
        const auto maps = g.network.maps.size();
        const auto notices = g.network.notices.size();
        g.scenes.gotoScene("other");
        EXPECT_FALSE(g.scenes.exists(frame::keys::LOADING_SCENE)) << c.name;
        EXPECT_FALSE(g.textures.isCached("loadingScreen")) << c.name;
        // Late answers and callbacks of the old visit find nobody.
        if (!g.files.empty()) g.fileSaysConnect();
        // Answers are given again for whatever the case had reached; the guards skip the stages it
        // never got to, where there is no probe or map to answer.
        if (!g.network.probes.empty()) g.network.answerProbe(true);
        if (!g.network.maps.empty()) {
            g.network.lastMap().onJoin(g.entryReply(someDetails()));
            g.network.lastMap().onErrOrDisc();
            g.network.lastMap().onStatus(std::string("Connecting to server..."));
        }
        // Longer than the longest wait of this screen, the ten-second check, and also past the
        // retry, the maintenance notice and the hand-over.
        g.rt.runFor(12000);
        EXPECT_EQ(g.network.probes.size(), probes) << c.name;
        EXPECT_EQ(g.network.maps.size(), maps) << c.name;
        EXPECT_EQ(g.network.notices.size(), notices) << c.name;
        EXPECT_EQ(g.network.disconnects, 0) << c.name;
        EXPECT_TRUE(g.menuVisits.empty()) << c.name;
        EXPECT_EQ(g.scenes.currentName(), "other") << c.name;
        // Stronger than seeing no effect: the timers themselves must be gone, so a leftover one
        // that happens to do nothing would fail too.
        EXPECT_EQ(g.rt.timers().pendingCount(), 0u) << c.name;
    }
}

// From the disconnection notice the screen is built anew and runs the whole sequence again.
TEST_F(LoadingSceneTest, ComingBackRunsTheWholeSequenceAgain) {
    f.open();
    f.connectThrough();
    frame::SetGetClass(*f.state).setPlayerNames("B", "other");
    f.open({{"canConnect", false}});
    EXPECT_FALSE(frame::SetGetClass(*f.state).getPlayerNames("B"));
    EXPECT_EQ(f.status(), "Initializing...");
    ASSERT_EQ(f.files.size(), 2u);
    // The first visit's listeners still reach nothing.
    f.network.maps[0].onJoin(f.entryReply(someDetails()));
    EXPECT_FALSE(f.scene()->details());
    f.connectThrough();
    f.network.lastMap().onJoin(f.entryReply(someDetails()));
    // runFor counts from now, shortly after the second opening: 5500 ms for the reveal and the
    // poll tick, 400 for the fade and three frames of room. A single menu visit shows that the
    // first sequence did not finish as well.
    f.rt.runFor(5500 + 400 + 3 * kFrame);
    EXPECT_EQ(f.menuVisits.size(), 1u);
}

// The background and the logo by the device's shape.
TEST(LoadingSceneLayout, BackgroundAndLogoFollowTheScreenRatio) {
    struct Case {
        int pw, ph;
        double extraW, extraH;  // the background beyond the visible area (W/4 marks a quarter)
        bool quarter;
        double logoAbove;
    };
    // The ratio is the long side over the short one, so 1000 x 1550 is treated like 1550 x 1000.
    // The table takes sample ratios and does not pin down where one layout changes to the next. At
    // 1.55 the background is a quarter wider than the visible area, so its extra width depends on
    // the device, unlike the 200 units at 1.5 and 1.65.
    const Case cases[] = {
        {960, 640, 200, 0, false, 400},      // 1.5
        {1550, 1000, 0, 0, true, 400},       // 1.55
        {1650, 1000, 200, 100, false, 340},  // 1.65
        {1780, 1000, 0, 0, false, 340},      // 1.78
        {1200, 1000, 0, 0, false, 340},      // 1.2
        {1000, 1550, 0, 0, true, 400},       // 1.55 held upright: the long side over the short
    };
    for (const auto& c : cases) {
        // The content area is handed over when the fixture is built, because the screen reads the
        // sizes of the stage as it creates its background and logo.
        StartupFixture g(d::makeContentArea(c.pw, c.ph));
        g.open();
        const double W = g.stage.viewableWidth(), H = g.stage.viewableHeight();
        auto bg = g.find("loading.background");
        ASSERT_TRUE(bg) << c.pw << "x" << c.ph;
        EXPECT_NEAR(bg->width(), W + (c.quarter ? W / 4 : c.extraW), 1e-6) << c.pw << "x" << c.ph;
        EXPECT_NEAR(bg->height(), H + c.extraH, 1e-6) << c.pw << "x" << c.ph;
        EXPECT_DOUBLE_EQ(bg->x(), g.stage.contentCenterX());
        auto logo = g.find("loading.logoblack");
        ASSERT_TRUE(logo);
        EXPECT_DOUBLE_EQ(logo->y(), g.stage.contentCenterY() - c.logoAbove) << c.pw << "x" << c.ph;
        // The colour logo is uncovered by its mask during the reveal, so it has to stand at the
        // same height as the black one or the two would not line up.
        EXPECT_DOUBLE_EQ(g.find("loading.logocolour")->y(), logo->y());
    }
}
