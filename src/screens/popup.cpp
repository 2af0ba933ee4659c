/*
 * Builds one modal group in the middle of the overlay layer and takes it down again. show() clears
 * the previous group, picks an atlas by its flag, lays a shade and hands over to showFlagged() or
 * showNotice(), which place their parts through button() and text(). Everything hangs under
 * group_, so destroy() removes the whole pop-up at once. Button callbacks run long after show()
 * has returned, so those that close the pop-up check life_ first. Lookups that fail leave out a
 * part or the whole pop-up instead of throwing.
 */
#include "screens/popup.h"

#include "engine/core/log.h"
#include "engine/display/text.h"
#include "engine/storage/preferences.h"
#include "engine/widget/image_button.h"

namespace screens {

namespace d = engine::display;

namespace {
const char* kFont = "data/fonts/Bronic";
const char* kQuitText = "Are  you  sure  you  want  to  exit\n                  the  game?";
const char* kLikeTitle = "Follow  us  on  Facebook!";
const char* kLikeLines[] = {" \u0E4F Know  weekly  top  10  players", " \u0E4F Updates  on  upcoming  content",
                            " \u0E4F Fun  contests , rewards  &  more"};
const char* kRateTitle = "Hope  you  are  having  fun!";
}  // namespace

Popup::Popup(PopupServices services) : s_(std::move(services)) {}

// life_ ends before the group is removed, so a guarded callback that still runs afterwards finds
// the pop-up gone and leaves its members alone.
Popup::~Popup() {
    life_.end();
    destroy();
}

// A group that something else removed from the display counts as not showing, even though group_
// still holds it.
bool Popup::isShowing() const { return group_ && !group_->isRemoved(); }

void Popup::destroy() {
    if (group_) group_->removeSelf();
    group_.reset();
}

// The old pop-up goes before any check, so a call that stops early, for want of a service, a layer
// or an atlas, leaves no pop-up rather than the previous one.
void Popup::show(const PopupParams& params, bool flag) {
    destroy();
    if (!s_.textures || !s_.stage || !s_.layer) return;
    auto layer = s_.layer();
    if (!layer) return;
    auto atlas = s_.textures->getTexture(flag ? "quit_rate_us" : "lobby");
    if (!atlas) {
        engine::log::error("Popup", "the pop-up atlas does not load");
        return;
    }
    group_ = d::Group::create(layer.get());
    group_->setName("popup");
    // The parts are placed relative to this point: 0, 0 is the content centre, and a negative y
    // lies above it.
    group_->setPosition(s_.stage->contentCenterX(), s_.stage->contentCenterY());

    // Takes every touch, so nothing beneath can be touched while the pop-up is up.
    auto shade = d::Rect::create(group_.get(), 0, 0, s_.stage->viewableWidth(), s_.stage->viewableHeight());
    shade->setFill({0, 0, 0, 1});
    shade->setAlpha(0.9);
    shade->setName("popup.shade");
    shade->addTouchListener([](const d::TouchEvent&) { return true; });

    if (flag) showFlagged(params, atlas);
    else showNotice(params, atlas);
}

// The kinds are tested in the order quit, facebook, rateUs, and the first one set wins. The caller
// must set one of them, because the buttons are made only inside those branches.
void Popup::showFlagged(const PopupParams& params, const std::shared_ptr<frame::Texture>& atlas) {
    auto base = s_.textures->newImageRect({atlas, "popupbase1", {}, {}, 0.0, 0.0, group_.get()});
    if (base) base->setName("popup.base");
    // A missing base image still gives a usable layout. With the fallback of 1200 by 700, the quit
    // text sits at y -105 and its two buttons at x -264 and 264, y 175.
    const double w = base ? base->width() : 1200, h = base ? base->height() : 700;
    const bool ios = s_.isIOS && s_.isIOS();
    auto close = life_.guard([this] { destroy(); });

    if (params.quit) {
        text(kQuitText, 50, 0, -h * 0.15, "popup.text");
        button(
            atlas, "yesup", "yesdown", -w * 0.22, h * 0.25, 1,
            [this] {
                // This button does not close the pop-up; it stays up while the exit is carried
                // out.
                if (s_.exitApp) s_.exitApp();
            },
            "popup.yes");
        button(atlas, "stayup", "staydown", w * 0.22, h * 0.25, 1, close, "popup.stay");
        return;
    }
    auto picture = s_.textures->newImageRect({atlas, "girlpopup", {}, {}, -w * 0.3, 0.0, group_.get()});
    if (picture) picture->setName("popup.picture");
    // The picture takes the left side, so texts and buttons centre on a line right of the middle:
    // for a width of 1200 the picture is at x -360 and the texts at 144.
    const double textX = w * 0.12;
    if (params.facebook) {
        text(kLikeTitle, 60, textX, -h * 0.32, "popup.title");
        // Lines are a fixed 70 units apart whatever the height of the base; a height of 700 puts
        // them at y -84, -14 and 56.
        for (int i = 0; i < 3; ++i)
            text(kLikeLines[i], 42, textX, -h * 0.12 + i * 70, "popup.line" + std::to_string(i + 1));
        button(
            atlas, "Flike", "Flike", textX - w * 0.15, h * 0.3, 1,
            [this, close] {
                // The preference is saved whether or not there is an openUrl to call, so a tap
                // counts as an answer even when no page opens.
                if (s_.openUrl) s_.openUrl(s_.socialPageUrl);
                savePreference("fLike");
                close();
                reloadOffForAWhile();
            },
            "popup.like");
        button(atlas, "laterup", "laterdown", textX + w * 0.15, h * 0.3, 1, close, "popup.later");
        return;
    }
    if (params.rateUs) {
        text(kRateTitle, 50, textX, -h * 0.32, "popup.title");
        text(ios ? " Show  your  support  by  rating  us" : " Support  us  by  rating", ios ? 45 : 43, textX, -h * 0.17,
             "popup.line1");
        // Both platform layouts use this one action, so rating has the same effects on each.
        auto rate = [this, close] {
            if (s_.openUrl) s_.openUrl(s_.storeUrl);
            savePreference("rateUs");
            close();
            reloadOffForAWhile();
        };
        // Elsewhere than iOS there are stars and two buttons, at x -36 and 324 for a width of
        // 1200; iOS has no stars and three buttons, at -156, 144 and 444.
        if (!ios) {
            auto stars = s_.textures->newImageRect({atlas, "5stars", {}, {}, textX, 0.0, group_.get()});
            if (stars) stars->setName("popup.stars");
            button(atlas, "rateup", "ratedown", textX - w * 0.15, h * 0.3, 1, rate, "popup.rate");
            button(atlas, "laterup", "laterdown", textX + w * 0.15, h * 0.3, 1, close, "popup.later");
        } else {
            button(atlas, "notnowup", "notnowdown", textX - w * 0.25, h * 0.3, 1, close, "popup.notnow");
            button(
                atlas, "neverup", "neverdown", textX, h * 0.3, 1,
                [this, close] {
                    // Refusing for good writes the same key as rating does, so the saved value
                    // does not tell the two apart. No page opens here, so the reload switch is
                    // left alone.
                    close();
                    savePreference("rateUs");
                },
                "popup.never");
            button(atlas, "rateiosup", "rateiosdown", textX + w * 0.25, h * 0.3, 1, rate, "popup.rate");
        }
    }
}

void Popup::showNotice(const PopupParams& params, const std::shared_ptr<frame::Texture>& atlas) {
    const double scale = 0.6;
    // The layout is taken from the frame's size in the atlas, not from the image, so it holds even
    // when no image is made. A frame 1000 high gives h = 600, with the title at y -168 and the
    // button at 168.
    auto [bw, bh] = atlas->getWidthHeight("popupbase1");
    auto base = s_.textures->newImageRect({atlas, "popupbase1", bw * scale, bh * scale, 0.0, 0.0, group_.get()});
    if (base) base->setName("popup.base");
    const double h = bh * scale;
    text(params.title, 90, 0, -h * 0.28, "popup.title");
    text(params.text, 60, 0, -h * 0.02, "popup.text");
    // Only the label depends on this: a maintenance or update notice says okay, any other offers
    // to reconnect. The release action is the same for both.
    const bool okay = params.maintenance || params.appUpdate;
    // Copied because params is a reference that need not last until the button is released.
    auto onRelease = params.onRelease;
    button(
        atlas, okay ? "okayup" : "reconnectup", okay ? "okaydown" : "reconnectdown", 0, h * 0.28, scale,
        [this, alive = life_.watch(), onRelease] {
            if (onRelease) onRelease();
            if (alive) destroy();
        },
        "popup.button");
}

std::shared_ptr<d::Object> Popup::button(const std::shared_ptr<frame::Texture>& atlas, const std::string& up,
                                         const std::string& down, double x, double y, double scale,
                                         std::function<void()> onRelease, const std::string& name) {
    // Both frames must exist before anything is made; otherwise the caller gets nullptr and the
    // pop-up goes without this button.
    auto upIndex = atlas->getFrameIndex(up), downIndex = atlas->getFrameIndex(down);
    if (!upIndex || !downIndex || !s_.input) return nullptr;
    // The size comes from the up frame alone and serves both states: a 200 by 100 frame at scale
    // 0.6 makes a button of 120 by 60.
    auto [w, h] = atlas->getWidthHeight(up);
    engine::widget::ImageButtonOptions o;
    o.sheet = atlas->getImageSheet();
    o.defaultFrame = *upIndex;
    o.overFrame = *downIndex;
    o.width = w * scale;
    o.height = h * scale;
    o.x = x;
    o.y = y;
    o.id = name;
    // Buttons of the pop-up act on release and play no sound.
    o.onRelease = [fn = std::move(onRelease)](const engine::widget::ButtonEvent&) {
        if (fn) fn();
    };
    auto b = engine::widget::ImageButton::create(group_.get(), *s_.input, std::move(o));
    if (b) b->setName(name);
    return b;
}

void Popup::text(const std::string& s, double size, double x, double y, const std::string& name, d::Color color) {
    d::TextOptions o;
    o.text = s;
    o.font = kFont;
    o.fontSize = size;
    // The block is centred on its position and its lines start together: the blanks that lead a
    // second line ("exit\n                  the  game?") indent it under the first.
    o.align = d::TextAlign::Left;
    o.color = color;
    o.x = x;
    o.y = y;
    auto t = d::Text::create(group_.get(), o);
    if (t) t->setName(name);
}

void Popup::reloadOffForAWhile() {
    // Both services are needed before the switch is turned off, since without the timer nothing
    // here would turn it on again.
    if (!s_.canReload || !s_.runtime) return;
    s_.canReload(false);
    // The timer holds its own copy of the function instead of this, so reloading comes back on
    // after ten seconds even if the pop-up object is gone by then.
    auto canReload = s_.canReload;
    s_.runtime->timers().after(kReloadOffMs, [canReload] { canReload(true); });
}

void Popup::savePreference(const char* key) {
    if (s_.preferences) s_.preferences->save({{key, 1}});
}

}  // namespace screens
