/*
 * Runs the sign-in pop-up from the choice of provider to a stored account. A provider's answer
 * leads either to the user name page, where a free name is signed up, or to the existing-profile
 * page, where the player loads the old progress or types a confirmation to replace it. Requests
 * start with startWait(), which arms a time-out, and their answers begin with endWait(). The
 * flags_ members block repeated presses while a step is under way, and close() resets them
 * together with the shared dimmer, frame and message. Reloading is off from open() until a closing
 * path turns it on again.
 */
#include "screens/login_pages.h"

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"

namespace screens {

namespace d = engine::display;
using engine::widget::ButtonEvent;

namespace {

const char* kLog = "LoginPages";

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// True when the touch ends over the button's default image, so sliding off before letting go
// cancels the press. A missing target or image counts as no release.
bool released(const ButtonEvent& e) {
    return e.phase == d::TouchPhase::Ended && e.target && e.target->defaultImage() &&
           e.target->defaultImage()->hitsContentPoint({e.x, e.y});
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which plain
    // char can give for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string levelText(int level, const char* after) { return "  Lvl " + std::to_string(level) + after; }

}  // namespace

// For "  bob " b stops at 2 and e at 5, leaving "bob". Blank text ends with b equal to e and gives
// an empty string.
std::string removeSpaces_StartEnd(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// Gives the name to use, or nothing when it breaks the rules. An inner space or ASCII punctuation
// other than dot, hyphen and underscore refuses the name, while other unusable bytes are left out.
// Letter case is kept here; onDoneEvent() lowers it.
std::optional<std::string> checkUsername(const std::string& typed) {
    const std::string name = removeSpaces_StartEnd(typed);
    std::string kept;
    for (unsigned char c : name) {
        if (c == ' ') return std::nullopt;
        const bool allowedMark = c == '.' || c == '-' || c == '_';
        if (c < 0x80 && std::ispunct(c) && !allowedMark) return std::nullopt;
        if ((c < 0x80 && std::isalnum(c)) || allowedMark) kept.push_back(static_cast<char>(c));
    }
    // The length is measured on what was kept, not on what was typed: " Ann_7 " gives "Ann_7", 5
    // characters, and passes, while "A-1" has 3 and does not.
    if (kept.size() < 4 || kept.size() > 16) return std::nullopt;
    return kept;
}

// Case does not matter, but blanks do: "confirm" passes and "confirm " does not, as nothing is
// trimmed.
bool isConfirmation(const std::string& typed) {
    std::string upper = typed;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper == "CONFIRM";
}

// Experience that yields no level is shown as level 1.
std::string accountLevelText(double exp) { return levelText(frame::SetGetClass::levelOf(exp).value_or(1), " "); }

LoginPages::LoginPages(LoginPagesServices services, LoginPagesHost host)
    : s_(std::move(services)), host_(std::move(host)) {}

LoginPages::~LoginPages() { clear(); }

void LoginPages::create(d::Group& group, std::shared_ptr<frame::Texture> atlas, std::shared_ptr<d::Rect> dimmer) {
    group_ = &group;
    // The group must already be owned by a shared_ptr, or shared_from_this throws. What is kept
    // here is a handle that makeUsernameField() locks before it adds to the group.
    groupAlive_ = std::static_pointer_cast<d::Group>(group.shared_from_this());
    dimmer_ = std::move(dimmer);
    LoginPopupHandlers h;
    h.social = life_.guard([this](const ButtonEvent& e) { onSocialEvent(e); });
    h.google = life_.guard([this](const ButtonEvent& e) { onGoogleEvent(e); });
    h.done = life_.guard([this](const ButtonEvent& e) { onDoneEvent(e); });
    h.loadOld = life_.guard([this](const ButtonEvent& e) { onLoadOldEvent(e); });
    h.loadNew = life_.guard([this](const ButtonEvent& e) { onLoadNewEvent(e); });
    h.ok = life_.guard([this](const ButtonEvent& e) { onOkEvent(e); });
    h.cancel = life_.guard([this](const ButtonEvent& e) { onCancelEvent(e); });
    LoginPopupLook look{s_.input, s_.stage, s_.textures, std::move(atlas), s_.font, s_.isIOS};
    popup_ = createLoginPopup(h, group, look);
    // The frame takes its own touches, so a tap inside the pop-up does not reach the dimmer, whose
    // listener would close it.
    if (popup_.frame) popup_.frame->addTouchListener([](const d::TouchEvent&) { return true; });
}

// Ends the running request and renews life_, which cuts off the button, timer and dimmer callbacks
// handed out so far. It hides no page; close() does that.
void LoginPages::clear() {
    endWait();
    life_.renew();
    removeUsernameField();
    removeDimmerListener();
}

// A missing hook counts as no connection.
bool LoginPages::connected() const { return s_.network.isConnected && s_.network.isConnected(); }

void LoginPages::disconnected() {
    if (host_.onLobbyDisconnect) host_.onLobbyDisconnect();
    if (s_.network.showDisconnection) s_.network.showDisconnection();
}

// Null when that page was not built, so callers test the result.
std::shared_ptr<d::Group> LoginPages::page(Page p) const {
    switch (p) {
        case Page::Login: return popup_.loginPopup;
        case Page::Username: return popup_.usernamePopup;
        case Page::ProfileExists: return popup_.profileExistPopup;
        case Page::Replace: return popup_.replaceProgressPopup;
    }
    return nullptr;
}

// Raises the page alone; the dimmer and the frame stay as they are.
void LoginPages::show(Page p) {
    if (auto g = page(p)) {
        g->toFront();
        g->setVisible(true);
    }
}

// Hides the parts the pages share and, when given, one page. The name field, the reload switch and
// the host's onLeave are left to the caller, because the order differs between the paths.
void LoginPages::close(std::optional<Page> p) {
    // However the pop-up closes, every control works again when it next opens.
    clearFlags();
    if (dimmer_) dimmer_->setVisible(false);
    removeDimmerListener();
    if (popup_.validationText) popup_.validationText->setVisible(false);
    if (popup_.frame) popup_.frame->setVisible(false);
    if (p) {
        if (auto g = page(*p)) g->setVisible(false);
    }
}

// An id of 0 means no listener, so repeated calls do nothing more.
void LoginPages::removeDimmerListener() {
    if (dimmer_ && dimmerListener_) dimmer_->removeTouchListener(dimmerListener_);
    dimmerListener_ = 0;
}

// Keeps at most one listener on the dimmer. With closes false it swallows every touch, which is
// how the pop-up stays up while a provider is answering.
void LoginPages::setDimmerListener(bool closes) {
    removeDimmerListener();
    if (!dimmer_) return;
    if (!closes) {
        dimmerListener_ = dimmer_->addTouchListener([](const d::TouchEvent&) { return true; });
        return;
    }
    // A tap beside the provider page closes it.
    dimmerListener_ = dimmer_->addTouchListener(life_.guard([this](const d::TouchEvent& e) {
        if (e.phase == d::TouchPhase::Ended) {
            if (s_.canReload) s_.canReload(true);
            close(Page::Login);
        }
        return true;
    }));
}

void LoginPages::setValidation(const std::string& text) {
    if (popup_.validationText) popup_.validationText->setText(text);
}

// ---- Login --------------------------------------------------------------------------------

void LoginPages::open() {
    // Held off for as long as the pop-up is open; every path that calls close() switches it back
    // on.
    if (s_.canReload) s_.canReload(false);
    if (dimmer_) {
        dimmer_->toFront();
        dimmer_->setVisible(true);
    }
    setDimmerListener(true);
    // Raised in this order after the dimmer, so the message lies above the frame and the provider
    // page above both.
    for (const auto& o :
         {std::static_pointer_cast<d::Object>(popup_.frame), std::static_pointer_cast<d::Object>(popup_.validationText),
          std::static_pointer_cast<d::Object>(popup_.loginPopup)}) {
        if (!o) continue;
        o->toFront();
        o->setVisible(true);
    }
}

// ---- the two providers --------------------------------------------------------------------

void LoginPages::onSocialEvent(const ButtonEvent& e) {
    // After a re-entry while this map is in force, the sign-in starts over.
    net::ListenerMap map;
    // The map is installed on every event of this button, before the flags are looked at, and
    // stays until an answer or a time-out empties it. On a re-entry the old attempt is cancelled
    // and the pop-up hidden, then socialRelease() starts again as if the button had been released.
    map[net::pomelo_client_class::ON_JOIN_LOBBY] = life_.guard([this](const nlohmann::json&) {
        flags_.social = false;
        if (s_.network.cancelSignIn) s_.network.cancelSignIn();
        if (host_.onLeave) host_.onLeave();
        if (dimmer_) dimmer_->setVisible(false);
        removeDimmerListener();
        if (popup_.frame) popup_.frame->setVisible(false);
        socialRelease();
    });
    if (s_.network.setCallbacks) s_.network.setCallbacks(std::move(map));
    // One provider at a time: either flag blocks both buttons.
    if (flags_.google || flags_.social) return;
    if (e.phase == d::TouchPhase::Began) {
        if (host_.playClick) host_.playClick();
        return;
    }
    if (released(e)) socialRelease();
}

// Shared by the button and the re-entry callback. The flag goes up before the connection is
// tested, so a second press is ignored even when the test fails.
void LoginPages::socialRelease() {
    flags_.social = true;
    if (!connected()) return disconnected();
    startProviderSignIn(true);
}

// The same steps as the other provider, but without a re-entry map, so joining the lobby again
// does not restart this sign-in.
void LoginPages::onGoogleEvent(const ButtonEvent& e) {
    if (flags_.social || flags_.google) return;
    if (e.phase == d::TouchPhase::Began) {
        if (host_.playClick) host_.playClick();
        return;
    }
    if (!released(e)) return;
    flags_.google = true;
    if (!connected()) return disconnected();
    startProviderSignIn(false);
}

void LoginPages::startProviderSignIn(bool social) {
    if (host_.showSpinner) host_.showSpinner();
    if (popup_.loginPopup) popup_.loginPopup->setVisible(false);
    // The re-entry callback hides the dimmer and the frame before it comes back here, so they are
    // shown again.
    if (social) {
        // The Google button is only reached with both already shown.
        if (dimmer_) dimmer_->setVisible(true);
        if (popup_.frame) popup_.frame->setVisible(true);
    }
    setDimmerListener(false);
    // Comes before the callbacks are wrapped, because it renews wait_ and they are to belong to
    // the new wait. If the provider's hook is missing, the time-out is what closes the pop-up.
    startWait();
    const auto& signIn = social ? s_.network.facebook : s_.network.google;
    if (!signIn) return;
    signIn(forThisWait([this, social](const net::AccountLookup& r) { providerDone(social, r); }),
           forThisWait([this, social](const nlohmann::json& err) { providerFailed(social, err); }));
}

void LoginPages::providerDone(bool social, const net::AccountLookup& reply) {
    endWait();
    // Emptied on success and on failure, so a later lobby join no longer starts the sign-in over.
    if (social && s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
    if (host_.onLeave) host_.onLeave();
    // A set login means the account already has a profile. Its level goes to both the
    // existing-profile page and the replace page, since the player may move from one to the other;
    // without exp the labels keep their text.
    if (reply.login) {
        if (reply.exp) {
            const std::string level = accountLevelText(*reply.exp);
            if (popup_.profileLevel) popup_.profileLevel->setText(level);
            if (popup_.replaceAccountLevel) popup_.replaceAccountLevel->setText(level);
        }
        show(Page::ProfileExists);
        return;
    }
    show(Page::Username);
    makeUsernameField();
}

void LoginPages::providerFailed(bool social, const nlohmann::json& error) {
    endWait();
    if (social && s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
    if (host_.onLeave) host_.onLeave();
    close(Page::Login);
    // The pop-up is closed: reload-on-resume comes back with it.
    if (s_.canReload) s_.canReload(true);
    // Of the two providers, just this one raises an alert, and then only for an error object with
    // an "isError" entry; other failures close the pop-up without a message.
    if (!social && error.is_object() && error.contains("isError") && s_.showAlert)
        s_.showAlert(kGoogleFailTitle, kGoogleFailText, {"ok"});
}

// ---- user name ----------------------------------------------------------------------------

void LoginPages::onDoneEvent(const ButtonEvent& e) {
    if (flags_.done || !released(e)) return;
    // Stays up through the name check and the sign-up that follows. It is lowered when the rules
    // or the check turn the name down, so the player can try again on the same page.
    flags_.done = true;
    if (!connected()) return disconnected();
    const auto name = checkUsername(fieldText());
    if (!name) {
        setValidation(kRuleText);
        emptyField();
        flags_.done = false;
        return;
    }
    if (host_.showSpinner) host_.showSpinner();
    // The check and the sign-up both use the lower-case form, so "Ann_7" is looked up and
    // registered as "ann_7".
    const std::string chosen = lower(*name);
    startWait();
    if (!s_.network.isUsernameExists) return;
    s_.network.isUsernameExists(chosen, forThisWait([this, chosen](const nlohmann::json& reply) {
                                    endWait();
                                    const bool answered = reply.is_object() && !reply.contains("error");
                                    // A name is free when the reply is an object without "error"
                                    // and "isExists" is not true. A missing "isExists" therefore
                                    // counts as free.
                                    if (!answered || (reply.contains("isExists") && reply["isExists"] == true)) {
                                        if (host_.onLeave) host_.onLeave();
                                        flags_.done = false;
                                        // A check that failed does not count as a free name.
                                        setValidation(answered ? kUsernameExists : net::AuthHandler::kWarningText);
                                        return;
                                    }
                                    signUp(chosen);
                                }));
}

void LoginPages::signUp(const std::string& name) {
    // The second request gets a full time-out of its own instead of the rest of the first one.
    startWait();
    if (!s_.network.continueSignup) return;
    s_.network.continueSignup(
        name, forThisWait([this, name](const net::AuthReply& reply) {
            endWait();
            if (reply.failed()) {
                // An error is a failure: the page closes as load old's does, nothing is stored.
                close(Page::Username);
                if (host_.onLeave) host_.onLeave();
                if (s_.canReload) s_.canReload(true);
                removeUsernameField();
                engine::log::warn(kLog, "the sign-up was refused: " + reply.error.value_or("no ids in the reply"));
                return;
            }
            setValidation("");
            emptyField();
            // The ids and the name are stored before the host updates its attributes and its
            // signed-in look.
            storeIds(reply);
            if (s_.store) frame::SetGetClass(*s_.store).setUserName(name);
            if (host_.setAttributes) host_.setAttributes();
            if (host_.signedInLook) host_.signedInLook();
            if (s_.canReload) s_.canReload(true);
            close(Page::Username);
            if (host_.onLeave) host_.onLeave();
            removeUsernameField();
        }));
}

// ---- profile exists -----------------------------------------------------------------------

void LoginPages::onLoadOldEvent(const ButtonEvent& e) {
    // Loading old and loading new exclude each other, so a press during the request is ignored.
    if (flags_.loadNew || flags_.loadOld || !released(e)) return;
    flags_.loadOld = true;
    if (!connected()) return disconnected();
    if (host_.showSpinner) host_.showSpinner();
    startWait();
    if (!s_.network.continueLogin) return;
    // The first argument is what separates the two choices: false here keeps the account's
    // progress, true in onOkEvent() replaces it.
    s_.network.continueLogin(false, forThisWait([this](const net::AuthReply& reply) {
                                 endWait();
                                 if (reply.failed()) {
                                     close(Page::ProfileExists);
                                     if (host_.onLeave) host_.onLeave();
                                     if (s_.canReload) s_.canReload(true);
                                     return;
                                 }
                                 storeIds(reply);
                                 if (s_.store) {
                                     frame::SetGetClass store(*s_.store);
                                     const auto& details = reply.details;
                                     // Each entry of the details is optional and one that is
                                     // absent leaves the stored value alone. The user name must
                                     // also be a string; the others are passed on as they come.
                                     if (details.is_object()) {
                                         if (auto u = details.find("username"); u != details.end() && u->is_string())
                                             store.setUserName(u->get<std::string>());
                                         if (auto p = details.find("profile"); p != details.end())
                                             store.setProfileData(*p);
                                         if (auto st = details.find("stats"); st != details.end())
                                             store.setStatsData(*st);
                                         if (auto b = details.find("boost"); b != details.end()) store.setBoostData(*b);
                                     }
                                 }
                                 // Both entries go back to 0 when another account's progress is
                                 // loaded, whatever they held before.
                                 if (s_.preferences) s_.preferences->save({{"rateUs", 0}, {"fLike", 0}});
                                 if (host_.refreshCarousel) host_.refreshCarousel();
                                 if (host_.signedInLook) host_.signedInLook();
                                 if (host_.setAttributes) host_.setAttributes();
                                 if (s_.canReload) s_.canReload(true);
                                 close(Page::ProfileExists);
                                 if (host_.onLeave) host_.onLeave();
                                 if (!s_.store) return;
                                 // Read back from the store after the new data went in and the
                                 // pop-up closed, so the offers follow the loaded account. A
                                 // missing value counts as 0 and opens nothing.
                                 frame::SetGetClass store(*s_.store);
                                 if (store.getBoostGems().value_or(0) > 0 && host_.showBoostOffer)
                                     host_.showBoostOffer();
                                 if (store.getupgradePoint().value_or(0) > 0 && host_.openLevelUp) host_.openLevelUp();
                             }));
}

void LoginPages::onLoadNewEvent(const ButtonEvent& e) {
    if (flags_.loadOld || flags_.loadNew || !released(e)) return;
    if (popup_.profileExistPopup) popup_.profileExistPopup->setVisible(false);
    // This is the level of the player on this device, set against the account's level that
    // providerDone() wrote on the same page. With no level stored it shows 1.
    const int level = s_.store ? frame::SetGetClass(*s_.store).getUserLvl().value_or(1) : 1;
    if (popup_.replaceCurrentLevel) popup_.replaceCurrentLevel->setText(levelText(level, "  "));
    show(Page::Replace);
    makeUsernameField();
}

// ---- replace progress ---------------------------------------------------------------------

void LoginPages::onOkEvent(const ButtonEvent& e) {
    if (flags_.cancel || flags_.ok || !released(e)) return;
    if (!connected()) {
        // Raised on this path too, so OK and Cancel stay blocked until close() resets the flags.
        flags_.ok = true;
        return disconnected();
    }
    // Read before the field is emptied, which would otherwise lose the answer. A wrong word leaves
    // the flag down, so the player can type again.
    const bool confirmed = isConfirmation(fieldText());
    emptyField();
    if (!confirmed) {
        setValidation(kCheckConfirm);
        return;
    }
    setValidation("");
    if (host_.showSpinner) host_.showSpinner();
    flags_.ok = true;
    startWait();
    if (!s_.network.continueLogin) return;
    s_.network.continueLogin(
        true, forThisWait([this](const net::AuthReply& reply) {
            endWait();
            if (reply.failed()) {
                close(Page::Replace);
                removeUsernameField();
                if (host_.onLeave) host_.onLeave();
                if (s_.canReload) s_.canReload(true);
                return;
            }
            // Just the name is taken from the reply. Profile, stats and boosts are not copied as
            // they are when loading old progress, because the local ones are to stand.
            if (s_.store && reply.details.is_object()) {
                auto u = reply.details.find("username");
                if (u != reply.details.end() && u->is_string())
                    frame::SetGetClass(*s_.store).setUserName(u->get<std::string>());
            }
            storeIds(reply);
            // Called after storeIds() has given the network the account's ids.
            if (s_.network.replace) s_.network.replace();
            if (host_.signedInLook) host_.signedInLook();
            if (host_.setAttributes) host_.setAttributes();
            if (s_.canReload) s_.canReload(true);
            close(Page::Replace);
            if (host_.onLeave) host_.onLeave();
            removeUsernameField();
            if (s_.store && frame::SetGetClass(*s_.store).getBoostGems().value_or(0) > 0 && host_.showBoostOffer)
                host_.showBoostOffer();
        }));
}

void LoginPages::onCancelEvent(const ButtonEvent& e) {
    // Cancel does nothing once OK has started its request. It closes the whole pop-up rather than
    // going back to the existing-profile page.
    if (flags_.ok || flags_.cancel || !released(e)) return;
    setValidation("");
    if (s_.canReload) s_.canReload(true);
    // Closing frees every control, whether or not the field is there.
    close(Page::Replace);
    removeUsernameField();
}

// ---- the field, the ids -------------------------------------------------------------------

void LoginPages::makeUsernameField() {
    removeUsernameField();  // one field at a time
    // An answer can arrive after the group is gone, so the handle is locked instead of using
    // group_. Without a group or input no field is made, and fieldText() then reads as empty.
    auto group = groupAlive_.lock();
    if (!group || !s_.input) return;
    engine::widget::TextFieldOptions o;
    o.x = s_.stage ? s_.stage->contentCenterX() : 0;
    o.y = s_.stage ? s_.stage->contentCenterY() : 0;
    o.width = kFieldWidth;
    o.height = kFieldHeight;
    o.font = s_.font;
    o.color = {1, 1, 1, 1};
    o.hasBackground = false;
    field_ = engine::widget::TextField::create(group.get(), *s_.input, std::move(o));
    if (!field_) return;
    field_->setName("mainmenu.login.usernameField");
    field_->focus();
}

void LoginPages::removeUsernameField() {
    if (field_) field_->removeSelf();
    field_.reset();
}

void LoginPages::emptyField() {
    if (field_) field_->setText("");
}

// The empty string of an absent field fails both checks made on it: it is shorter than 4
// characters and is not the confirmation word.
std::string LoginPages::fieldText() const { return field_ && !field_->isRemoved() ? field_->text() : std::string(); }

// The uid goes to the store and to the network, the secid to the network alone.
void LoginPages::storeIds(const net::AuthReply& reply) {
    if (s_.store) frame::SetGetClass(*s_.store).setLocalID(reply.uid);
    if (s_.network.setUID) s_.network.setUID(reply.uid);
    if (s_.network.setSID) s_.network.setSID(reply.secid);
}

// ---- waits ----------------------------------------------------------------------------------

void LoginPages::startWait() {
    // Ends the former wait first, so no more than one time-out is pending. Without a runtime there
    // is no time-out and the wait lasts until an answer.
    endWait();
    if (!s_.runtime) return;
    timeoutTimer_ = s_.runtime->timers().after(s_.requestTimeoutMs, life_.guard([this] {
        // The timer has fired, so its id is forgotten before anything below could try to cancel
        // it.
        timeoutTimer_ = 0;
        onTimeout();
    }));
}

// Cancels the pending time-out and renews wait_, so callbacks of the finished request no longer
// count. Calling it with no wait running changes nothing else.
void LoginPages::endWait() {
    if (timeoutTimer_ && s_.runtime) s_.runtime->timers().cancel(timeoutTimer_);
    timeoutTimer_ = 0;
    wait_.renew();
}

void LoginPages::onTimeout() {
    engine::log::warn(kLog, "no answer within the sign-in time-out: the pop-up closes");
    // Comes first, so that an answer set off by the cancelling below, or one that is merely late,
    // is not taken up.
    wait_.renew();
    if (s_.network.cancelSignIn) s_.network.cancelSignIn();
    if (s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
    // The time-out serves every request and does not know which page is open, so close() gets no
    // page and all four are hidden one by one.
    close(std::nullopt);
    for (Page p : {Page::Login, Page::Username, Page::ProfileExists, Page::Replace})
        if (auto g = page(p)) g->setVisible(false);
    removeUsernameField();
    if (host_.onLeave) host_.onLeave();
    if (s_.canReload) s_.canReload(true);
    if (s_.showAlert) s_.showAlert(net::AuthHandler::kWarningTitle, net::AuthHandler::kWarningText, {"ok"});
}

}  // namespace screens
