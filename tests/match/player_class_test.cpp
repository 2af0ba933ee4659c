// The fighters of a match on the manual clock: building, the feet rule, buffering and the
// interpolation in the loop, the stale rule's reconnect hook and the skeleton step.
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/match_fixture.h"

using namespace matchtest;
namespace d = engine::display;

namespace {

// Gives the colour of the first slot that counts as a light slot, as it stands on the skeleton.
// With no such slot each channel is -1, a value no expected colour holds, so a skeleton without
// light parts fails the comparison instead of passing by chance.
frame::Color lightColour(const match::Fighter& f) {
    for (const auto& slot : f.figure.skeleton->slots())
        if (frame::SkeletonAnimation::isLightSlot(slot.data().name))
            return {slot.color.r, slot.color.g, slot.color.b, slot.color.a};
    return {-1, -1, -1, -1};
}

}  // namespace

struct FighterBuild : MatchFixture {};

TEST_F(FighterBuild, GroupProxyBodySkeletonBarAndNameAsTheMatchLaysThemOut) {
    // Each row is a player id, a skin code and a colour code, followed by what they must produce.
    // The bar's colour follows the id and not the colour code: green for "me", red for the other
    // two, even though "bot" plays in blue.
    const struct {
        const char* id;
        const char* code;
        const char* colour;
        const char* skin;
        frame::Color light;
        d::Color bar;
    } cases[] = {
        {"me", "r1", "g", "Robowith", {0.3, 1, 0, 1}, {0, 1, 0, 1}},
        {"bot", "s1", "b", "Sniper", {0, 0.56, 1, 1}, {1, 0, 0, 1}},
        {"odd", "h1", "x", "Heavygunner1", {1, 1, 1, 1}, {1, 0, 0, 1}},  // not a player colour: white
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto f = addPlayer(c.id, c.code, 300, 785, c.colour);
        ASSERT_TRUE(f);
        // The store must hold the very fighter that was returned, because later lookups go through
        // this table.
        EXPECT_EQ(store.getPlayerTable().at(c.id), f);
        // Proxy and group are siblings in "PlayerLayer", both at the spawn point.
        EXPECT_EQ(f->group->parent(), layer().get());
        EXPECT_EQ(f->proxy->parent(), layer().get());
        EXPECT_EQ(f->group->x(), 300);
        EXPECT_EQ(f->group->y(), 785);
        EXPECT_EQ(f->x(), 300);
        EXPECT_EQ(f->proxy->width(), 50);
        EXPECT_EQ(f->proxy->height(), 115);
        // The proxy carries the position and is never drawn itself. What the player sees hangs in
        // the group beside it.
        EXPECT_EQ(f->proxy->alpha(), 0);
        // Bottom to top: skeleton, health bar, name.
        ASSERT_EQ(f->group->numChildren(), 3u);
        EXPECT_EQ(f->group->child(0), f->figure.skeleton->group());
        EXPECT_EQ(f->group->child(1), f->healthBar->getProgressGroup());
        EXPECT_EQ(f->group->child(2), f->name);
        // The skeleton hangs 115 below the group's origin, which is the proxy's height. With the
        // fighter at 785 its feet come to 785 + 115 = 900, the floor level the feet test uses.
        EXPECT_EQ(f->figure.skeleton->group()->y(), 115);
        EXPECT_EQ(f->healthBar->getProgressGroup()->x(), -120);
        EXPECT_EQ(f->healthBar->getProgressGroup()->y(), -200);
        EXPECT_EQ(f->name->y(), -230);
        EXPECT_EQ(f->name->text(), std::string("  name-") + c.id + "  ");
        EXPECT_EQ(f->name->fontSize(), 43);
        EXPECT_EQ(f->healthBar->getProgress(), 100);
        EXPECT_EQ(f->healthBar->layer(2)->fill(), c.bar);
        // The figure faces right in its skin, its light parts in the player's colour.
        EXPECT_TRUE(f->figure.skeleton->flipX);
        EXPECT_FALSE(f->figure.skeleton->flipY);
        ASSERT_TRUE(f->figure.skeleton->skin());
        EXPECT_EQ(f->figure.skeleton->skin()->name(), c.skin);
        const frame::Color light = lightColour(*f);
        EXPECT_NEAR(light.r, c.light.r, 1e-6);
        EXPECT_NEAR(light.g, c.light.g, 1e-6);
        EXPECT_NEAR(light.b, c.light.b, 1e-6);
        // Body, feet sensor, head sensor, in this order, never turning.
        ASSERT_TRUE(f->body);
        EXPECT_EQ(f->body->fixtureCount(), 3);
        EXPECT_FALSE(f->body->isSensor(match::Fighter::kBodyElement));
        EXPECT_TRUE(f->body->isSensor(match::Fighter::kFeetElement));
        EXPECT_TRUE(f->body->isSensor(match::Fighter::kHeadElement));
        EXPECT_TRUE(f->body->isFixedRotation());
        // A new fighter counts as standing before any contact has been reported, so a test of the
        // feet rule has to clear the flag first.
        EXPECT_TRUE(f->onGround);
        EXPECT_EQ(f->shootFace, 'R');
        EXPECT_EQ(f->facing, '-');
        EXPECT_TRUE(f->canStop);
    }
}

