// The match classes as the application binds them: what each registry key holds, the physics
// world the fighter class starts, and a fighter on a generated arena driven by a decoded state frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "application.h"
#include "frame/module_keys.h"
#include "frame/pex.h"
#include "match/animation_class.h"
#include "match/collision_handler_class.h"
#include "match/encode_decode.h"
#include "match/particle_manager.h"
#include "match/player_class.h"

namespace k = frame::keys;

namespace {

// Starts the application headless on a hand-driven clock and checks the match classes through its
// registries. The fixture supplies a temporary data directory and a bullet speed limit, which one
// test follows into the physics world. The other loads a map, creates a fighter on it and feeds it
// two encoded state frames: they go from text through the codec into the store, and moveSet has
// the fighter take them up before the runtime advances.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-wiring-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // let out.
        std::filesystem::remove_all(path, ec);
    }
};

struct Wiring : ::testing::Test {
    engine::ManualClock clock;
    TempDir dir;
    // Declared last, so it is destroyed first, while the clock passed to it and its data directory
    // still exist.
    std::unique_ptr<app::Application> app;
    void SetUp() override {
        engine::Settings s;
        s.set("match.maxBulletSpeed", "6000");
        s.set("server.port", "1");  // nobody there: the start-up screen keeps trying, which is all right here
        app::Options o;
        o.headless = true;
        o.dataDir = dir.path;
        o.assetDir = KR_ASSET_DIR;
        app = std::make_unique<app::Application>(clock, std::move(s), o, [](const std::string&) {});
        app->start();
    }
};

}  // namespace

TEST_F(Wiring, EveryMatchKeyHoldsItsClassAndTheFighterClassStartsThePhysicsWorld) {
    auto& classes = app->config().classes;
    EXPECT_TRUE(classes.get<match::Stickman>(k::STICKMAN_INFO));
    EXPECT_TRUE(classes.get<match::AnimationClass>(k::ANIMATION_CLASS));
    EXPECT_TRUE(classes.get<match::ParticleManager>(k::PARTICLE_MANAGER));
    EXPECT_TRUE(classes.get<match::CollisionHandlerClass>(k::COLLISION_CLASS));
    EXPECT_TRUE(app->config().libs.get<frame::Pex>(k::PEX_IMPORT));
    auto players = classes.get<match::PlayerClass>(k::PLAYER_CLASS);
    ASSERT_TRUE(players);
    auto* world = players->world();
    ASSERT_TRUE(world);
    EXPECT_EQ(world->positionIterations(), 16);
    // The expected scale is derived from the 6000 set in SetUp, so equality shows that the setting
    // reached the world.
    EXPECT_EQ(world->pixelsPerMetre(), engine::physics::WorldOptions::forSpeed(6000).pixelsPerMetre);
    EXPECT_GE(world->speedLimit(), 6000);
    EXPECT_NEAR(world->gravity().y, engine::physics::kDefaultGravity, 1e-6);
}

TEST_F(Wiring, AFighterOnAGeneratedArenaFollowsDecodedStateFrames) {
    auto players = app->config().classes.get<match::PlayerClass>(k::PLAYER_CLASS)->new_();
    auto codec = app->config().classes.get<match::EncodeDecode>(k::ENCODE_DECODE);
    ASSERT_TRUE(codec);
    engine::tilemap::LoadOptions o;
    // The map is loaded into the players' own world, so arena and fighter share one simulation.
    o.world = players.world();
    auto map = engine::tilemap::TileMap::load("data/map/Vexillvl1_v1.json", o);
    ASSERT_TRUE(map);
    const auto* spawn = map->findObject("spawn1");
    ASSERT_TRUE(spawn);

    frame::SetGetClass store(app->state());
    store.setLocalID("me");
    store.setIndexs("me", "A", 0);
    store.setSkinList(false, frame::SkinRecord{"h1", "o", spawn->x, spawn->y}, "me");
    store.setServerClockOffSet(250);
    store.setMsgStore(true);
    // getPlayerSkin is dereferenced here, so the skin list has to be stored first.
    auto me = players.createPlayer(*map, *store.getPlayerSkin("me"), "me");
    ASSERT_TRUE(me);
    players.setUpFighter(me, "me", spawn->x, spawn->y, "Ann");
    players.startRuntime("me");

    // Two frames 100 ms apart, the fighter running right.
    auto receive = [&](double serverTime, double x) {
        // Coordinates travel as hundredths in six zero-padded digits: x 512.5 becomes 051250. The
        // leading A is the index setIndexs gave "me", which is why the decoded data is looked up
        // under "me".
        char block[64];
        std::snprintf(block, sizeof block, "A%06d%06dR1000000", static_cast<int>(x * 100),
                      static_cast<int>(spawn->y * 100));
        const std::string text = "{" + std::to_string(static_cast<long long>(serverTime)) + block + "}";
        const auto frames = codec->decode(text);
        ASSERT_EQ(frames.size(), 1u);
        const auto& d = frames[0].dataM.at("me");
        frame::PlayerInfo info;
        info.id = "me";
        info.ts = std::stod(frames[0].ts->str());
        info.x = std::stod(d.x.str());
        info.y = std::stod(d.y.str());
        info.f = d.f;
        info.health = std::stod(d.hl.str());
        store.setPlayerInfoTable(info, "me");
        players.moveSet("me");
    };
    // Server time runs 250 ms ahead, matching the offset in the store, so the frames are stamped
    // 100 ms ago and now by the local clock.
    const double server = clock.wallMs() + 250;
    receive(server - 100, spawn->x);
    receive(server, spawn->x + 100);
    // 200 ms is longer than the 100 ms between the frames, so the fighter should stand at the
    // later position, not beyond it.
    app->runtime().runFor(200);
    EXPECT_NEAR(me->x(), spawn->x + 100, 1e-6);
    EXPECT_EQ(me->figure.state->getCurrent(0)->animation->name(), "Run");
    EXPECT_EQ(me->group->x(), me->x());
    // The runtime stops before its fighters are cleared, and the map goes last, after the fighters
    // created on it.
    players.stopRuntime();
    players.clear();
    map->destroy();
}
