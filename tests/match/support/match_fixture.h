#pragma once
// A match on the manual clock: the state store, the generated skeletons and atlases, the recording
// audio fake, a physics world and a small arena with one piece of map of each kind, a stand-in
// connection manager and scene manager, and the fighter class over all of it. Players are added
// as the lobby and the match scene add them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/simulated_audio.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/storage/preferences.h"
#include "engine/tilemap/tilemap.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/player_class.h"

namespace matchtest {

// The connection manager as the match sees it: what was sent while connected, the map in force,
// the teardowns, the reconnects and the notices.
struct FakeNetwork {
    bool connected = true;
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    net::ListenerMap map;
    int maps = 0;  // maps installed
    int teardowns = 0;
    int reconnects = 0;
    int notices = 0;
    std::vector<std::optional<std::string>> rids;

    match::MatchNetwork port() {
        match::MatchNetwork n;
        n.isConnected = [this] { return connected; };
        n.notify = [this](const std::string& route, const nlohmann::json& body) {
            if (connected) sent.emplace_back(route, body);
        };
        n.setCallbacks = [this](net::ListenerMap m) {
            map = std::move(m);
            ++maps;
        };
        n.setRID = [this](const std::optional<std::string>& rid) { rids.push_back(rid); };
        n.teardown = [this] { tearDown(); };
        // As the manager's own reconnect map: the entry reply goes to onJoin, a refusal to onRefused.
        n.reconnect = [this](match::MatchNetwork::OnJoin onJoin, std::function<void()> onRefused) {
            ++reconnects;
            map.clear();
            map[net::pomelo_client_class::ON_JOIN_LOBBY] = [onJoin, onRefused](const nlohmann::json& reply) {
                if (reply.contains("error")) onRefused();
                else onJoin(reply);
            };
            ++maps;
        };
        n.showDisconnection = [this] {
            tearDown();
            ++notices;
        };
        return n;
    }
    void tearDown() {
        ++teardowns;
        map.clear();
        connected = false;
    }
    // An event of the link through the map in force; false when the map has no entry for it.
    bool raise(const char* code, const nlohmann::json& data = nullptr) {
        auto it = map.find(code);
        if (it == map.end() || !it->second) return false;
        auto fn = it->second;
        fn(data);
        return true;
    }
    bool push(const nlohmann::json& record) { return raise(net::pomelo_client_class::ON_MESSAGE, record); }
    // Connected and entered: the entry reply through the map.
    bool enter(const nlohmann::json& reply = {{"uid", "me"}}) {
        connected = true;
        return raise(net::pomelo_client_class::ON_JOIN_LOBBY, reply);
    }
    std::vector<nlohmann::json> sentTo(const std::string& route) const {
        std::vector<nlohmann::json> out;
        for (const auto& [r, body] : sent)
            if (r == route) out.push_back(body);
        return out;
    }
    std::vector<std::string> routes() const {
        std::vector<std::string> out;
        for (const auto& [r, body] : sent) out.push_back(r);
        return out;
    }
};

// The scene manager: the current scene and the changes asked for.
struct FakeScenes {
    std::string current = frame::keys::GAME_SCENE;
    struct Change {
        std::string name, effect;
        nlohmann::json params;
    };
    std::vector<Change> changes;
    frame::ScenePort port() {
        frame::ScenePort p;
        p.currentSceneName = [this] { return current; };
        p.gotoScene = [this](const std::string& name, const std::string& effect, const nlohmann::json& params) {
            changes.push_back({name, effect, params});
            current = name;
        };
        return p;
    }
};

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-match-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The animation a figure plays on a track; empty when none.
inline std::string playing(const match::SkeletonFigure& f, int track = 0) {
    auto* e = f ? f.state->getCurrent(track) : nullptr;
    return e && e->animation ? e->animation->name() : "";
}

// 2000 x 1000: walls ("side") at both ends, a floor ("ground") along the bottom, a platform in the
// middle at y 600 and a ramp ("slope") on the floor at the right.
inline nlohmann::json arenaJson() {
    using nlohmann::json;
    auto rect = [](int id, const char* name, const char* type, double x, double y, double w, double h) {
        return json{{"id", id},
                    {"name", name},
                    {"x", x},
                    {"y", y},
                    {"width", w},
                    {"height", h},
                    {"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", type}}})}};
    };
    json ramp = {{"id", 5},
                 {"name", "ramp"},
                 {"x", 1500},
                 {"y", 900},
                 {"polygon", json::array({{{"x", 0}, {"y", 0}}, {{"x", 300}, {"y", 0}}, {{"x", 300}, {"y", -200}}})},
                 {"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", "slope"}}})}};
    return {
        {"type", "map"},
        {"orientation", "orthogonal"},
        {"width", 50},
        {"height", 25},
        {"tilewidth", 40},
        {"tileheight", 40},
        {"infinite", false},
        {"layers",
         json::array({{{"type", "objectgroup"},
                       {"name", "Collision"},
                       {"properties", json::array({{{"name", "bodyType"}, {"type", "string"}, {"value", "static"}}})},
                       {"objects", json::array({rect(1, "wallLeft", "side", 0, 0, 40, 1000),
                                                rect(2, "wallRight", "side", 1960, 0, 40, 1000),
                                                rect(3, "floor", "ground", 0, 900, 2000, 100),
                                                rect(4, "platform", "platform", 800, 600, 400, 20), ramp})}},
                      {{"type", "objectgroup"}, {"name", "PlayerLayer"}, {"objects", json::array()}}})}};
}

