#pragma once
// The start-up screen: the first screen of every run and the one a lost connection or a reload
// comes back to. It clears the room and match tables, reveals the logo over a status line, reads
// the remote status file, probes the internet, has the connection manager connect with its default
// reconnecting listeners, waits for the entry reply's details and hands them to the main menu.
//
// The screen is rebuilt on every visit; once hidden it is removed, and every delayed step (checks,
// retries, the poll, the notices) first asks whether the screen is still up.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/net/http_client.h"
#include "engine/scene/scene_manager.h"
#include "frame/set_get_class.h"
#include "frame/texture_manager.h"

namespace engine::storage {
class Preference;
}

namespace screens {

// What the screen asks of the connection manager.
struct StartupNetwork {
    using OnJoin = std::function<void(const nlohmann::json&)>;
    using OnStatus = std::function<void(const std::optional<std::string>&)>;
    // The TCP reachability probe; the answer comes later.
    std::function<void(std::function<void(bool reachable)>)> probe;
    std::function<void(bool connectNow, OnJoin, std::function<void()> onErrOrDisc, OnStatus)> defaultCallbacks;
    std::function<void()> disconnect;
    std::function<void()> showMaintenance;
    std::function<void()> showAppUpdateAvailable;
};

struct LoadingSceneServices {
    using FetchFile =
        std::function<void(const std::string& path, std::function<void(const engine::net::HttpResponse&)>)>;
    engine::Runtime* runtime = nullptr;
    engine::display::Stage* stage = nullptr;
    frame::textureManager* textures = nullptr;
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;
    std::function<bool()> isIOS;
    int versionCode = 1010;  // the client's own build code
    // An HTTP(S) GET of a file below the file store's bucket ("aa/first.txt").
    FetchFile fetchFile;
    StartupNetwork network;
};

class LoadingScene : public engine::scene::Scene {
public:
    static constexpr double kRevealMs = 4500;
    static constexpr double kMaskStartY = -464;
    static constexpr double kMaskRevealedY = -150;
    static constexpr double kMaskRestY = -23.5;
    static constexpr double kPollMs = 1000;
    static constexpr double kConnectCheckMs = 10000;
    static constexpr double kMaintenanceDelayMs = 2000;
    static constexpr double kNoInternetRecheckMs = 2000;
    static constexpr double kNoInternetRetryMs = 1000;
    static constexpr double kAfterErrorRecheckMs = 1000;
    static constexpr double kHandOverFadeMs = 400;

    explicit LoadingScene(LoadingSceneServices services);
    ~LoadingScene() override;

    void create(const engine::scene::Params& params) override;
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override;
    void hide(engine::scene::ScenePhase phase) override;

    // Sets the status line while it exists.
    void setText(const std::string& text);

    // For tests.
    bool isUp() const;
    bool waiting() const { return waiting_; }
    const std::optional<nlohmann::json>& details() const { return details_; }

private:
    void buildView();
    void readStatusFile();
    void load();
    void connect();
    void pollTick();
    void onJoin(const nlohmann::json& reply);
    void onErrOrDisc();
    void onStatus(const std::optional<std::string>& text);
    // Runs fn after ms, only while the screen is still up.
    void later(double ms, std::function<void()> fn);

    LoadingSceneServices s_;
    std::shared_ptr<frame::Texture> atlas_;
    std::shared_ptr<engine::display::Image> logoColour_;
    std::shared_ptr<engine::display::Text> status_;
    std::optional<nlohmann::json> details_;
    bool waiting_ = true;
    bool up_ = false;  // from create to hide: the screen's operations are in place
    engine::TimerId pollTimer_ = 0;
};

}  // namespace screens
