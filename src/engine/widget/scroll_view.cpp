/*
 * Scrolls a content group by one number, scrollX_, which both dragging and tweens change through
 * setContentX so that the number and the group's position stay in step. A drag is clamped between
 * minX and maxX; setContentX and scrollToPosition apply no limits. Each touch takes the input
 * focus when it begins, moves the content if dragging is allowed, and is then passed to the
 * listener.
 */
#include "engine/widget/scroll_view.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/display/transition.h"

namespace engine::widget {

using display::TouchPhase;

std::shared_ptr<ScrollView> ScrollView::create(display::Group* parent, input::Input& input, ScrollViewOptions options) {
    std::shared_ptr<ScrollView> v(new ScrollView());
    v->input_ = &input;
    v->inputAlive_ = input.liveness();
    // A negative size becomes 0.
    v->width_ = std::max(0.0, options.width);
    v->height_ = std::max(0.0, options.height);
    v->x_ = options.x;
    v->y_ = options.y;
    // A background catches touches between the content's objects; invisible unless asked for.
    v->background_ = display::Rect::create(v.get(), 0, 0, v->width_, v->height_);
    v->background_->setFill(options.backgroundColor);
    if (options.hideBackground) v->background_->setAlpha(0);
    v->content_ = display::Group::create(v.get());
    v->options_ = std::move(options);
    // Needs width_, height_ and content_, so it comes after they are set; it puts the content's
    // origin at the view's top-left corner.
    v->setContentX(0);
    std::weak_ptr<ScrollView> weak = v;
    v->addTouchListener([weak](const display::TouchEvent& ev) {
        auto self = weak.lock();
        return self && self->onTouch(ev);
    });
    if (parent) parent->insert(v);
    return v;
}

void ScrollView::setContentX(double x) {
    if (removed_) return;
    scrollX_ = x;
    // The content's origin is the view's top-left corner (the view's own origin is its centre).
    content_->setPosition(-width_ / 2 + x, -height_ / 2);
}

double ScrollView::maxX() const { return options_.leftPadding; }

// The leftmost scroll position, where the content's right end plus padding meets the view's right
// edge. With width 600, scrollWidth 1000 and paddings 20 and 30, the range is -430 to 20. Content
// only 300 wide would give 270, so min() pins both limits to 20; std::clamp also requires the
// lower limit not to exceed the upper.
double ScrollView::minX() const {
    const double contentWidth = options_.scrollWidth > 0 ? options_.scrollWidth : content_->localBounds().xMax;
    return std::min(maxX(), width_ - contentWidth - options_.rightPadding);
}

void ScrollView::scrollToPosition(double x, double time, std::function<void()> onComplete) {
    if (removed_ || !inputAlive_.alive()) return;
    auto& transitions = input_->runtime().transitions();
    // Two running tweens would both write scrollX_, so the earlier one is cancelled even when the
    // new move is immediate.
    if (scrollTransition_) transitions.cancel(scrollTransition_);
    scrollTransition_ = 0;
    if (time <= 0) {
        setContentX(x);
        if (onComplete) input_->runtime().dispatcher().run("scroll.onComplete", onComplete);
        return;
    }
    // The tween's closures hold the view weakly, so a running scroll does not keep it alive; once
    // it is gone the getter gives 0 and the setter does nothing.
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    TransitionParams p;
    p.target = liveness();
    p.properties.push_back(TweenProperty{[weak] {
                                             auto v = weak.lock();
                                             return v ? v->scrollX_ : 0.0;
                                         },
                                         [weak](double value) {
                                             if (auto v = weak.lock()) v->setContentX(value);
                                         },
                                         x});
    p.time = time;
    p.easing = easing::outQuad;
    p.onComplete = std::move(onComplete);
    scrollTransition_ = transitions.to(std::move(p));
}

void ScrollView::onRemoved() {
    dragging_ = false;
    Group::onRemoved();
}

bool ScrollView::onTouch(const display::TouchEvent& ev) {
    if (removed_) return false;
    // Keeps the view alive to the end of this call, even if the listener drops the last other
    // reference.
    auto self = std::static_pointer_cast<ScrollView>(shared_from_this());
    const bool canDrag = !options_.isLocked && !options_.horizontalScrollDisabled;
    switch (ev.phase) {
        case TouchPhase::Began:
            input_->setFocus(self, ev.id);
            // A touch that begins while locked never drags, even if the view is unlocked before it
            // ends. Locking in mid-drag stops the movement, since canDrag is worked out anew for
            // each event.
            dragging_ = canDrag;
            dragStartX_ = scrollX_;
            break;
        case TouchPhase::Moved:
            // Measured from the start of the touch, not the last event, so clamping builds up no
            // error: a start at -100 and a finger going from 400 to 350 give -150.
            if (dragging_ && canDrag) setContentX(std::clamp(dragStartX_ + (ev.x - ev.xStart), minX(), maxX()));
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            dragging_ = false;
            input_->setFocus(nullptr, ev.id);
            break;
    }
    // Runs after the move is applied, so the listener reads the new contentX().
    if (options_.listener) {
        auto listener = options_.listener;
        listener(ev);
    }
    return true;
}

}  // namespace engine::widget
