// The in-match receiver on any sequence of pushes: two fighters on a small arena, the real codec
// and store, the in-match map installed and the loop running. Input: one push per line, each a
// JSON record as the connection manager hands it over; a line "+N" lets N ms pass (probes, the
// hand-over, timers of the fighters), "J" enters the connection again, "D" loses it. Nothing may
// crash, hang or read out of bounds, and the store must stay consistent.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/json_guard.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/storage/preferences.h"
#include "engine/tilemap/tilemap.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/network_function_class.h"
#include "match/player_class.h"

namespace {

using nlohmann::json;

// Filled once by LLVMFuzzerInitialize and read when each input opens its preferences.
std::filesystem::path& scratch() {
    static std::filesystem::path dir;
    return dir;
}

// The map is 50 by 25 tiles of 40, so 2000 by 1000. The ground's top edge is at y 900 and the only
// wall stands at the right edge, from x 1960.
json arena() {
    // The kind of a rectangle goes into its custom properties, not into a field of the object
    // itself.
    auto rect = [](int id, const char* type, double x, double y, double w, double h) {
        return json{
            {"id", id},    {"x", x},
            {"y", y},      {"width", w},
            {"height", h}, {"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", type}}})}};
    };
    return {{"type", "map"},
            {"orientation", "orthogonal"},
            {"width", 50},
            {"height", 25},
            {"tilewidth", 40},
            {"tileheight", 40},
            {"infinite", false},
            {"layers", json::array({{{"type", "objectgroup"},
                                     {"name", "Collision"},
                                     {"objects", json::array({rect(1, "ground", 0, 900, 2000, 100),
                                                              rect(2, "side", 1960, 0, 40, 1000)})}},
                                    {{"type", "objectgroup"}, {"name", "PlayerLayer"}, {"objects", json::array()}}})}};
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kr-fuzz-receiver-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path
    // afterwards.
    if (mkdtemp(tmpl.data())) scratch() = tmpl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Assets stay loaded across inputs. The skeletons use the dispatcher of a runtime that lives
    // as long as they do, because rt below ends with each input.
    static frame::textureManager textures;
    static engine::ManualClock assetClock;
    static engine::Runtime assetRuntime{assetClock};
    static frame::SkeletonAnimation skeletons{std::filesystem::path(KR_ASSET_DIR), &assetRuntime.dispatcher()};

    // Everything from here on is rebuilt for each input. Later objects refer to earlier ones and
    // are destroyed in reverse, so keep this order.
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    engine::storage::Preference pref{scratch()};
    frame::SetGetState state{rt.timers(), pref};
    frame::SetGetClass store{state};
    auto world = std::make_shared<engine::physics::World>(rt.dispatcher(), engine::physics::WorldOptions{});
    world->attach(rt);
    engine::tilemap::LoadOptions lo;
    lo.world = world.get();
    auto map = engine::tilemap::TileMap::fromJson(arena(), KR_ASSET_DIR, lo, nullptr);
    if (!map) return 0;

    match::PlayerClassServices ps;
    ps.runtime = &rt;
    ps.store = &state;
    ps.textures = &textures;
    ps.skeletons = &skeletons;
    ps.world = world;
    ps.network.isConnected = [] { return true; };
    ps.scenes.currentSceneName = [] { return std::string("scripts.ui.scenes.GameScene"); };
    match::PlayerClass players(std::make_shared<match::PlayerClassState>(std::move(ps)));
    players = players.new_();

    store.setLocalID("me");
    const char* ids[] = {"me", "bot"};
    const char* codes[] = {"r1", "h1"};
    // The first pass sets up "me" with r1 at x 300, the second "bot" with h1 at x 900. The skin
    // must be stored before createPlayer, which is given the dereferenced result of getPlayerSkin.
    for (int i = 0; i < 2; ++i) {
        store.setSkinList(false, frame::SkinRecord{codes[i], i ? "b" : "g", 300.0 + 600 * i, 785.0}, ids[i]);
        store.setIndexs(ids[i], std::string(1, char('A' + i)), i);
        store.setBulletList(frame::BulletParams{800, 1500}, ids[i]);
        if (auto f = players.createPlayer(*map, *store.getPlayerSkin(ids[i]), ids[i]))
            players.setUpFighter(f, ids[i], 300.0 + 600 * i, 785, ids[i]);
    }
    store.setServerClockOffSet(0);
    store.setRoundTripTime(60);
    store.setMsgStore(true);

    // Declared before the receiver because setCallbacks holds a reference to it. It is replaced
    // whenever a new map is installed, and raise looks codes up in the current one.
    net::ListenerMap inForce;
    match::NetworkFunctionServices ns;
    ns.runtime = &rt;
    ns.store = &state;
    ns.preferences = &pref;
    ns.network.isConnected = [] { return true; };
    ns.network.setCallbacks = [&inForce](net::ListenerMap m) { inForce = std::move(m); };
    ns.scenes.currentSceneName = [] { return std::string("scripts.ui.scenes.GameScene"); };
    ns.scenes.gotoScene = [](const std::string&, const std::string&, const json&) {};
    auto nstate = std::make_shared<match::NetworkFunctionState>(std::move(ns), players);
    match::NetworkFunctionClass receiver = match::NetworkFunctionClass(nstate).new_();
    // Until this runs inForce is empty and raise would drop every push.
    receiver.setCallback();
    players.startRuntime("me");

    auto raise = [&inForce](const char* code, const json& body) {
        auto it = inForce.find(code);
        if (it == inForce.end()) return;
        // Copied because the handler may install another map while running, which would destroy
        // the function stored in this one.
        auto fn = it->second;
        fn(body);
    };

    // Coarse frames keep long silences cheap; timers still fire in order.
    auto pass = [&clock, &rt](double ms) {
        // Moves the clock in steps of at most 100 with a frame after each: 250 ms becomes 100, 100
        // and 50. Zero or less does nothing.
        for (; ms > 0; ms -= 100) {
            clock.advance(std::min(100.0, ms));
            rt.stepFrame();
        }
    };

    std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    double budgetMs = 40000;  // enough for a reconnect's give-up, little enough to keep runs quick
    // Empty and unparsable lines count towards the 200 as well, which bounds the work for one
    // input.
    while (!text.empty() && lines++ < 200) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves the text empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) continue;
        if (line[0] == '+') {
            // The copy gives strtod the terminator that a string_view lacks. The budget is shared
            // by all waits: "+50000" passes 40000 ms and later waits pass nothing. Text that is no
            // number gives 0, and negative values are ignored, while "+inf" uses up what is left.
            const double ms = std::min(budgetMs, std::strtod(std::string(line.substr(1)).c_str(), nullptr));
            if (ms > 0) {
                pass(ms);
                budgetMs -= ms;
            }
            continue;
        }
        // No JSON text starts with 'J', 'D' or '+', so these commands cannot be mistaken for a
        // record.
        if (line == "J") {
            raise(net::pomelo_client_class::ON_JOIN_LOBBY, json::object());
            continue;
        }
        if (line == "D") {
            // The disconnect handler gets a null body, whereas a re-entry gets an empty object.
            raise(net::pomelo_client_class::ON_DISCONNECT, nullptr);
            continue;
        }
        auto body = engine::parseJson(line);
        if (!body.ok()) continue;
        raise(net::pomelo_client_class::ON_MESSAGE, body.value);
        // One frame after each push lets its effects play out before the next line is read.
        rt.runFrames(1);
    }
    // Not taken from the budget, so this wait happens even when the input has spent it all.
    pass(2100);  // the hand-over

    // Pushes may name any id, yet only the two fighters created above may appear in the player
    // table, and each bullet must be filed under its own id.
    for (const auto& [id, info] : store.getPlayerInfoTable()) check(id == "me" || id == "bot");
    for (const auto& [bid, rec] : store.getBulletInfoTable()) check(bid == rec.id);
    // Stopped and cleared while the world, runtime and store still exist, since the players hold
    // pointers to them.
    players.stopRuntime();
    players.clear();
    return 0;
}
