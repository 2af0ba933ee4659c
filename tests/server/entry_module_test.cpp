/*
 * Checks the entry routes by handing request bodies straight to an EntryModule and comparing both
 * the reply and the stored player. Each fixture test has its own directory, store, module and
 * peer. enter() makes a guest and yields the uid and secid that later calls identify themselves
 * with, setPlayer() puts the stored record into the state a case needs, and call() sends the
 * request. The plain tests at the end look at log masking, the level thresholds and which routes
 * the module declines.
 */
#include <gtest/gtest.h>

#include "server/entry_module.h"
#include "support/module_fixture.h"
#include "support/test_client.h"

namespace {

using server::json;
using server_test::FakePeer;

class EntryModuleTest : public ::testing::Test {
protected:
    // The directory is named after the running test, so tests do not share stored players.
    static std::string testDir() {
        return server_test::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Expects only that the module took the route. A refusal such as an error reply or a fail flag
    // still counts as handled, so each test must look into the reply for the outcome.
    json call(const std::string& name, const json& body, server::Peer& p) {
        json reply;
        EXPECT_TRUE(module.handle("connector.entryHandler." + name, body, p, reply)) << name;
        return reply;
    }

    // A fresh guest entered on `peer`; its ids.
    json enter(server::Peer& p) { return call("entry", {{"e", 1}}, p); }

    // Reads the record, lets the caller edit it and writes it back through the store. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    void setPlayer(const std::string& uid, const std::function<void(server::Player&)>& edit) {
        auto pl = store.find(uid);
        ASSERT_TRUE(pl);
        edit(*pl);
        ASSERT_TRUE(store.update(*pl));
    }