struct MatchFixture : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    TempDir dir;
    engine::storage::Preference pref{dir.path};
    frame::SetGetState state{rt.timers(), pref};
    frame::SetGetClass store{state};
    engine::audio::FakeAudio fake{16};
    frame::AudioManager audio{rt, fake, "A"};
    frame::textureManager textures;
    frame::SkeletonAnimation skeletons{std::filesystem::path(KR_ASSET_DIR), &rt.dispatcher()};
    frame::progress_bar bars{rt.transitions(), 1920, 1080};
    std::shared_ptr<engine::physics::World> world;
    std::unique_ptr<engine::tilemap::TileMap> map;
    FakeNetwork net;
    FakeScenes scenes;
    std::shared_ptr<match::PlayerClassState> classState;
    std::unique_ptr<match::PlayerClass> players;
    std::size_t soundMark = 0;

    MatchFixture() {
        rt.random().seed(7);
        world =
            std::make_shared<engine::physics::World>(rt.dispatcher(), engine::physics::WorldOptions::forSpeed(10000));
        world->setPositionIterations(16);
        world->attach(rt);
        engine::tilemap::LoadOptions o;
        o.world = world.get();
        o.requiredLayers = {"PlayerLayer"};
        std::string error;
        map = engine::tilemap::TileMap::fromJson(arenaJson(), KR_ASSET_DIR, o, &error);
        EXPECT_TRUE(map) << error;
        match::PlayerClassServices s;
        s.runtime = &rt;
        s.store = &state;
        s.textures = &textures;
        s.skeletons = &skeletons;
        s.bars = &bars;
        s.audio = &audio;
        s.world = world;
        s.network = net.port();
        s.scenes = scenes.port();
        classState = std::make_shared<match::PlayerClassState>(std::move(s));
        players = std::make_unique<match::PlayerClass>(match::PlayerClass(classState).new_());
        store.setLocalID("me");
        soundMark = fake.calls().size();
    }

    std::shared_ptr<engine::display::Group> layer() const { return map ? map->layer("PlayerLayer") : nullptr; }

    // A player of the room: skin by fighter code, colour letter, spawn point; its fighter built
    // and placed as the match scene does.
    std::shared_ptr<match::Fighter> addPlayer(const std::string& id, const std::string& code, double x, double y,
                                              const std::string& colour = "r") {
        store.setSkinList(false, frame::SkinRecord{code, colour, x, y}, id);
        store.setPlayerNames(id, "name-" + id);
        auto f = players->createPlayer(*map, *store.getPlayerSkin(id), id);
        if (f) players->setUpFighter(f, id, x, y, "name-" + id);
        return f;
    }

    void setInfo(const std::string& id, double ts, double x, double y, const std::string& f = "-", double health = 100,
                 std::optional<std::string> js = std::nullopt) {
        frame::PlayerInfo info;
        info.id = id;
        info.ts = ts;
        info.x = x;
        info.y = y;
        info.f = f;
        info.JS = js;
        info.health = health;
        info.death = 0;
        info.kill = 0;
        store.setPlayerInfoTable(info, id);
    }

    // The server's clock, as the fighters read it: the wall clock plus the offset.
    double serverNow() const { return clock.wallMs() + store.getServerClockOffSet().value_or(0); }

    void frames(int n = 1) { rt.runFrames(n); }

    // Sounds played since the last call, as "key@volume"; their channels are freed afterwards.
    std::vector<std::string> sounds() {
        std::map<std::string, std::string> byFile;
        for (const auto& [key, file] : frame::AudioManager::SOUND_FILES) byFile["A/" + file] = key;
        std::vector<std::string> out;
        std::map<int, std::string> volume;
        const auto& calls = fake.calls();
        for (std::size_t i = soundMark; i < calls.size(); ++i) {
            std::istringstream in(calls[i]);
            std::string verb, file;
            int channel = 0;
            in >> verb >> channel;
            if (verb == "volume") in >> volume[channel];
            if (verb == "playSound") {
                in >> file;
                out.push_back(byFile[file] + "@" + volume[channel]);
            }
        }
        for (int ch = frame::AudioManager::FIRST_SOUND_CHANNEL; ch <= 16; ++ch)
            if (fake.isActive(ch)) fake.finish(ch);
        soundMark = fake.calls().size();
        return out;
    }

    // A decoded shot refers to its shooter's id in the caller's tables: here the fixture's own list.
    match::ShotData shot(const std::string& pid, const std::string& number, double a, double x, double y) {
        std::ostringstream ax, px, py;
        ax << a;
        px << x;
        py << y;
        return match::ShotData{pid + number, *shooterIds.insert(pid).first, ax.str(), "0", px.str(), py.str()};
    }
    std::set<std::string> shooterIds;
};

}  // namespace matchtest
