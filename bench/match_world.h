#pragma once
// A match of ten fighters on the manual clock, fed by a small stand-in server: every third client
// frame (20 Hz) it writes a state frame text with every fighter's block, its shots (each fighter
// fires ten times a second, each bullet flying 1.2 s) and now and then a hit, a kill or a
// respawn; the push goes through the listener map the game's in-match receiver installs, which
// decodes it into the store and drives the fighters, then one engine frame runs (timers,
// transitions, physics, the fighter loop). Shared by the frame benchmarks and the long-match
// memory check.
//
// With the match scene, the scene builds the arena and the fighters as in a match, makes its
// receiver and installs its map, and its loop runs every frame after the fighter loop: the camera,
// the local fighter's life, the clock, the score board, the mini ranking and the kill feed.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/simulated_audio.h"
#include "engine/core/runtime.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "engine/tilemap/tilemap.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/game_scene.h"
#include "match/network_function_class.h"
#include "match/player_class.h"
#include "net/pomelo_client_class.h"

namespace benchmatch {

// Resident set size of this process, in MiB.
inline double residentMiB() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// An open arena 8000 wide: walls at the ends and a floor; bullets fly their whole range in the air.
inline nlohmann::json openArena() {
    using nlohmann::json;
    auto rect = [](int id, const char* type, double x, double y, double w, double h) {
        return json{{"id", id},
                    {"name", type},
                    {"x", x},
                    {"y", y},
                    {"width", w},
                    {"height", h},
                    {"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", type}}})}};
    };
    return {
        {"type", "map"},
        {"width", 200},
        {"height", 30},
        {"tilewidth", 40},
        {"tileheight", 40},
        {"layers",
         json::array({{{"type", "objectgroup"},
                       {"name", "Collision"},
                       {"properties", json::array({{{"name", "bodyType"}, {"type", "string"}, {"value", "static"}}})},
                       {"objects", json::array({rect(1, "side", 0, 0, 40, 1200), rect(2, "side", 7960, 0, 40, 1200),
                                                rect(3, "ground", 0, 1100, 8000, 100)})}},
                      {{"type", "objectgroup"}, {"name", "PlayerLayer"}, {"objects", json::array()}}})}};
}

// The connection manager as the receiver sees it: connected, intents dropped, the installed map
// kept. A push holds the map it goes through, so a handler that replaces the map runs to its end.
class StandInNetwork {
public:
    match::MatchNetwork port() {
        match::MatchNetwork n;
        n.isConnected = [] { return true; };
        n.setCallbacks = [this](net::ListenerMap m) { map_ = std::make_shared<const net::ListenerMap>(std::move(m)); };
        return n;
    }
    // A message record through the installed map; false when it has no message handler.
    bool push(const nlohmann::json& record) const {
        const auto map = map_;
        if (!map) return false;
        auto it = map->find(net::pomelo_client_class::ON_MESSAGE);
        if (it == map->end() || !it->second) return false;
        it->second(record);
        return true;
    }

private:
    std::shared_ptr<const net::ListenerMap> map_;
};

class MatchWorld {
public:
    static constexpr int kFighters = 10;
    static constexpr double kBulletRange = 1800, kBulletSpeed = 1500;  // 1.2 s of flight

    explicit MatchWorld(bool withRenderer, bool withScene = false) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        pref_ = std::make_unique<engine::storage::Preference>(dir_);
        state_ = std::make_unique<frame::SetGetState>(rt.timers(), *pref_);
        store_ = std::make_unique<frame::SetGetClass>(*state_);
        audio_ = std::make_unique<frame::AudioManager>(rt, null_, KR_ASSET_DIR);
        bars_ = std::make_unique<frame::progress_bar>(rt.transitions(), 1920, 1080);
        if (withRenderer) {
            renderer =
                engine::display::Renderer::create(stage, {.headless = true, .pixelWidth = 960, .pixelHeight = 540});
        }
        if (withRenderer || withScene) stage.setArea(engine::display::makeContentArea(1920, 1080, 960, 540));
        world_ =
            std::make_shared<engine::physics::World>(rt.dispatcher(), engine::physics::WorldOptions::forSpeed(10000));
        world_->setPositionIterations(16);
        world_->attach(rt);
        if (!withScene) {
            engine::tilemap::LoadOptions o;
            o.world = world_.get();
            map_ = engine::tilemap::TileMap::fromJson(openArena(), KR_ASSET_DIR, o);
            if (!map_) return;
            stage.root()->insert(map_->group());
            map_->setScale(0.6, 0.6);
        }