    // The order of these members is needed: the fixture opens the directory, the references reach
    // into the fixture, and the module is built on its context.
    std::string dir = testDir();
    server_test::ModuleFixture fixture{dir};
    server::PlayerStore& store = fixture.store();
    const server::Prices& prices = fixture.options().prices;
    server::EntryModule module{fixture.context()};
    FakePeer peer;
};

TEST_F(EntryModuleTest, FirstEntryHandsOutIdsThatLaterEntriesRecognise) {
    const json first = enter(peer);
    // Stops here if an id is missing, because reading an absent key of a const json object is
    // undefined behaviour.
    ASSERT_TRUE(first.contains("uid") && first.contains("secid")) << first;
    const std::string uid = first["uid"], secid = first["secid"];
    EXPECT_GE(secid.size(), 16u);
    const json& d = first["details"];
    EXPECT_EQ(d["exists"], false);
    EXPECT_EQ(d["time"], 0);
    EXPECT_TRUE(d["username"].is_null()) << "a guest has no name of its own";
    EXPECT_EQ(d["profile"]["chars"], R"(["r2"])");
    EXPECT_EQ(d["profile"]["gems"], prices.startGems);
    for (const char* stat : {"damage", "speed", "health", "distance", "respawn"})
        EXPECT_EQ(d["stats"][stat], 5) << stat;
    EXPECT_EQ(d["stats"]["points"], 0);
    EXPECT_EQ(d["boost"], (json{{"gems", 0}, {"xp", 0}, {"games", 0}}));
    EXPECT_EQ(peer.uid(), uid);

    FakePeer again;
    // A new peer stands for a new connection, so the account is recognised by uid and secid alone.
    const json second = call("entry", {{"uid", uid}, {"secid", secid}, {"rid", "room1"}, {"e", 1}}, again);
    EXPECT_EQ(second["uid"], uid);
    EXPECT_EQ(second["secid"], secid);
    EXPECT_EQ(second["details"]["username"], d["username"]);
    EXPECT_EQ(second["details"]["exists"], false);  // no match is running

    // Entering without ids on a peer that already has an account makes another guest and does not
    // return the current one.
    const json other = enter(again);
    EXPECT_NE(other["uid"], uid);
    EXPECT_NE(other["secid"], secid);
}

TEST_F(EntryModuleTest, ASecureIdThatDoesNotMatchIsAnError) {
    const json first = enter(peer);
    const std::string uid = first["uid"];
    const json bad[] = {{{"uid", uid}, {"secid", "wrong"}, {"e", 1}},
                        {{"uid", uid}, {"e", 1}},
                        {{"uid", uid}, {"secid", ""}, {"e", 1}}};
    for (const auto& body : bad) {
        // A new peer per body, so an empty uid afterwards proves that the refused entry did not
        // attach the peer to the account.
        FakePeer p;
        const json reply = call("entry", body, p);
        EXPECT_TRUE(reply.contains("error")) << body;
        EXPECT_FALSE(reply.contains("details"));
        EXPECT_TRUE(p.uid().empty());
    }
    // An id the store does not know gets new ids rather than an account of its own choosing.
    FakePeer p;
    const json unknown = call("entry", {{"uid", "madeup"}, {"secid", "x"}, {"e", 1}}, p);
    EXPECT_NE(unknown["uid"], "madeup");
    EXPECT_TRUE(unknown.contains("secid"));
}

TEST_F(EntryModuleTest, PlayersSurviveReopeningTheStore) {
    const json first = enter(peer);
    setPlayer(first["uid"], [](server::Player& p) { p.gems = 321; });
    // Opened on the same directory while the first store is still alive. The test therefore needs
    // update() to have written the change out already, not to leave it until the store closes.
    server_test::ModuleFixture reopened(dir);
    server::EntryModule m2(reopened.context());
    FakePeer p;
    json reply;
    ASSERT_TRUE(
        m2.handle("connector.entryHandler.entry", {{"uid", first["uid"]}, {"secid", first["secid"]}}, p, reply));
    EXPECT_EQ(reply["details"]["profile"]["gems"], 321);
}

TEST_F(EntryModuleTest, SkillPointsRaiseOneStatAndUnlockFighters) {
    const json ids = enter(peer);
    const std::string key = ids["secid"];
    EXPECT_TRUE(call("updateSkillPoints", {{"damage", 1}, {"key", key}}, peer).contains("error"));  // no points yet
    setPlayer(ids["uid"], [](server::Player& p) { p.points = 20; });

    // None of these three refusals may cost a point. The first accepted upgrade below depends on
    // it: 20 points become 19.
    EXPECT_TRUE(call("updateSkillPoints", {{"damage", 1}, {"key", "wrong"}}, peer).contains("error"));
    EXPECT_TRUE(call("updateSkillPoints", {{"key", key}}, peer).contains("error"));
    EXPECT_TRUE(call("updateSkillPoints", {{"damage", 1}, {"speed", 1}, {"key", key}}, peer).contains("error"));

    json r = call("updateSkillPoints", {{"damage", 1}, {"key", key}}, peer);
    ASSERT_TRUE(r.contains("done")) << r;
    EXPECT_EQ(r["done"]["damage"], 10);
    EXPECT_EQ(r["done"]["points"], 19);
    EXPECT_EQ(r["chars"], "r1");  // free at damage 10

    r = call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer);
    EXPECT_EQ(r["chars"], "r3");
    r = call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer);
    // The P at the end marks a fighter that is unlocked but not yet paid for, while r1 and r3
    // above are free at a value of 10.
    EXPECT_EQ(r["chars"], "a1P");  // speed 15: to be bought
    r = call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer);
    EXPECT_EQ(r["done"]["speed"], 20);
    EXPECT_FALSE(r.contains("chars"));
    // Shown level is 2 + 4 upgrades: a stat at 20 stays locked until the shown level passes 10.
    EXPECT_TRUE(call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer).contains("error"));
    // Five more upgrades make nine in all, so the shown level is 2 + 9 = 11 and speed may go past
    // 20. Spending them on other stats is the only way there, as speed itself is locked.
    for (const char* stat : {"health", "health", "distance", "distance", "respawn"})
        ASSERT_TRUE(call("updateSkillPoints", {{stat, 1}, {"key", key}}, peer).contains("done")) << stat;
    r = call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer);
    EXPECT_EQ(r["done"]["speed"], 25);
    r = call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer);
    EXPECT_EQ(r["done"]["speed"], 30);
    // Eleven of the 20 points are spent by now, so this refusal comes from the cap of 30 and not
    // from a lack of points.
    EXPECT_TRUE(call("updateSkillPoints", {{"speed", 1}, {"key", key}}, peer).contains("error"));  // at the cap

    // The list of fighters is itself a JSON text inside the reply, hence the second parse. Its
    // order is the order of unlocking, after the r2 every guest starts with.
    const json again = call("entry", {{"uid", ids["uid"]}, {"secid", key}}, peer);
    const json chars = json::parse(again["details"]["profile"]["chars"].get<std::string>());
    EXPECT_EQ(chars, (json{"r2", "r1", "r3", "a1P", "f1", "s1", "t1P", "h1"}));
}

