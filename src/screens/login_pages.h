#pragma once
// The main menu's sign-in pages: the choice of provider, the user name of a new account, and for an
// account with progress the choice between loading it and replacing it with the guest's progress
// (guarded by typing "CONFIRM"). The pages belong to the main menu's scene, which hosts them: its
// dimmer, spinner, signed-in look and the rest come in through LoginPagesHost.
//
// Every control has its own busy flag and acts once until its answer comes. Each wait for an
// answer (the provider sign-in, the name check, the sign-in request) has a time-out after which
// the pop-up closes with a notice; every flag is cleared on every way the pop-up closes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/widget/text_field.h"
#include "frame/set_get_class.h"
#include "net/auth_handler.h"
#include "screens/login_popup.h"

namespace engine::storage {
class Preference;
}

namespace screens {

// What the pages ask of the connection manager and the sign-in.
struct LoginNetwork {
    using Reply = std::function<void(const nlohmann::json&)>;
    std::function<bool()> isConnected;
    std::function<void(net::ListenerMap)> setCallbacks;
    std::function<void()> setEmptyCallbacks;
    std::function<void(const std::string& name, Reply)> isUsernameExists;
    std::function<void(const std::optional<std::string>&)> setUID, setSID;
    std::function<void()> replace;  // "replaceData"
    std::function<void()> showDisconnection;

    std::function<void(net::AuthHandler::OnDone, net::AuthHandler::OnFail)> facebook, google;
    std::function<void(bool replace, net::AuthHandler::OnReply)> continueLogin;
    std::function<void(const std::string& username, net::AuthHandler::OnReply)> continueSignup;
    std::function<void()> cancelSignIn;  // what the sign-in still waits for goes quiet
};

// What the pages use of the main menu that hosts them.
struct LoginPagesHost {
    std::function<void()> showSpinner;  // at its default place
    std::function<void()> onLeave;
    std::function<void()> onLobbyDisconnect;
    std::function<void()> setAttributes;
    std::function<void()> signedInLook;
    std::function<void()> showBoostOffer;
    // After an older profile was loaded: the carousel's lock lists from the store, the lock images
    // and glows of the fighters now unlocked, and the centred fighter shown again.
    std::function<void()> refreshCarousel;
    std::function<void()> openLevelUp;
    std::function<void()> playClick;  // MAIN_CLICK at volume 0.8
};

struct LoginPagesServices {
    engine::Runtime* runtime = nullptr;
    engine::input::Input* input = nullptr;
    const engine::display::Stage* stage = nullptr;
    frame::textureManager* textures = nullptr;
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;
    LoginNetwork network;
    std::function<void(bool)> canReload;  // reload-on-resume
    net::ShowAlert showAlert;
    bool isIOS = false;
    std::string font;
    double requestTimeoutMs = 15000;  // setting signin.requestTimeoutMs
};

// Whitespace at both ends removed.
std::string removeSpaces_StartEnd(const std::string& text);
// The user-name rule: the name as typed (trimmed, letters, digits, ".", "_" and "-" kept), or
// nothing when it holds a space or other punctuation, or is not 4 to 16 characters long.
std::optional<std::string> checkUsername(const std::string& typed);
// The confirmation: the text in upper case is "CONFIRM".
bool isConfirmation(const std::string& typed);
// "  Lvl N " for an experience.
std::string accountLevelText(double exp);

class LoginPages {
public:
    static constexpr const char* kRuleText =
        "\n                      Please check your username.\n      Username should be of length 4 to 16 "
        "characters.\n  Only a-z, 0-9 and special characters  . - _  are allowed.\n    No other special characters "
        "or spaces are allowed.";
    static constexpr const char* kUsernameExists = "Username already exists! Please try a different name.";
    static constexpr const char* kCheckConfirm = "Please check the spelling of 'confirm'.";
    static constexpr const char* kGoogleFailTitle = "Warning";
    static constexpr const char* kGoogleFailText = "Something bad happened! Please try again later";
    static constexpr double kFieldWidth = 548, kFieldHeight = 94;

    struct Flags {
        bool social = false, google = false, done = false, loadOld = false, loadNew = false, ok = false, cancel = false;
        bool any() const { return social || google || done || loadOld || loadNew || ok || cancel; }
    };

    LoginPages(LoginPagesServices services, LoginPagesHost host);
    ~LoginPages();
    LoginPages(const LoginPages&) = delete;
    LoginPages& operator=(const LoginPages&) = delete;

    // Builds the pop-up into the menu's group, above the dimmer; the frame swallows touches.
    void create(engine::display::Group& group, std::shared_ptr<frame::Texture> atlas,
                std::shared_ptr<engine::display::Rect> dimmer);
    // Login released while connected: the provider page opens over the dimmer.
    void open();
    // The menu's view is going: nothing of the pages acts any more.
    void clear();

    const LoginPopup& popup() const { return popup_; }
    const Flags& flags() const { return flags_; }
    const std::shared_ptr<engine::widget::TextField>& usernameField() const { return field_; }
    bool waiting() const { return timeoutTimer_ != 0; }

private:
    enum class Page { Login, Username, ProfileExists, Replace };

    void onSocialEvent(const engine::widget::ButtonEvent& e);
    void onGoogleEvent(const engine::widget::ButtonEvent& e);
    void socialRelease();
    void startProviderSignIn(bool social);
    void providerDone(bool social, const net::AccountLookup& reply);
    void providerFailed(bool social, const nlohmann::json& error);
    void onDoneEvent(const engine::widget::ButtonEvent& e);
    void signUp(const std::string& name);
    void onLoadOldEvent(const engine::widget::ButtonEvent& e);
    void onLoadNewEvent(const engine::widget::ButtonEvent& e);
    void onOkEvent(const engine::widget::ButtonEvent& e);
    void onCancelEvent(const engine::widget::ButtonEvent& e);

    bool connected() const;
    // The disconnection notice, after the menu has let go of its view.
    void disconnected();
    std::shared_ptr<engine::display::Group> page(Page p) const;
    void show(Page p);
    // Hides the dimmer (and its listener), the message, the frame and the page.
    void close(std::optional<Page> p);
    void setDimmerListener(bool closes);
    void removeDimmerListener();
    void setValidation(const std::string& text);
    void makeUsernameField();
    void removeUsernameField();
    void emptyField();
    std::string fieldText() const;
    void storeIds(const net::AuthReply& reply);
    void clearFlags() { flags_ = Flags{}; }

    // The wait for one answer: callbacks made for it go quiet when it ends or times out.
    void startWait();
    void endWait();
    void onTimeout();
    template <class Fn>
    auto forThisWait(Fn fn) {
        return wait_.guard(std::move(fn));
    }

    LoginPagesServices s_;
    LoginPagesHost host_;
    LoginPopup popup_;
    engine::display::Group* group_ = nullptr;
    std::weak_ptr<engine::display::Group> groupAlive_;
    std::shared_ptr<engine::display::Rect> dimmer_;
    engine::ListenerId dimmerListener_ = 0;
    std::shared_ptr<engine::widget::TextField> field_;
    Flags flags_;
    engine::TimerId timeoutTimer_ = 0;
    engine::Liveness wait_;
    engine::Liveness life_;
};

}  // namespace screens
