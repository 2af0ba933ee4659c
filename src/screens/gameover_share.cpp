// The share card of the game-over view class: a top-three place with the player's fighter, name,
// kills and deaths, captured as a picture and handed to the phone's share pop-up.
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/display/transition.h"
#include "screens/gameover_ui_class.h"

namespace screens {

namespace d = engine::display;

namespace {
constexpr d::Color kYellow{1, 1, 0, 1};
constexpr double kTextSize = 60;
// Places on the card, from its centre.
constexpr double kPortraitX = -560, kPortraitY = -20, kUserNameY = 300, kUserNameLeft = -850;
constexpr double kColumnX = 560, kFighterY = -150, kKillsY = -20, kDeathsY = 110;

const char* badgeFrame(int place) { return place == 1 ? "first" : place == 2 ? "second" : "third"; }
const char* ordinal(int place) { return place == 1 ? "1st" : place == 2 ? "2nd" : "3rd"; }
}  // namespace

// A missing isIOS counts as another platform and gives "share".
std::string GameoverUIClass::shareService() const { return share_s_.isIOS && share_s_.isIOS() ? "facebook" : "share"; }

std::string GameoverUIClass::shareMessage(int place) {
    return std::string("Hey! I've won ") + ordinal(place) +
           " place in this online multiplayer shooting game 'Vexil Krandors'. Are you up for a challenge with me?";
}

// The card is built at its rest place, lifted by kCardDropUnits and slid back down. With cy_ at
// 540 it starts at 540 - 1100 = -560 and reaches 540 after one second.
void GameoverUIClass::showShareScreen(d::Group& view, const std::string& id, int place, double kills, double deaths) {
    // This test comes before the log call, so a place of 4 or a cleared view is not counted as a
    // shown share screen.
    if (place < 1 || place > 3 || cleared_) return;
    if (share_s_.logEndScreenShare) share_s_.logEndScreenShare();
    // onShare needs the place for its message long after this call has returned.
    sharePlace_ = place;
    share_ = buildCard(view, id, place, kills, deaths);
    // Without a runtime there is nothing to move the card, so it stays at its rest place.
    if (!share_.card || !s_.runtime) return;
    const double restY = share_.card->y();
    share_.card->setY(restY - kCardDropUnits);
    // The timer holds the card weakly: if the card is gone when it fires, the lock fails and no
    // slide starts.
    std::weak_ptr<d::Group> card = share_.card;
    s_.runtime->timers().after(1, life_.guard([this, card, restY] {
        d::TweenOptions o;
        o.time = kCardSlideMs;
        if (auto c = card.lock()) d::transitionTo(s_.runtime->transitions(), c, d::TweenTo{.y = restY}, o);
    }));
}

ShareCard GameoverUIClass::buildCard(d::Group& view, const std::string& id, int place, double kills, double deaths) {
    ShareCard c;
    const ShownPlayer* p = player(id);
    const std::string fighter = p && p->skin && !p->skin->charname.empty() ? p->skin->charname : "Bill";
    const std::string userName = p && p->name && !p->name->empty() ? *p->name : "Username";

    // The backdrop takes every touch, so the screen's buttons cannot be reached while the card is up.
    c.backdrop = d::Rect::create(&view, (left_ + right_) / 2, (top_ + bottom_) / 2, right_ - left_, bottom_ - top_);
    c.backdrop->setName("share.backdrop");
    c.backdrop->setFill({0, 0, 0, 1});
    c.backdrop->setAlpha(kBackdropAlpha);
    c.backdrop->addTouchListener([](const d::TouchEvent&) { return true; });

    c.card = d::Group::create(&view);
    c.card->setName("share.card");
    c.card->setPosition(cx_, cy_);
    auto& g = *c.card;
    shareParts_.image(g, "sharebg", 0, 0, "share.background");
    const auto [bw, bh] = shareParts_.frameSize("sharebg");
    const auto [tw, th] = shareParts_.frameSize("sharetxt");
    (void)tw;
    c.title = shareParts_.image(g, "sharetxt", 0, -bh / 2 + th / 2 + 30, "share.title");
    c.portrait = shareParts_.image(g, fighter, kPortraitX, kPortraitY, "share.portrait");
    c.userName = shareParts_.text(g, userName, kTextSize, kPortraitX, kUserNameY, "share.userName", kYellow);
    if (c.userName && userName.size() >= kCentredNameBelow) {
        // A long name starts at the card's margin instead of being centred under the portrait.
        c.userName->setAnchorX(0);
        c.userName->setX(kUserNameLeft);
    }
    c.badge = shareParts_.image(g, badgeFrame(place), 0, kPortraitY, "share.badge");
    c.fighterName = shareParts_.text(g, fighter, kTextSize, kColumnX, kFighterY, "share.fighterName", kYellow);
    c.kills = shareParts_.text(g, engine::numberText(kills), kTextSize, kColumnX, kKillsY, "share.kills", kYellow);
    c.deaths = shareParts_.text(g, engine::numberText(deaths), kTextSize, kColumnX, kDeathsY, "share.deaths", kYellow);

    const auto [cw, ch] = shareParts_.frameSize("closeup");
    c.close = shareParts_.button(g, "closeup", "closedown", bw / 2 - cw / 2 - 30, -bh / 2 + ch / 2 + 30, "share.close",
                                 life_.guard([this](const engine::widget::ButtonEvent& e) {
                                     if (!endedInside(e)) return;
                                     if (share_.backdrop) share_.backdrop->setVisible(false);
                                     if (share_.card) share_.card->setVisible(false);
                                 }));
    const auto [sw, sh] = shareParts_.frameSize("sharebuttonup");
    (void)sw;
    c.share = shareParts_.button(g, "sharebuttonup", "sharebuttondown", 0, bh / 2 - sh / 2 - 30, "share.share",
                                 life_.guard([this](const engine::widget::ButtonEvent& e) {
                                     if (endedInside(e)) onShare();
                                 }));
    return c;
}

// True brings back the share button, the title and the close button; false takes them off the card
// for the capture.
void GameoverUIClass::showCaptureHidden(bool shown) {
    if (share_.share) share_.share->setVisible(shown);
    if (share_.title) share_.title->setVisible(shown);
    if (share_.close) share_.close->setVisible(shown);
}

void GameoverUIClass::onShare() {
    const std::string service = shareService();
    // A missing canShowPopup counts as a no. The return comes before anything is hidden, so the
    // card stays usable after the alert.
    if (!share_s_.canShowPopup || !share_s_.canShowPopup(service)) {
        if (share_s_.showAlert)
            share_s_.showAlert("Cannot send " + service + " message.",
                               "Please setup your " + service +
                                   " account or check your network connection (on android this means that the "
                                   "package/app (ie Twitter) is not installed on the device)",
                               {"OK"});
        return;
    }
    showCaptureHidden(false);
    auto& timers = s_.runtime->timers();
    // The capture runs from a timer, after the rest of onShare: the parts are already hidden, and
    // the resume and reload settings below are already made.
    timers.after(kCaptureDelayMs, life_.guard([this, service] {
        if (!share_.card || !share_s_.capture) return;
        share_s_.capture(*share_.card, life_.guard([this, service](std::optional<std::string> file) {
            if (!file) {
                // Nothing leaves the game, so nothing will resume it: the card comes back at once.
                engine::log::warn("GameoverUIClass", "the share picture could not be written; nothing shared");
                showCaptureHidden(true);
                // Outside iOS reload was turned off before this callback could run, so the failure
                // path has to turn it on again.
                if (share_s_.canReload) share_s_.canReload(true);
                return;
            }
            if (share_s_.showPopup) share_s_.showPopup(service, shareMessage(sharePlace_), *file, share_s_.storeUrl);
        }));
    }));
    // On iOS the parts return by time, 2000 ms after the press and so 1900 ms after the capture
    // was due; no resume callback is set.
    if (share_s_.isIOS && share_s_.isIOS()) {
        timers.after(kIosShowAgainMs, life_.guard([this] { showCaptureHidden(true); }));
        return;
    }
    // Leaving for the share target and coming back must not restart the game.
    if (share_s_.canReload) share_s_.canReload(false);
    if (share_s_.setResume) {
        // The resume callback carries its own copy of canReload, so turning reload back on does
        // not depend on this view object. Just the showing of the parts goes through the guard.
        auto canReload = share_s_.canReload;
        share_s_.setResume([canReload, show = life_.guard([this] { showCaptureHidden(true); })]() mutable {
            if (canReload) canReload(true);
            show();
        });
    }
}

}  // namespace screens