TEST_F(EntryModuleTest, RefusedSkillPointsChangeNothingStored) {
    const json ids = enter(peer);
    const std::string uid = ids["uid"], key = ids["secid"];
    struct Case {
        const char* what;
        json body;
        std::function<void(server::Player&)> before;
        // When false, the request is sent on a peer that never entered, with the right key. The
        // key alone must not be enough.
        bool entered = true;
    };
    auto points = [](int n) { return [n](server::Player& p) { p.points = n; }; };
    const Case cases[] = {
        {"no points", {{"damage", 1}, {"key", key}}, points(0)},
        {"wrong key", {{"damage", 1}, {"key", "wrong"}}, points(3)},
        {"no key", {{"damage", 1}}, points(3)},
        {"not entered", {{"damage", 1}, {"key", key}}, points(3), false},
        {"no stat", {{"key", key}}, points(3)},
        {"unknown stat", {{"range", 1}, {"key", key}}, points(3)},  // the request name of range is distance
        {"two stats", {{"damage", 1}, {"speed", 1}, {"key", key}}, points(3)},
        {"full",
         {{"health", 1}, {"key", key}},
         [](server::Player& p) {
             p.points = 3;
             p.health = 30;
         }},
        // 20 + 5 + 5 + 5 + 5: level 5, and damage at 20 waits for level 11.
        {"locked",
         {{"damage", 1}, {"key", key}},
         [](server::Player& p) {
             p.points = 3;
             p.damage = 20;
         }},
    };
    for (const auto& c : cases) {
        setPlayer(uid, [&](server::Player& p) {
            p = *store.find(uid);
            // Undoes the previous case, since all cases share one stored player: without it the
            // health of 30 from the full case would still be there for the locked one.
            p.damage = p.speed = p.health = p.distance = p.respawn = 5;
            p.chars = R"(["r2"])";
            c.before(p);
        });
        const server::Player stored = *store.find(uid);
        FakePeer stranger;
        const json reply = call("updateSkillPoints", c.body, c.entered ? static_cast<server::Peer&>(peer) : stranger);
        EXPECT_TRUE(reply.contains("error")) << c.what << ": " << reply;
        EXPECT_FALSE(reply.contains("done")) << c.what;
        // Read from the store again, since an error reply alone would not show whether a point had
        // been taken or a stat raised first.
        const server::Player after = *store.find(uid);
        EXPECT_EQ(after.points, stored.points) << c.what;
        EXPECT_EQ(after.damage + after.speed + after.health + after.distance + after.respawn,
                  stored.damage + stored.speed + stored.health + stored.distance + stored.respawn)
            << c.what;
        EXPECT_EQ(after.chars, stored.chars) << c.what;
    }
}

TEST_F(EntryModuleTest, PurchaseNeedsAnUnlockedFighterAndTheGems) {
    const json ids = enter(peer);
    // One fighter owned and two waiting to be paid for, with gems for only one of them. Buying a1
    // takes 150 to 50, which is then too little for g1.
    setPlayer(ids["uid"], [](server::Player& p) {
        p.chars = R"(["r2","a1P","g1P"])";
        p.gems = 150;
    });
    EXPECT_EQ(call("purchaseChar", {{"id", "t1"}}, peer), (json{{"fail", true}}));  // not unlocked
    EXPECT_EQ(call("purchaseChar", {{"id", "r2"}}, peer), (json{{"fail", true}}));  // already owned
    EXPECT_EQ(call("purchaseChar", {{"id", "a1"}}, peer), (json{{"success", true}, {"gems", 50}}));
    EXPECT_EQ(call("purchaseChar", {{"id", "g1"}}, peer), (json{{"fail", true}}));  // 50 gems left
    FakePeer stranger;
    EXPECT_EQ(call("purchaseChar", {{"id", "g1"}}, stranger), (json{{"fail", true}}));  // not entered
    // Buying replaces a1P by a1 in its place. g1P keeps its mark, so the refused purchases left no
    // trace.
    EXPECT_EQ(store.find(ids["uid"])->chars, R"(["r2","a1","g1P"])");
}

