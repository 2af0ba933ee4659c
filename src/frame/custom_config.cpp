/*
 * Holds the fixed lists of libraries, classes and scenes, and runs the start-up sequence over them
 * once. The lists say what to load and in which order, while the loaders bound by the caller do
 * the loading. A failed library or class is logged and skipped, so start-up goes on with a gap in
 * the registry. Users of the registries must therefore expect a missing entry.
 */
#include "frame/custom_config.h"

#include <exception>
#include <stdexcept>

#include "frame/module_keys.h"

namespace frame {

// The file part appears only in log lines here; the loader is found by key.
const std::vector<LibName>& libNames() {
    // The queue and the frame-rate meter have no user in the game and are not built.
    static const std::vector<LibName> names = {
        {keys::AUDIO_MANAGER, "AudioManager"},
        {keys::TEXTURE_MANAGER, "textureManager"},
        {keys::PROGRESS_BAR, "progress_bar"},
        {keys::SKELETON_ANIMATION, "skeleton_animation"},
        {keys::TILE_MAP, "tile_map"},
        {keys::PREFERENCE, "preference"},
        {keys::PEX_IMPORT, "Pex"},
    };
    return names;
}

// The order matters, because loadClasses publishes each class before it runs the next loader. The
// loader for POMELO_NETWORKER, for example, can already read POMELO_CLIENT_CLASS, but not the
// other way round.
const std::vector<ModuleSpec>& classList() {
    static const std::vector<ModuleSpec> list = {
        {keys::SETGET_CLASS, "scripts.setget.SetGetClass"},
        {keys::ENCODE_DECODE, "scripts.encode_decode.EncodeDecode"},
        {keys::STICKMAN_INFO, "scripts.animation.Stickman"},
        {keys::ANIMATION_CLASS, "scripts.animation.AnimationClass"},
        {keys::PARTICLE_MANAGER, "scripts.animation.ParticleManager"},
        {keys::COLLISION_CLASS, "scripts.actions.CollisionHandlerClass"},
        {keys::PLAYER_CLASS, "scripts.actions.PlayerClass"},
        {keys::POMELO_CLIENT_CLASS, "scripts.network.pomelo_client_class"},
        {keys::POMELO_CALLBACK_HELPER, "scripts.network.PhotonCallbackHelper"},
        {keys::POMELO_NETWORKER, "scripts.network.PomeloNetworker"},
        {keys::NETWORK_CLASS, "scripts.network.NetworkFunctionClass"},
        {keys::FACEBOOK_MANAGER, "scripts.authentication.facebookManager"},
        {keys::GOOGLE_MANAGER, "scripts.authentication.GoogleManager"},
        {keys::FACEBOOK_HANDLER, "scripts.authentication.FacebookHandler"},
        {keys::GOOGLE_HANDLER, "scripts.authentication.GoogleHandler"},
        {keys::AUTH_HANDLER, "scripts.authentication.AuthHandler"},
        {keys::LOBBY_CONNECT, "scripts.network.LobbyConnetor"},
        {keys::SYSTEM_EVENT_HANDLER, "scripts.SystemEventHandler"},
        {keys::FIREBASE_ANALYTICS, "scripts.Firebase"},
    };
    return list;
}

// The first string is the name under which init stores the path in ui; the second is the value of
// the key constant.
const std::vector<std::pair<std::string, std::string>>& uiList() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"MAINMENU_UI_CLASS", keys::MAINMENU_UI_CLASS},
        {"LEVELUP_UI_CLASS", keys::LEVELUP_UI_CLASS},
        {"GAME_ENVIRONMENT_UI_CLASS", keys::GAME_ENVIRONMENT_UI_CLASS},
        {"GAMEOVER_UI_CLASS", keys::GAMEOVER_UI_CLASS},
        {"LOADING_SCENE", keys::LOADING_SCENE},
        {"MAINMENU_SCENE", keys::MAINMENU_SCENE},
        {"LEVELUP_SCENE", keys::LEVELUP_SCENE},
        {"GAME_SCENE", keys::GAME_SCENE},
        {"LOBBY_POPUP", keys::LOBBY_POPUP},
        {"POPUP", keys::POPUP},
        {"GAMEOVER_SCENE", keys::GAMEOVER_SCENE},
    };
    return list;
}

// Fills only the path table. Libraries, classes and scenes stay empty until init, which leaves the
// caller time to bind loaders.
CustomConfig::CustomConfig(Logger& logger, std::string platformName)
    : logger_(logger), platform_(std::move(platformName)) {
    PATHS = {
        {"UTIL_PATH", "libs.others.UtilBase"},  {"LOGGER", "libs.others.Logger"},    {"POMELO_CONFIG", "PomeloConfig"},
        {"CUSTOM_MAIN", "scripts.custom_main"}, {"LIB_PATH", "libs.libs"},           {"SCRIPT_PATH", "scripts.paths"},
        {"STRINGS_PATH", "data.strings"},       {"OBJECT_PATH", "libs.others.class"}};
}

void CustomConfig::init() {
    if (initialised_) return;
    // Set before the work starts, so that a loader or the set-up calling init again returns at
    // once instead of starting a second pass. It stays set even if a later step throws.
    initialised_ = true;
    // Step 2: from here on echo prints; the channelled functions are silent in this build.
    functions_ = logger_.getLoggers({{Logger::DISABLE_ALL, true}});
    // Step 3.
    loadLibraries();
    // Step 4.
    text = {{"TEMP_NAME", "TEMP_NAME"}};
    ui.clear();
    for (auto& [key, path] : uiList()) ui[key] = path;
    // Runs after the libraries, text and scenes are in place, so class loaders can read all three.
    loadClasses();
    // Step 5.
    if (loaders_.customMain) loaders_.customMain();
}

void CustomConfig::loadLibraries() {
    Registry filled;  // no library sees another's entry while loading
    for (auto& lib : libNames()) {
        // The try sits inside the loop, so one failing library costs only its own entry.
        try {
            auto it = loaders_.libs.find(lib.key);
            // An absent key and an empty loader are turned into the same exception that a failing
            // loader would raise, so one handler logs every case.
            if (it == loaders_.libs.end() || !it->second)
                throw std::runtime_error("module '" + lib.file + "' not found");
            filled.set(lib.key, it->second());
            logger_.echo("Loaded lib : ", lib.file);
        } catch (const std::exception& e) {
            logger_.echo("WARNING : Lib could not be loaded : ", lib.file, e.what());
        }
    }
    // Until this line libs still has its old content, so a library loader that reads it sees
    // nothing from this pass.
    libs = std::move(filled);
}

void CustomConfig::loadClasses() {
    // Unlike loadLibraries, this writes straight into the public registry. When a loader fails,
    // the classes after it are still tried, and their loaders find that key empty.
    for (auto& spec : classList()) {
        try {
            auto it = loaders_.classes.find(spec.key);
            if (it == loaders_.classes.end() || !it->second)
                throw std::runtime_error("module '" + spec.path + "' not found");
            classes.set(spec.key, it->second());  // visible to the next module at once
            logger_.echo("Loaded class: ", spec.path);
        } catch (const std::exception& e) {
            // Logs the key, where the success line logs the module path.
            logger_.echo("WARNING : Class could not be loaded : ", spec.key, e.what());
        }
    }
}

}  // namespace frame
