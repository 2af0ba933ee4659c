/*
 * Makes named images, buttons and texts for a caller's group, and drives two endless tweens. Where
 * an atlas, input or frame is missing the makers give back nullptr, so a screen can go on without
 * that part. A spin or blink repeats by starting its next round from the completion callback of
 * the last. Those callbacks hold the object weakly but the Transitions by reference, so the
 * Transitions must outlive them.
 */
#include "screens/view_parts.h"

#include "engine/core/log.h"
#include "engine/display/transition.h"

namespace screens {

namespace d = engine::display;

ImagePtr ViewParts::image(d::Group& group, const std::string& frame, double x, double y,
                          const std::string& name) const {
    if (!textures_ || !atlas_) return nullptr;
    auto img = textures_->newImageRect({atlas_, frame, {}, {}, x, y, &group});
    if (img) img->setName(name);
    return img;
}

ButtonPtr ViewParts::button(d::Group& group, const std::string& up, const std::string& down, double x, double y,
                            const std::string& name, engine::widget::ButtonHandler handler) const {
    if (!input_ || !atlas_) return nullptr;
    // A button needs both frames; when either is missing none is made, rather than one that cannot
    // show its pressed state.
    const auto upIndex = atlas_->getFrameIndex(up);
    const auto downIndex = atlas_->getFrameIndex(down);
    if (!upIndex || !downIndex) return nullptr;
    engine::widget::ImageButtonOptions o;
    o.sheet = atlas_->getImageSheet();
    o.defaultFrame = *upIndex;
    o.overFrame = *downIndex;
    o.x = x;
    o.y = y;
    o.id = name;
    o.onEvent = std::move(handler);
    auto b = engine::widget::ImageButton::create(&group, *input_, std::move(o));
    if (b) b->setName(name);
    return b;
}

TextPtr ViewParts::text(d::Group& group, const std::string& text, double size, double x, double y,
                        const std::string& name, d::Color color) const {
    d::TextOptions o;
    o.text = text;
    o.font = font_;
    o.fontSize = size;
    o.x = x;
    o.y = y;
    o.color = color;
    o.align = d::TextAlign::Center;
    auto t = d::Text::create(&group, o);
    if (t) t->setName(name);
    return t;
}

std::pair<double, double> ViewParts::frameSize(const std::string& frame) const {
    return atlas_ ? atlas_->getWidthHeight(frame) : std::pair<double, double>{0, 0};
}

// Without a stage the defaults of ScreenEdges stand, a 1920 by 1080 area. The origin need not be
// 0: a left of -100 and a viewable width of 2120 give a right edge of 2020.
ScreenEdges edgesOf(const d::Stage* stage) {
    ScreenEdges e;
    if (!stage) return e;
    const auto& a = stage->area();
    e.left = a.screenOriginX();
    e.top = a.screenOriginY();
    e.right = e.left + stage->viewableWidth();
    e.bottom = e.top + stage->viewableHeight();
    e.cx = stage->contentCenterX();
    e.cy = stage->contentCenterY();
    return e;
}

std::string fontOf(const frame::textureManager* textures) {
    if (textures)
        if (auto f = textures->getFontFileName("Bronic")) return *f;
    return "data/fonts/Bronic";
}

void startSpin(engine::Transitions& transitions, const std::shared_ptr<d::Object>& object, double periodMs) {
    if (!object || object->isRemoved()) return;
    // Each round starts by setting the angle back from 0 to 360, which looks the same, so the turn
    // seems unbroken.
    object->setRotation(360);
    // A weak pointer keeps the waiting callback from holding the object alive; once the object is
    // gone the loop simply stops.
    std::weak_ptr<d::Object> weak = object;
    d::TweenOptions o;
    o.time = periodMs;
    o.onComplete = [&transitions, weak, periodMs] {
        if (auto obj = weak.lock()) startSpin(transitions, obj, periodMs);
    };
    d::transitionTo(transitions, object, d::TweenTo{.rotation = 0}, std::move(o));
}

// One round is two tweens, the second started by the end of the first, so a halfMs of 600 gives a
// blink every 1200 ms. The first fades from whatever alpha the object has at that moment.
void startBlink(engine::Transitions& transitions, const std::shared_ptr<d::Object>& object, double halfMs, double low) {
    if (!object || object->isRemoved()) return;
    std::weak_ptr<d::Object> weak = object;
    d::TweenOptions down;
    down.time = halfMs;
    down.onComplete = [&transitions, weak, halfMs, low] {
        auto obj = weak.lock();
        if (!obj) return;
        d::TweenOptions up;
        up.time = halfMs;
        up.onComplete = [&transitions, weak, halfMs, low] {
            if (auto again = weak.lock()) startBlink(transitions, again, halfMs, low);
        };
        d::transitionTo(transitions, obj, d::TweenTo{.alpha = 1}, std::move(up));
    };
    d::transitionTo(transitions, object, d::TweenTo{.alpha = low}, std::move(down));
}

void stopMoving(engine::Transitions& transitions, const std::shared_ptr<d::Object>& object) {
    if (object) d::cancelTransitions(transitions, *object);
}

bool playAnimation(engine::skeleton::AnimationState& state, int track, const std::string& name, bool loop,
                   const frame::ListenerTable& listeners) {
    // Checked before the state is touched, so an unknown name leaves the track playing what it
    // had.
    if (!state.data().findAnimation(name)) {
        engine::log::warn("screens", "the skeleton has no animation " + name);
        return false;
    }
    frame::setAnimationByName(state, track, name, loop, listeners);
    return true;
}

bool endedInside(const engine::widget::ButtonEvent& e) {
    // Tested before the bounds are read, as an event may come without a target.
    if (e.phase != d::TouchPhase::Ended || !e.target) return false;
    return e.target->contentBounds().contains({e.x, e.y});
}

}  // namespace screens