TEST_F(EntryModuleTest, BoostAddsExperienceAndPointsForLevelsGained) {
    const json ids = enter(peer);
    const std::string key = ids["secid"];
    EXPECT_EQ(call("boost", {{"key", key}}, peer)["done"], false);  // nothing offered
    setPlayer(ids["uid"], [](server::Player& p) {
        p.exp = 1000;
        p.boostGems = 20;
        p.boostXp = 2200;  // to 3200: level 1 -> 3
    });
    // A wrong key must also leave the offer in place, as the next call with the right key still
    // collects it.
    EXPECT_EQ(call("boost", {{"key", "wrong"}}, peer)["done"], false);
    const json r = call("boost", {{"key", key}}, peer);
    // Experience is 1000 + 2200 = 3200. Level 2 starts at 1050 and level 3 at 3150, so two levels
    // are gained and each brings one point, while the 20 gems are the price.
    EXPECT_EQ(r, (json{{"done", true}, {"exp", 3200}, {"points", 2}, {"gems", prices.startGems - 20}}));
    EXPECT_EQ(call("boost", {{"key", key}}, peer)["done"], false);  // used up
    const json d = call("entry", {{"uid", ids["uid"]}, {"secid", key}}, peer)["details"];
    EXPECT_EQ(d["boost"]["gems"], 0);
}

TEST_F(EntryModuleTest, SignUpLogInAndReplace) {
    const json fb = {{"sid", "1001"}, {"email", "a@b"}, {"username", "Ann"}, {"fbToken", "tok"}, {"loginType", "f"}};
    FakePeer outsider;
    EXPECT_EQ(call("isConnectedUser", fb, outsider)["isError"], true);  // not entered

    const json guest = enter(peer);
    EXPECT_EQ(call("isConnectedUser", fb, peer), (json{{"isError", false}, {"isExists", false}, {"exp", 0}}));
    EXPECT_EQ(call("isConnectedUser", {{"loginType", "f"}, {"sid", "1001"}}, peer)["isError"], true);  // no token
    EXPECT_EQ(call("isUsernameExists", {{"username", "annie"}}, peer)["isExists"], false);

    json signup = fb;
    signup["username"] = "Annie";
    signup["p"] = "1";
    const json made = call("auth", signup, peer);
    // Signing up keeps the guest's uid: the account is attached to the player who is already
    // entered, so the progress made as a guest stays.
    ASSERT_EQ(made["uid"], guest["uid"]) << made;
    EXPECT_EQ(made["details"]["username"], "annie");
    // Names are stored in lower case and compared without regard to case, so ANNIE finds the
    // account made as Annie.
    EXPECT_EQ(call("isUsernameExists", {{"username", "ANNIE"}}, peer)["isExists"], true);
    EXPECT_TRUE(call("auth", signup, peer).contains("error"));  // the account exists now
    EXPECT_EQ(call("isConnectedUser", fb, peer)["isExists"], true);

    // On another device a new guest with progress of its own signs in and replaces the account's.
    FakePeer device2;
    const json guest2 = enter(device2);
    // Values unlike those of the account, so that a copy can be recognised afterwards.
    setPlayer(guest2["uid"], [](server::Player& p) {
        p.exp = 5000;
        p.gems = 7;
    });
    json login = fb;
    // Signing in moves the peer to the account's uid and only notes which guest to copy from.
    // Nothing is copied until replaceData is called.
    login["replace"] = true;
    const json loggedIn = call("auth", login, device2);
    EXPECT_EQ(loggedIn["uid"], guest["uid"]);
    EXPECT_EQ(loggedIn["secid"], guest["secid"]);
    EXPECT_EQ(device2.uid(), guest["uid"]);
    call("replaceData", json::object(), device2);
    auto account = store.find(guest["uid"]);
    EXPECT_EQ(account->exp, 5000);
    EXPECT_EQ(account->gems, 7);
    // Progress is taken over from the guest, but the account keeps its own name.
    EXPECT_EQ(account->username, "annie");
    // A second replaceData without a new sign-in copies nothing.
    setPlayer(guest2["uid"], [](server::Player& p) { p.exp = 1; });
    call("replaceData", json::object(), device2);
    EXPECT_EQ(store.find(guest["uid"])->exp, 5000);

    json unknown = {{"code", "never-seen"}, {"replace", false}};
    EXPECT_TRUE(call("auth", unknown, device2).contains("error"));

    // A `replace` that is not true logs in without copying anything.
    for (const json& notTrue : {json("yes"), json(1), json(nullptr)}) {
        FakePeer device3;
        enter(device3);
        // Only the JSON value true asks for a replacement. A text, a number or null is not
        // converted, since treating it as true would let a sloppy request overwrite an account's
        // progress.
        login["replace"] = notTrue;
        EXPECT_EQ(call("auth", login, device3)["uid"], guest["uid"]) << notTrue;
        EXPECT_TRUE(device3.pendingReplace().from.empty()) << notTrue;
    }
}