        match::PlayerClassServices s{&rt, state_.get(), &textures_, &skeletons_, bars_.get(), audio_.get(), world_};
        classState_ = std::make_shared<match::PlayerClassState>(std::move(s));
        players_ = std::make_unique<match::PlayerClass>(match::PlayerClass(classState_).new_());
        const char* codes[] = {"r1", "r2", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
        const char* colours[] = {"r", "o", "y", "g", "t", "a", "b", "p", "v", "m"};
        store_->setLocalID(id(0));
        store_->setServerClockOffSet(0);
        store_->setRoundTripTime(60);
        store_->setMsgStore(true);
        for (int i = 0; i < kFighters; ++i) {
            Server& p = server_[i];
            p.x = 600 + 700.0 * i;
            store_->setIndexs(id(i), std::string(1, static_cast<char>('A' + i)), i);
            store_->setSkinList(false, frame::SkinRecord{codes[i], colours[i], p.x, kFloorY}, id(i));
            store_->setBulletList(frame::BulletParams{kBulletRange, kBulletSpeed}, id(i));
            store_->setPlayerNames(id(i), "player" + std::to_string(i));
            if (withScene) continue;
            auto f = players_->createPlayer(*map_, *store_->getPlayerSkin(id(i)), id(i));
            if (!f) return;
            players_->setUpFighter(f, id(i), p.x, kFloorY, "player" + std::to_string(i));
        }
        match::NetworkFunctionServices n;
        n.runtime = &rt;
        n.store = state_.get();
        n.preferences = pref_.get();
        n.network = network_.port();
        receiverState_ = std::make_shared<match::NetworkFunctionState>(std::move(n), *players_);
        if (withScene) {
            if (!startScene()) return;
        } else {
            // As the match scene does: an object of its own on the registered receiver, its map installed.
            receiver_ =
                std::make_unique<match::NetworkFunctionClass>(match::NetworkFunctionClass(receiverState_).new_());
            receiver_->setCallback();
            players_->startRuntime(id(0));
        }
        ok = true;
    }