TEST_F(FighterBuild, AMapWithoutAPlayerLayerOrAMissingSkeletonBuildsNothing) {
    std::string error;
    auto bare = engine::tilemap::TileMap::fromJson({{"type", "map"},
                                                    {"width", 2},
                                                    {"height", 2},
                                                    {"tilewidth", 32},
                                                    {"tileheight", 32},
                                                    {"layers", nlohmann::json::array()}},
                                                   KR_ASSET_DIR, {}, &error);
    ASSERT_TRUE(bare) << error;
    // The skin is stored first so that the lookup below has something to dereference. That leaves
    // the map without layers as the one reason for the first refusal.
    store.setSkinList(false, frame::SkinRecord{"r2", "r", 0, 0}, "me");
    EXPECT_FALSE(players->createPlayer(*bare, *store.getPlayerSkin("me"), "me"));
    // A copy of the working skin with only the skeleton's file name changed, built on the full
    // map, so the second refusal can come only from the skeleton.
    frame::SkinInfo broken = *store.getPlayerSkin("me");
    broken.json = "Nobody.json";
    EXPECT_FALSE(players->createPlayer(*map, broken, "me"));
}

TEST_F(FighterBuild, FeetOnAPlatformSetOnGroundFeetOnOtherGroundDoNot) {
    // The heights are written as surface minus 115, the proxy's height: a fighter whose feet are
    // on the platform at 600 is placed at 485. The floor row stands just as firmly, yet must leave
    // the flag false.
    const struct {
        const char* what;
        double x, y;
        bool onGround;
    } cases[] = {
        {"on the platform", 1000, 600 - 115, true},
        {"on the floor", 300, 900 - 115, false},
        {"in the air", 300, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = addPlayer(std::string("p") + c.what, "r2", c.x, c.y);
        ASSERT_TRUE(f);
        // Cleared by hand because a fighter is built with the flag set. Without this the first row
        // would pass with no contact at all, and the other two would fail on the starting value.
        f->onGround = false;
        frames(2);
        EXPECT_EQ(f->onGround, c.onGround);
    }
    // Landing: a fighter placed from the air onto the platform.
    auto jumper = addPlayer("jumper", "r2", 1000, 200);
    // The check in the air comes first, to show that two frames alone do not set the flag. Only
    // the move onto the platform can then explain the change.
    jumper->onGround = false;
    frames(2);
    EXPECT_FALSE(jumper->onGround);
    jumper->placeProxy(1000, 600 - 115);
    frames(2);
    EXPECT_TRUE(jumper->onGround);
}

struct FighterLoop : MatchFixture {
    // Two fighters stand on the floor at 785 with the loop running and "me" as the local one.
    // Tests feed states through the store and a buffering pass, then let frames draw them.
    std::shared_ptr<match::Fighter> me, bot;
    void SetUp() override {
        me = addPlayer("me", "r2", 300, 785);
        bot = addPlayer("bot", "s1", 600, 785);
        ASSERT_TRUE(me && bot);
        // The offset and the switch below it are both needed before a pass buffers anything. An
        // offset other than zero also keeps the server's clock apart from the local one, so mixing
        // up the two shows in the results.
        store.setServerClockOffSet(5000);
        store.setMsgStore(true);
        players->startRuntime("me");
    }
    // One state for each listed player (the others keep their record), then one buffering pass.
    void receive(std::initializer_list<std::tuple<const char*, double, double, const char*>> states,
                 std::optional<std::string> js = std::nullopt) {
        // The second value of each state is its age in milliseconds, so 300 means stamped 300 ms
        // before the server's present. Height and health are the same for each state, and the
        // optional code goes to every player listed in the call.
        for (auto& [id, ago, x, f] : states) setInfo(id, serverNow() - ago, x, 785, f, 100, js);
        players->moveSet("me");
    }
};

TEST_F(FighterLoop, FightersAreDrawn150MsBehindTheServerBetweenTheirStates) {
    // bot: states stamped 300 and 100 ms ago; me: one state only (each pass buffers every
    // player's latest record).
    setInfo("bot", serverNow() - 300, 100, 785);
    players->moveSet("me");
    // Stored only after the first pass. Had it been there earlier, both passes would have buffered
    // it and "me" would hold two states instead of one.
    setInfo("me", serverNow() - 300, 900, 785);
    setInfo("bot", serverNow() - 100, 300, 785);
    players->moveSet("me");
    EXPECT_EQ(me->stateCount, 1u);
    EXPECT_EQ(bot->stateCount, 2u);
    const double t0 = serverNow();
    frames(1);
    // The render time is now - 150 on the server's clock: between the two states.
    const double render = serverNow() - 150;
    // The bot covers 200 units in 200 ms, one unit a millisecond. With a frame of about 16.7 ms
    // the render time lies some 166.7 ms after the older state, which gives x = 100 + 166.7 =
    // 266.7.
    const double expected = 100 + (render - (t0 - 300)) / 200 * 200;
    EXPECT_NEAR(bot->x(), expected, 1e-6);
    EXPECT_NEAR(bot->group->x(), expected, 1e-6);
    EXPECT_EQ(me->x(), 300) << "one state: it stays where the scene put it";
    // Long after the newest state: held there.
    rt.runFor(500);
    EXPECT_DOUBLE_EQ(bot->x(), 300);
}

TEST_F(FighterLoop, BufferingWaitsForTheSceneTheClockOffsetAndTheLocalFighter) {
    struct Case {
        const char* what;
        std::function<void(frame::SetGetClass&)> setUp;
    };
    const Case cases[] = {
        {"buffering off", [](frame::SetGetClass& s) { s.reset(); }},
        {"no clock offset",
         [](frame::SetGetClass& s) {
             s.reset();
             s.setMsgStore(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These copies keep both fighters alive through the reset and are put back in the table
        // afterwards, so a missing fighter cannot be the reason why nothing is buffered.
        auto keepMe = me;
        auto keepBot = bot;
        c.setUp(store);
        store.setPlayerTable(keepMe, "me");
        store.setPlayerTable(keepBot, "bot");
        setInfo("bot", 1000, 100, 785);
        players->moveSet("me");
        EXPECT_EQ(bot->stateCount, 0u);
    }
    store.setMsgStore(true);
    // Zero is a valid offset and differs from none at all: the last pass of this test buffers with
    // it. The missing local fighter is therefore the only thing that holds back the next pass.
    store.setServerClockOffSet(0);
    store.getPlayerTable().erase("me");
    setInfo("bot", serverNow(), 100, 785);
    players->moveSet("me");
    EXPECT_EQ(bot->stateCount, 0u) << "no local fighter";
    store.setPlayerTable(me, "me");
    // The bot's record was not stored again, so a pass that is held back leaves the record in
    // place for a later one.
    players->moveSet("me");
    EXPECT_EQ(bot->stateCount, 1u);
}

TEST_F(FighterLoop, StaleLocalStatesAreSkippedAndTheHundredthAsksForAReconnectWhileConnected) {
    bool connected = true;
    int reconnects = 0;
    // The hook raises the pop-up flag itself, and the loop reads that flag to hold back further
    // requests. Without this line the ten stale states near the end could ask again.
    players->setLoopHooks({.staleReconnect =
                               [&] {
                                   ++reconnects;
                                   store.setIsReconnectPopVisible(true);
                               },
                           .isConnected = [&] { return connected; }});
    store.setRoundTripTime(120);
    // The first three of an empty buffer are buffered however old they are.
    for (int i = 0; i < 3; ++i) receive({{"me", 10000, 300, "-"}});
    EXPECT_EQ(me->stateCount, 3u);
    EXPECT_EQ(players->staleCounter().count(), 0);
    // 200 ms off with a round trip of 120: stale; with one of 250: not.
    receive({{"me", 200, 300, "-"}});
    EXPECT_EQ(me->stateCount, 3u);
    EXPECT_EQ(players->staleCounter().count(), 1);
    store.setRoundTripTime(250);
    receive({{"me", 200, 300, "-"}});
    // A state that is taken also sets the stale count back to zero, so only stale states in an
    // unbroken row add up to the hundred.
    EXPECT_EQ(me->stateCount, 4u);
    EXPECT_EQ(players->staleCounter().count(), 0);
    store.setRoundTripTime(120);

    // Disconnected at the hundredth: no reconnect then, but at the next stale state once connected.
    connected = false;
    // The count reaches a hundred while the connection is down. It is not lost, since the single
    // stale state after reconnecting is enough to set off the hook.
    for (int i = 0; i < 100; ++i) receive({{"me", 1000, 300, "-"}});
    EXPECT_EQ(reconnects, 0);
    connected = true;
    receive({{"me", 1000, 300, "-"}});
    EXPECT_EQ(reconnects, 1);
    // The pop-up shows: no further reconnects however many stale states come.
    for (int i = 0; i < 10; ++i) receive({{"me", 1000, 300, "-"}});
    EXPECT_EQ(reconnects, 1);
    // Of the 111 stale states since the last one taken (100, 1 and 10) none entered the buffer.
    EXPECT_EQ(me->stateCount, 4u);
    // A full buffer makes room before each pass, whether the state is taken or not.
    for (int i = 0; i < 30; ++i) receive({{"me", 0, 300, "-"}});
    // Once full, the buffer is cut to 20 before a pass and a fresh state makes it 21. The stale
    // state that follows still causes the cut but adds nothing, which leaves 20.
    EXPECT_EQ(me->stateCount, 21u);
    receive({{"me", 1000, 300, "-"}});
    EXPECT_EQ(me->stateCount, 20u);
}

// The reconnect that stale local states start says why in the log, once, as the silence
// watchdog's does.
TEST_F(FighterLoop, TheReconnectOfStaleStatesLogsItsCauseOnce) {
    testsupport::LogCapture log;
    int reconnects = 0;
    players->setLoopHooks({.staleReconnect =
                               [&] {
                                   ++reconnects;
                                   store.setIsReconnectPopVisible(true);
                               },
                           .isConnected = [] { return true; }});
    store.setRoundTripTime(120);
    for (int i = 0; i < 3; ++i) receive({{"me", 0, 300, "-"}});
    for (int i = 0; i < 99; ++i) receive({{"me", 1000, 300, "-"}});
    EXPECT_TRUE(log.with({"stale"}).empty()) << "no reconnect yet";
    for (int i = 0; i < 20; ++i) receive({{"me", 1000, 300, "-"}});
    ASSERT_EQ(reconnects, 1);
    const auto lines = log.with({"PlayerClass", "100 stale states of the local player", "1000 ms", "reconnecting"});
    EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.lines);
}

TEST_F(FighterLoop, StateCodesStartRunIdleAndJumpAndTurnTheFigure) {
    auto step = [&](const char* f, std::optional<std::string> js = std::nullopt) {
        receive({{"bot", 0, 600, f}}, js);
        // The state is stamped with the present and drawing runs 150 ms behind, so 200 ms carries
        // the render time about 50 ms past it.
        rt.runFor(200);  // the render time passes the state
    };
    receive({{"bot", 300, 600, "-"}});
    step("R");
    EXPECT_EQ(playing(bot->figure), "Run");
    EXPECT_TRUE(bot->figure.skeleton->flipX);
    EXPECT_EQ(bot->shootFace, 'R');
    // The track entry is kept so that it can be compared by identity. A restarted Run would have
    // the same name but be another entry.
    auto* run = bot->figure.state->getCurrent(0);
    step("L");
    EXPECT_EQ(bot->figure.state->getCurrent(0), run) << "turning while running does not restart Run";
    EXPECT_FALSE(bot->figure.skeleton->flipX);
    EXPECT_EQ(bot->shootFace, 'L');
    step("-");
    EXPECT_EQ(playing(bot->figure), "Idle1_glow");
    // The jump code wins over the "-" that would otherwise mean Idle, and it also takes the
    // fighter off the ground.
    step("-", "JU");
    EXPECT_EQ(playing(bot->figure), "Jump_vertical");
    EXPECT_FALSE(bot->onGround);
    // A dead fighter keeps its animation but is still moved.
    store.setAlive(false, "bot");
    receive({{"bot", 0, 700, "R"}});
    rt.runFor(300);
    EXPECT_NE(playing(bot->figure), "Run");
    EXPECT_DOUBLE_EQ(bot->x(), 700);
}

TEST_F(FighterLoop, TheFirstSkeletonStepIsOneFrameNotTheTimeSinceStart) {
    players->stopRuntime();
    // Ten seconds pass with the loop stopped. If the first step were measured from the earlier
    // start, the animation would jump ahead by that gap instead of by one sixtieth of a second.
    clock.advance(10000);
    players->startRuntime("me");
    bot->figure.play(0, "Idle1_glow", true);
    frames(1);
    auto* e = bot->figure.state->getCurrent(0);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->time, 1.0 / 60, 1e-3);
}

TEST_F(FighterLoop, TheLocalProxyTakesTheStartEntryOnceAndTheLoopStops) {
    frame::StartDataEntry entry;
    entry.x = 444;
    entry.y = 555;
    store.setLocalPlayer(entry);
    // The loop is started again after the entry is stored, and the next frame moves the proxy to
    // it. The later move to 700 must survive a frame, which shows that the entry is not applied a
    // second time.
    players->stopRuntime();
    players->startRuntime("me");
    frames(1);
    EXPECT_EQ(me->x(), 444);
    me->placeProxy(700, 300);
    frames(1);
    EXPECT_EQ(me->x(), 700) << "once per match";
    players->stopRuntime();
    EXPECT_FALSE(players->isRunning());
    // Two states like these move the bot while the loop runs, as the interpolation test shows.
    // Here it has to stay at the 600 where it was built.
    receive({{"bot", 300, 100, "R"}});
    receive({{"bot", 100, 300, "R"}});
    frames(3);
    EXPECT_EQ(bot->x(), 600) << "no loop: nobody moves";
}

TEST_F(FighterLoop, HooksRunInTheirPlacesOfTheLoop) {
    std::vector<std::string> order;
    // The watchdog comes before the controls, and the controls hook gets the local fighter alone:
    // one frame yields a single "controls me" and nothing for the bot.
    players->setLoopHooks({.watchdog = [&] { order.push_back("watchdog"); },
                           .localControls = [&](match::Fighter& f) { order.push_back("controls " + f.id); }});
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"watchdog", "controls me"}));
    players->resetBuffers();
    EXPECT_EQ(me->stateCount, 0u);
}
