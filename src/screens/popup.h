#pragma once
// The one shared pop-up: the quit question, the rating and social-page offers, and the one-button
// notices of the connection manager. It lives on the overlay layer, above every scene, until it
// is closed; showing one first removes the one on screen.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/object.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "frame/app_ports.h"
#include "frame/texture_manager.h"

namespace engine::storage {
class Preference;
}

namespace screens {

using frame::PopupParams;

// What the pop-up needs of the rest of the game.
struct PopupServices {
    engine::Runtime* runtime = nullptr;
    engine::input::Input* input = nullptr;
    engine::display::Stage* stage = nullptr;
    std::function<std::shared_ptr<engine::display::Group>()> layer;  // the overlay
    frame::textureManager* textures = nullptr;
    engine::storage::Preference* preferences = nullptr;
    std::function<bool()> isIOS;
    std::function<void(bool)> canReload;  // the system-event handler's reload-on-resume switch
    std::function<void(const std::string&)> openUrl;
    std::function<void()> exitApp;
    std::string socialPageUrl;
    std::string storeUrl;  // the store page of this platform
};

class Popup : public frame::PopupPort {
public:
    static constexpr double kReloadOffMs = 10000;

    explicit Popup(PopupServices services);
    ~Popup() override;
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    // flag: true for the quit, facebook and rateUs kinds; false for a notice.
    void show(const PopupParams& params, bool flag = false) override;
    bool isShowing() const override;
    void destroy() override;

    // The group on screen (for tests), or nullptr.
    std::shared_ptr<engine::display::Group> group() const { return group_; }

private:
    void showFlagged(const PopupParams& params, const std::shared_ptr<frame::Texture>& atlas);
    void showNotice(const PopupParams& params, const std::shared_ptr<frame::Texture>& atlas);
    std::shared_ptr<engine::display::Object> button(const std::shared_ptr<frame::Texture>& atlas, const std::string& up,
                                                    const std::string& down, double x, double y, double scale,
                                                    std::function<void()> onRelease, const std::string& name);
    void text(const std::string& s, double size, double x, double y, const std::string& name,
              engine::display::Color color = {1, 1, 1, 1});
    void reloadOffForAWhile();
    void savePreference(const char* key);

    PopupServices s_;
    std::shared_ptr<engine::display::Group> group_;
    engine::Liveness life_;
};

}  // namespace screens
