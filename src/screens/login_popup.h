#pragma once
// The main menu's sign-in pop-up as drawn: the frame, the message line and the four pages (provider
// choice, user name, profile exists, replace progress), all hidden. The main menu's scene wires
// the handlers (login_pages.h). Objects carry names "mainmenu.login.<field>" for tests.

#include <memory>
#include <string>

#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/widget/image_button.h"
#include "frame/texture_manager.h"

namespace screens {

struct LoginPopupHandlers {
    engine::widget::ButtonHandler google, social, done, loadOld, loadNew, ok, cancel;
};

struct LoginPopupLook {
    engine::input::Input* input = nullptr;
    const engine::display::Stage* stage = nullptr;
    frame::textureManager* textures = nullptr;
    std::shared_ptr<frame::Texture> atlas;  // "login"
    std::string font;
    bool isIOS = false;
};

struct LoginPopup {
    using Group = std::shared_ptr<engine::display::Group>;
    using Text = std::shared_ptr<engine::display::Text>;
    using Button = std::shared_ptr<engine::widget::ImageButton>;

    std::shared_ptr<engine::display::Image> frame;
    Text validationText;
    // The four pages.
    Group loginPopup, usernamePopup, profileExistPopup, replaceProgressPopup;
    Button social, google;  // no Google button on iOS
    Button done;
    Text profileLevel;  // the account's level in the gap of "PROGRESSED  UPTO ... IN  YOUR"
    Button loadOld, loadNew;
    Text replaceAccountLevel, replaceCurrentLevel;
    Button ok, cancel;
};

// Texts and sizes of the pop-up.
struct LoginPopupTexts {
    static constexpr const char* kChooseUsername = "  CHOOSE  YOUR  USERNAME  ";
    static constexpr const char* kLevelSlot = "  LVL ";
    static constexpr const char* kReplaceLevelSlot = " LVL ";
    static constexpr double kValidationSize = 37;
    static constexpr double kValidationBelow = 300;
    static constexpr double kProviderOffset = 80;
};

// Builds the pop-up into group, centred in the visible area, everything hidden. The frame is drawn
// at the atlas frame's size, or larger when a page's lines need it.
LoginPopup createLoginPopup(const LoginPopupHandlers& handlers, engine::display::Group& group,
                            const LoginPopupLook& look);

}  // namespace screens