TEST_F(EntryModuleTest, GameServicesAccountsAreKeyedByThePlayerIdOfTheCode) {
    enter(peer);
    struct Case {
        const char* code;
        bool isError;
    };
    // Both sides of the colon must be filled: the part before it names the player and the part
    // after it is the one-time code.
    for (const Case c :
         {Case{"g77:1f2e", false}, Case{"g77", true}, Case{":1f2e", true}, Case{"g77:", true}, Case{"", true}}) {
        const json reply = call("isConnectedUser", {{"code", c.code}}, peer);
        EXPECT_EQ(reply["isError"], c.isError) << c.code;
    }
    const json made = call("auth", {{"code", "g77:aaaa"}, {"username", "sam77"}, {"p", "1"}}, peer);
    ASSERT_TRUE(made.contains("uid")) << made;
    // Every sign-in hands out a fresh one-time code; the account is the player's.
    EXPECT_EQ(call("isConnectedUser", {{"code", "g77:bbbb"}}, peer)["isExists"], true);
    // The same one-time part with another player id is another account, so only the id in front
    // decides.
    EXPECT_EQ(call("isConnectedUser", {{"code", "g78:aaaa"}}, peer)["isExists"], false);
}

TEST_F(EntryModuleTest, AProfileBindsToOneAccount) {
    const json guest = enter(peer);
    const json fb = {{"sid", "2002"}, {"fbToken", "tok"}, {"loginType", "f"}, {"username", "Bobo"}, {"p", "2"}};
    ASSERT_TRUE(call("auth", fb, peer).contains("uid"));
    EXPECT_EQ(call("entry", {{"uid", guest["uid"]}, {"secid", guest["secid"]}}, peer)["details"]["username"], "bobo");
    // The peer already belongs to an account, so signing up through another service is refused and
    // must not rename or rebind the profile.
    const json second = call("auth", {{"code", "g9:cc"}, {"username", "bobby"}, {"p", "2"}}, peer);
    EXPECT_EQ(second, (json{{"error", "already signed in"}}));
    // The account key is built from the login type and the service's id, here f and 2002.
    EXPECT_EQ(store.find(guest["uid"])->account, "f:2002");
    EXPECT_EQ(store.find(guest["uid"])->username, "bobo");
}

TEST(EntryLog, SignInSecretsAreMasked) {
    const std::string line = server::summarize({{"sid", "100000000000001"},
                                                {"email", "robin@example.invalid"},
                                                {"fbToken", "abcdefgh1234"},
                                                {"code", "g5200117:99aa"},
                                                {"username", "Robin"},
                                                {"loginType", "f"}});
    // The search strings are pieces of the values given above, so a masked line may still show the
    // characters outside them, such as the first letter of the code. The user name has to stay
    // readable.
    for (const char* secret : {"robin@example", "abcdefgh1234", "5200117:99aa", "100000000000001"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
    EXPECT_NE(line.find("Robin"), std::string::npos);
}

TEST(Levels, ExperienceToLevel) {
    // Pairs on both sides of a threshold show that it belongs to the higher level: 1049 is level 1
    // and 1050 is level 2. Level 26 begins at 915750 and still holds at 2000000, and negative
    // experience gives 0.
    const std::pair<long long, int> cases[] = {{0, 1},       {1049, 1},    {1050, 2},     {3150, 3},
                                               {915749, 25}, {915750, 26}, {2000000, 26}, {-1, 0}};
    for (const auto& [exp, level] : cases) EXPECT_EQ(server::levelOf(exp), level) << exp;
}

TEST(EntryModule, RoutesOfOtherHandlersAreNotTaken) {
    server_test::ModuleFixture fixture(server_test::freshDir("RoutesOfOtherHandlersAreNotTaken"));
    server::EntryModule m(fixture.context());
    FakePeer p;
    json reply;
    // Declining is a false return and not an error reply, also for an unknown method under the
    // module's own prefix. The caller can then tell an unknown route from a refused request.
    EXPECT_FALSE(m.handle("connector.roomHandler.joinRoom", json::object(), p, reply));
    EXPECT_FALSE(m.handle("connector.entryHandler.nothing", json::object(), p, reply));
}

}  // namespace
