/*
 * Runs the start-up screen as two chains that meet in details_. Once shown, one chain reads the
 * remote status file and then connects, retrying until a join reply brings the details; the other
 * reveals the logo and then polls for those details. Whichever finishes first waits for the other,
 * and pollTick makes the hand-over to the main menu. up_ is true from create() to hide(), and the
 * delayed and network callbacks check it before they move the flow on.
 */
#include "screens/loading_scene.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/display/transition.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "screens/remote_status.h"

namespace screens {

namespace d = engine::display;

namespace {
const char* kAtlas = "loadingScreen";
const char* kBackground = "images/loadingScreen/bgwithchars.png";
const char* kMask = "images/loadingScreen/logomask.png";

// The screen's texts, together.
const char* kInitializing = "Initializing...";
const char* kConnecting = "Connecting to server...";
const char* kNoInternet = "Not connected to Internet!";
const char* kCheckingInternet = "Checking internet connection...";
const char* kConnected = "Connected!";
const char* kCantConnect = "Can't connect to server!";

struct Size {
    double width, height;
};

// The background's size by the device's shape (long side over short side, in pixels).
Size backgroundSize(double ratio, double w, double h) {
    // The tests run from wide to narrow and the first match wins. 1920 by 1080 (1.78) keeps the
    // size, 960 by 640 is exactly 1.5 and gets 200 more width, 4:3 (1.33) gets a quarter more.
    // Exactly 1.6 passes neither of the upper tests and also ends in the quarter branch.
    if (ratio > 1.7) return {w, h};
    if (ratio > 1.6) return {w + 200, h + 100};
    if (ratio == 1.5) return {w + 200, h};
    if (ratio > 1.3) return {w + w / 4, h};
    return {w, h};
}
}  // namespace

LoadingScene::LoadingScene(LoadingSceneServices services) : s_(std::move(services)) {}

LoadingScene::~LoadingScene() {
    // The poll repeats without end, so it has to be cancelled if the scene goes before a
    // hand-over.
    if (s_.runtime) s_.runtime->timers().cancel(pollTimer_);
}

// Both parts count: up_ covers the time after hide(), isRemoved() a scene already taken down.
bool LoadingScene::isUp() const { return up_ && !isRemoved(); }

// Two checks protect fn: the guard covers a destroyed scene, isUp() one that is hidden but still
// exists. Without a runtime fn is dropped.
void LoadingScene::later(double ms, std::function<void()> fn) {
    if (!s_.runtime) return;
    s_.runtime->timers().after(ms, life().guard([this, fn = std::move(fn)] {
        if (isUp()) fn();
    }));
}

// ---- create ----

void LoadingScene::create(const engine::scene::Params&) {
    // Starts from a clean slate: hidden scenes go and the store is reset before pollTick() writes
    // the new session's values into it.
    if (manager()) manager()->removeHidden();
    if (s_.store) frame::SetGetClass(*s_.store).reset();
    buildView();
    up_ = true;
}

void LoadingScene::buildView() {
    // Without a stage or a view nothing is built; the status text and logo stay null, which
    // setText() and load() allow for.
    if (!s_.stage || !view()) return;
    auto* group = view().get();
    const auto& stage = *s_.stage;
    const double cx = stage.contentCenterX(), cy = stage.contentCenterY();
    const double W = stage.viewableWidth(), H = stage.viewableHeight();
    const double longSide = std::max(stage.pixelWidth(), stage.pixelHeight());
    // Long over short gives the same ratio in portrait and landscape, and the floor of 1 prevents
    // a division by zero.
    const double shortSide = std::max(1, std::min(stage.pixelWidth(), stage.pixelHeight()));
    const double ratio = longSide / shortSide;

    if (s_.textures) atlas_ = s_.textures->getTexture(kAtlas);
    std::string font = "data/fonts/Bronic";
    if (s_.textures) {
        if (auto f = s_.textures->getFontFileName("Bronic")) font = *f;
    }

    const Size bg = backgroundSize(ratio, W, H);
    if (auto background = d::Image::fromFile(group, kBackground, bg.width, bg.height)) {
        background->setName("loading.background");
        background->setPosition(cx, cy);
    }

    const double bottom = stage.area().screenOriginY() + H;
    // Stays at the bottom edge if the atlas is missing, so the status text still has a place;
    // otherwise it moves up by half the plate's height and the text is centred on the plate.
    double plateY = bottom;
    if (atlas_ && s_.textures) {
        auto [pw, ph] = atlas_->getWidthHeight("servermessages");
        plateY = bottom - ph / 2;
        if (auto plate = s_.textures->newImageRect({atlas_, "servermessages", {}, {}, cx, plateY, group}))
            plate->setName("loading.plate");

        // Squarer screens, such as 4:3, carry the logo 60 higher: with the middle at 540 it is at
        // 140 instead of 200.
        const double logoY = (ratio > 1.3 && ratio < 1.6) ? cy - 400 : cy - 340;
        if (auto black = s_.textures->newImageRect({atlas_, "logoblack", {}, {}, cx, logoY, group}))
            black->setName("loading.logoblack");
        // Lies exactly over the black logo; moving its mask in load() is what uncovers the colour.
        logoColour_ = s_.textures->newImageRect({atlas_, "logocolour", {}, {}, cx, logoY, group});
        if (logoColour_) {
            logoColour_->setName("loading.logocolour");
            if (auto mask = d::Mask::fromFile(kMask)) logoColour_->setMask(*mask);
            else engine::log::error("LoadingScene", std::string("the logo mask does not load: ") + kMask);
            logoColour_->setMaskX(logoColour_->x() - logoColour_->width() / 2);
            logoColour_->setMaskY(kMaskStartY);
        }
    } else {
        engine::log::error("LoadingScene", "the loadingScreen atlas does not load");
    }

    d::TextOptions t;
    t.text = kInitializing;
    t.font = font;
    t.fontSize = 33;
    t.align = d::TextAlign::Center;
    t.x = cx;
    t.y = plateY;
    status_ = d::Text::create(group, t);
    if (status_) status_->setName("loading.status");
}

void LoadingScene::setText(const std::string& text) {
    if (status_ && !status_->isRemoved()) status_->setText(text);
}

// ---- show ----

void LoadingScene::show(engine::scene::ScenePhase phase, const engine::scene::Params&) {
    // Called for both phases of the scene change; acting on one alone keeps the chains from
    // starting twice.
    if (phase != engine::scene::ScenePhase::Did) return;
    if (isUp()) readStatusFile();
    // Asked again because the status step may already have run callbacks that took the screen
    // down.
    if (isUp()) load();
}

void LoadingScene::readStatusFile() {
    if (!s_.fetchFile) {
        connect();
        return;
    }
    const bool ios = s_.isIOS && s_.isIOS();
    s_.fetchFile(statusFilePath(ios), life().guard([this](const engine::net::HttpResponse& response) {
        if (!isUp()) return;
        // A file that could not be read does not hold the player up: without an available status
        // the flow goes straight on to connect().
        const RemoteStatus status = readRemoteStatus(response);
        const bool newer = status.available && isNewerBuild(status, s_.versionCode);
        // This branch returns without connecting, so details_ stays empty and the screen does not
        // move on to the menu.
        if (status.available && status.test) {
            // The update notice, when due, shows at once and the maintenance notice replaces it.
            if (newer && s_.network.showAppUpdateAvailable) s_.network.showAppUpdateAvailable();
            later(kMaintenanceDelayMs, [this] {
                if (s_.network.showMaintenance) s_.network.showMaintenance();
            });
            return;
        }
        connect();
        if (newer && isUp() && s_.network.showAppUpdateAvailable) s_.network.showAppUpdateAvailable();
    }));
}

// ---- load: the reveal, then the poll for the details ----

void LoadingScene::load() {
    if (!s_.runtime) return;
    auto startPoll = [this] {
        if (!isUp()) return;
        if (logoColour_) logoColour_->setMaskY(kMaskRestY);
        pollTimer_ = s_.runtime->timers().performWithDelay(kPollMs, life().guard([this](const engine::TimerEvent& e) {
            if (!isUp()) {
                s_.runtime->timers().cancel(e.id);
                return;
            }
            pollTick();
        }),
                                                           0);
    };
    if (logoColour_ && !logoColour_->isRemoved()) {
        d::TweenOptions o;
        o.time = kRevealMs;
        o.onComplete = startPoll;
        // hide() cancels the tween by this same tag, so the two strings must stay equal; startPoll
        // holds this without a guard of its own.
        o.tag = "LoadingScene";
        d::transitionTo(s_.runtime->transitions(), logoColour_, d::TweenTo{.maskY = kMaskRevealedY}, o);
    } else {
        // Without the logo there is nothing to reveal; the hand-over still waits as long.
        later(kRevealMs, startPoll);
    }
}

void LoadingScene::pollTick() {
    if (!details_) return;
    // Cancelled before anything else, so the hand-over happens once.
    s_.runtime->timers().cancel(pollTimer_);
    pollTimer_ = 0;
    // A copy, because the scene change may lead to hide(), which removes this scene, while the
    // details are still being passed on.
    const nlohmann::json details = *details_;
    if (s_.store) {
        frame::SetGetClass sg(*s_.store);
        // A missing field or one of the wrong type leaves the store's value as it is.
        if (auto t = details.find("time"); t != details.end() && t->is_number()) sg.setReconnectTime(t->get<double>());
        if (auto u = details.find("username"); u != details.end() && u->is_string())
            sg.setUserName(u->get<std::string>());
    }
    if (s_.preferences) {
        // Writes 0 only where no value exists yet, so earlier answers survive each start.
        for (const char* key : {"rateUs", "fLike"})
            if (!s_.preferences->getValue(key)) s_.preferences->save({{key, 0}});
    }
    if (status_) status_->removeSelf();
    // From here setText() has nothing to write to, so a late status callback changes nothing on
    // screen.
    status_.reset();
    if (isUp() && manager()) manager()->gotoScene(frame::keys::MAINMENU_SCENE, "fade", kHandOverFadeMs, details);
}

// ---- connect ----

void LoadingScene::connect() {
    // Every retry comes back through here, so a retry that falls due after the screen has gone
    // ends at this check.
    if (!isUp()) return;
    if (!s_.network.probe) {
        engine::log::error("LoadingScene", "no connection manager to connect with");
        return;
    }
    s_.network.probe(life().guard([this](bool reachable) {
        if (!isUp()) return;
        if (!reachable) {
            setText(kNoInternet);
            // Two nested delays: the first leaves the notice readable, the second shows the
            // checking text before the next probe. This repeats for as long as the probe fails.
            later(kNoInternetRecheckMs, [this] {
                setText(kCheckingInternet);
                later(kNoInternetRetryMs, [this] { connect(); });
            });
            return;
        }
        // Set before the callbacks are registered, since each of the three clears it; a check that
        // finds it cleared leaves the connection alone.
        waiting_ = true;
        setText(kConnecting);
        // Each attempt has its own check; a later attempt leaves the earlier ones armed.
        later(kConnectCheckMs, [this] {
            if (!waiting_) return;
            if (s_.network.disconnect) s_.network.disconnect();
            connect();
        });
        if (!s_.network.defaultCallbacks) return;
        // The listener map outlives the screen: its callbacks do nothing once the screen is gone.
        s_.network.defaultCallbacks(true, life().guard([this](const nlohmann::json& reply) { onJoin(reply); }),
                                    life().guard([this] { onErrOrDisc(); }),
                                    life().guard([this](const std::optional<std::string>& text) { onStatus(text); }));
    }));
}

// ---- the connection manager's callbacks ----

void LoadingScene::onJoin(const nlohmann::json& reply) {
    waiting_ = false;
    // An error reply drops the connection before the next attempt, whereas a reply that merely
    // lacks details, below, connects again without disconnecting.
    if (!reply.is_object() || reply.contains("error")) {
        if (isUp()) {
            if (s_.network.disconnect) s_.network.disconnect();
            connect();
        }
        return;
    }
    setText(kConnected);
    auto details = reply.find("details");
    if (details == reply.end() || !details->is_object()) {
        if (isUp()) connect();
        return;
    }
    // Stored only; pollTick() changes the scene, so a fast server cannot cut the logo's reveal
    // short.
    details_ = *details;
}

void LoadingScene::onErrOrDisc() {
    // Clearing the flag also stops the armed check from disconnecting; this callback changes the
    // text but starts no attempt itself.
    waiting_ = false;
    setText(kCantConnect);
    later(kAfterErrorRecheckMs, [this] { setText(kCheckingInternet); });
}

void LoadingScene::onStatus(const std::optional<std::string>& text) {
    // Even a status without text counts as a sign of life and clears the flag; the text on screen
    // then stays.
    waiting_ = false;
    if (text) setText(*text);
}

// ---- hide ----

void LoadingScene::hide(engine::scene::ScenePhase) {
    if (!up_) return;  // the other phase finds nothing left to do
    // Lowered first, so that callbacks arriving during the teardown already find the screen down.
    up_ = false;
    if (s_.runtime) {
        s_.runtime->timers().cancel(pollTimer_);
        s_.runtime->transitions().cancelTag("LoadingScene");
    }
    pollTimer_ = 0;
    if (s_.textures) s_.textures->destroyTexture(kAtlas);
    atlas_.reset();
    logoColour_.reset();
    status_.reset();
    // Kept last because removing the scene may destroy this object; no member may be touched after
    // it.
    if (manager()) manager()->removeScene(sceneName());
}

}  // namespace screens
