#include "settings_table.h"

namespace app {
namespace {

using T = engine::SettingType;
constexpr engine::SettingSpec kGameSettings[] = {
    {"server.host", T::Text, "127.0.0.1", "the game server's connector host"},
    {"server.port", T::WholeNumber, "700", "the game server's connector port"},
    {"server.secure", T::Switch, "false", "wss instead of ws (the certificate and host name are always verified)"},
    {"server.reconnectNoticeMs", T::WholeNumber, "20000",
     "after a lost connection, how long the game reconnects by itself before it shows the disconnection notice"},
    {"lobby.startTimeoutMs", T::WholeNumber, "15000",
     "how long the match start may wait for the local player's start data or a ping answer before the lobby gives "
     "up with the disconnection notice"},
    {"links.store_ios", T::Text, "https://store.example/ios/vexil-krandors", "the store page on iOS"},
    {"links.store_android", T::Text, "https://store.example/android/vexil-krandors", "the store page elsewhere"},
    {"links.social_page", T::Text, "https://social.example/vexil-krandors", "the game's social page"},
    {"native.launch_browser", T::Switch, "",
     "hand opened addresses to xdg-open, never through a shell (default: on in a window, off headless); they are "
     "always logged and written to opened-urls.log"},
    {"levelup.replyTimeoutMs", T::WholeNumber, "15000",
     "how long the level-up screen waits for the server to take the point before the disconnection notice"},
    {"mainmenu.boostReplyTimeoutMs", T::WholeNumber, "15000",
     "how long a Boost press waits for the server's answer before the button is given back"},
    {"mainmenu.purchaseReplyTimeoutMs", T::WholeNumber, "15000",
     "how long a fighter purchase waits for the server's answer before the button is given back"},
    {"signin.social.appId", T::Text, "stand-in-social-app",
     "the social network's application id; the sign-in needs one to log in"},
    {"signin.google.serverClientId", T::Text, "stand-in-web-client",
     "the game server's OAuth web client id, for which game services hand out the one-time server auth code"},
    {"signin.requestTimeoutMs", T::WholeNumber, "15000",
     "how long a sign-in page waits for the provider's or the game server's answer before it closes with a notice "
     "(after an unanswered sign-in request the connection is entered again with the stored ids)"},
    {"analytics.flurry_key", T::Text, "", "the second analytics service's key; never logged or written"},
    {"platform.name", T::Text, "linux", "the platform name the game reports (ios makes it act as on iOS)"},
    {"screenshots.on_scene_change", T::Switch, "false", "write a PNG of each new screen into DATA_DIR/screenshots/"},
    {"assets.dir", T::Text, KR_ASSET_DIR, "where the generated assets are read from"},
    {"random.seed", T::WholeNumber, "", "seed of the one random source (default: random)"},
    {"match.maxBulletSpeed", T::Number, "10000",
     "the fastest bullet, in map units per second, that the physics world must carry at full speed"},
    {"match.silenceReconnectMs", T::WholeNumber, "5000",
     "in a match, how long without a message from the server before the game reconnects"},
    {"match.reconnectGiveUpMs", T::WholeNumber, "30000",
     "how long an in-match reconnect may take before the match is left with the disconnection notice"},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count updated.
std::span<const engine::SettingSpec> gameSettings() { return kGameSettings; }

const engine::ProgramNames& programNames() {
    // Built once, on the first call; main keeps a c_str() pointer into it, which a returned
    // temporary would leave dangling.
    static const engine::ProgramNames names{.command = "krandors", .folder = "krandors", .envPrefix = "KRANDORS_"};
    return names;
}

}  // namespace app