    ~MatchWorld() {
        scenes_.reset();
        receiver_.reset();
        input_.reset();
        players_.reset();
        map_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Ids as the server gives them, 16 hex digits: longer than a text's inline storage.
    static std::string id(int i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%016llx", 0x5f0c3a9e1b7d4c20ULL + static_cast<unsigned long long>(i));
        return buf;
    }
    match::GameScene* scene() const {
        return scenes_ ? dynamic_cast<match::GameScene*>(scenes_->find(frame::keys::GAME_SCENE)) : nullptr;
    }

    // One client frame: a state frame first when one is due, then the engine's frame.
    void frame() {
        if (frameNo_++ % 3 == 0) push(pushOf(serverFrame()));
        rt.runFrames(1);
    }

    // The next n state frames of the stand-in server as pushes, every fighter moving and no shot,
    // hit or mark among them; all stamped now, for the clock stands still between them.
    std::vector<nlohmann::json> steadyPushes(int n) {
        std::vector<nlohmann::json> out;
        for (int i = 0; i < n; ++i) out.push_back(pushOf(serverFrame(false)));
        return out;
    }
    // A message record through the map the receiver installed.
    bool push(const nlohmann::json& record) const { return network_.push(record); }

    // Where the stand-in server last put fighter i, and where the store's record of it says.
    double serverX(int i) const { return static_cast<int>(server_[i].x * 100) / 100.0; }
    double storedX(int i) {
        auto it = store_->getPlayerInfoTable().find(id(i));
        return it == store_->getPlayerInfoTable().end() ? -1 : it->second.x.value_or(-1);
    }
    std::size_t bullets() const { return store_->getBulletTable().size(); }
    std::size_t bulletRecords() { return store_->getBulletInfoTable().size(); }
    std::size_t fightersOnScreen() const { return store_->getPlayerTable().size(); }
    std::uint64_t shotsFired() const { return shots_; }
    std::uint64_t kills() const { return kills_; }

    engine::ManualClock clock;
    engine::Runtime rt{clock};
    engine::display::Stage stage;
    std::unique_ptr<engine::display::Renderer> renderer;
    bool ok = false;

private:
    static constexpr double kFloorY = 1100 - 115;

    struct Server {
        double x = 0;
        int dir = 1;
        int health = 100, deaths = 0, killCount = 0;
        int nextBullet = 0;
        double deadUntil = -1;
        char mark = 0;  // a killer's digit or 'Q', sent once
    };

    static nlohmann::json pushOf(std::string text) { return {{"msg", std::move(text)}}; }

    // The stand-in server's side: move, shoot, hit, kill, respawn; one frame of text. Without
    // events, only the fighters' blocks: no shot, hit or mark (a pending mark waits).
    std::string serverFrame(bool events = true) {
        const double now = clock.wallMs();
        char buf[64];
        std::string text = "[" + std::to_string(static_cast<long long>(now));
        ++serverTick_;
        for (int i = 0; i < kFighters; ++i) {
            Server& p = server_[i];
            const bool dead = p.deadUntil >= 0;
            if (dead && now >= p.deadUntil) {
                p.deadUntil = -1;
                p.health = 100;
                p.mark = 'Q';
            }
            if (!dead) {
                p.x += p.dir * 20;  // 400 units a second
                if (p.x < 300 || p.x > 7700) p.dir = -p.dir;
            }
            const char code = dead ? '-' : (p.dir > 0 ? 'R' : 'L');
            std::snprintf(buf, sizeof buf, "%c%06d%06d%c%03d%02d%02d", 'A' + i, static_cast<int>(p.x * 100),
                          static_cast<int>(kFloorY * 100), code, p.health, p.deaths % 100, p.killCount % 100);
            text += buf;
            if (!events) continue;
            if (p.mark) {
                text += p.mark;
                p.mark = 0;
            }
            // Ten shots a second: every other server frame, in the air above the fighters.
            if (!dead && (serverTick_ + i) % 2 == 0) {
                std::snprintf(buf, sizeof buf, "K%02d%06d%06d%s", p.nextBullet, static_cast<int>(p.x * 100),
                              static_cast<int>((kFloorY - 300) * 100), p.dir > 0 ? "000" : "180");
                text += buf;
                lastBullet_[i] = p.nextBullet;
                p.nextBullet = (p.nextBullet + 1) % 100;
                ++shots_;
            }
            // Every eighth server frame one bullet of one shooter hits the next fighter.
            if (!dead && serverTick_ % 8 == 0 && (serverTick_ / 8) % kFighters == static_cast<std::uint64_t>(i) &&
                lastBullet_[i] >= 0) {
                const int v = (i + 1) % kFighters;
                Server& victim = server_[v];
                if (victim.deadUntil < 0) {
                    std::snprintf(buf, sizeof buf, "P%02d%06d%06d000%d", lastBullet_[i], 0, 0, v);
                    text += buf;
                    victim.health = std::max(0, victim.health - 10);
                    if (victim.health == 0) {
                        victim.deadUntil = now + 6000;
                        victim.mark = static_cast<char>('0' + i);
                        ++victim.deaths;
                        ++p.killCount;
                        ++kills_;
                    }
                }
            }
        }
        return text + "]";
    }

    // The lobby's hand-over and a round under way: the scene builds the match, play has started.
    bool startScene() {
        input_ = std::make_unique<engine::input::Input>(rt, stage);
        scenes_ = std::make_unique<engine::scene::SceneManager>(rt, stage, input_.get());
        store_->setMapId("M1");
        store_->setPlayerCount(kFighters);
        scenes_->registerScene(frame::keys::GAME_SCENE, [this] {
            match::GameSceneServices g;
            g.runtime = &rt;
            g.stage = &stage;
            g.input = input_.get();
            g.store = state_.get();
            g.preferences = pref_.get();
            g.audio = audio_.get();
            g.hud = {&rt, &stage, input_.get(), &textures_, &skeletons_, audio_.get(), state_.get(), nullptr};
            g.players = [this] { return std::optional(*players_); };
            g.receiver = [this] { return std::optional(match::NetworkFunctionClass(receiverState_)); };
            g.loadMap = [](const std::string&, const engine::tilemap::LoadOptions& o) {
                return engine::tilemap::TileMap::fromJson(openArena(), KR_ASSET_DIR, o);
            };
            return std::make_unique<match::GameScene>(std::move(g));
        });
        scenes_->gotoScene(frame::keys::GAME_SCENE);
        store_->setCountdownTime(0);
        store_->setRoundTime(200);
        return scene() && scene()->map() && fightersOnScreen() == kFighters;
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::storage::Preference> pref_;
    std::unique_ptr<frame::SetGetState> state_;
    std::unique_ptr<frame::SetGetClass> store_;
    engine::audio::NullAudio null_{16};
    std::unique_ptr<frame::AudioManager> audio_;
    frame::textureManager textures_;
    frame::SkeletonAnimation skeletons_{std::filesystem::path(KR_ASSET_DIR)};
    std::unique_ptr<frame::progress_bar> bars_;
    std::shared_ptr<engine::physics::World> world_;
    std::unique_ptr<engine::tilemap::TileMap> map_;
    std::shared_ptr<match::PlayerClassState> classState_;
    std::unique_ptr<match::PlayerClass> players_;
    std::unique_ptr<engine::input::Input> input_;
    std::unique_ptr<engine::scene::SceneManager> scenes_;
    StandInNetwork network_;
    std::shared_ptr<match::NetworkFunctionState> receiverState_;
    std::unique_ptr<match::NetworkFunctionClass> receiver_;
    Server server_[kFighters];
    int lastBullet_[kFighters] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint64_t frameNo_ = 0, serverTick_ = 0, shots_ = 0, kills_ = 0;
};

}  // namespace benchmatch
