/*
 * Turns the phases of one touch into a pressed look and handler calls. Began starts tracking a
 * touch id and takes the input focus for it; Moved only switches the look; Ended or Cancelled
 * stops tracking and gives the focus back. Handlers run after the state for that phase is settled,
 * and any of them may remove the button, which silences those still due.
 */
#include "engine/widget/image_button.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine::widget {

using display::TouchPhase;

std::shared_ptr<ImageButton> ImageButton::create(display::Group* parent, input::Input& input,
                                                 ImageButtonOptions options) {
    // Checked before anything is built, so the frame pointer read below is not null.
    if (!options.sheet || !options.sheet->frame(options.defaultFrame) || !options.sheet->frame(options.overFrame)) {
        log::warn("widget", "button " + options.id + " has no frames " + std::to_string(options.defaultFrame) + "/" +
                                std::to_string(options.overFrame));
        return nullptr;
    }
    std::shared_ptr<ImageButton> b(new ImageButton());
    b->input_ = &input;
    b->inputAlive_ = input.liveness();
    const display::SheetFrame* f = options.sheet->frame(options.defaultFrame);
    // Each dimension falls back by itself: width 0 with height 50 gives the frame's own width and
    // a height of 50.
    const double w = options.width > 0 ? options.width : f->width;
    const double h = options.height > 0 ? options.height : f->height;
    b->defaultImage_ = display::Image::fromSheet(b.get(), options.sheet, options.defaultFrame, w, h);
    b->overImage_ = display::Image::fromSheet(b.get(), options.sheet, options.overFrame, w, h);
    b->overImage_->setVisible(false);
    b->x_ = options.x;
    b->y_ = options.y;
    // Moved only now, because the sheet, frames, size and position are read from options above.
    b->options_ = std::move(options);
    b->name_ = b->options_.id;
    // The button owns this listener, so capturing a shared_ptr would keep the button alive for
    // ever.
    std::weak_ptr<ImageButton> weak = b;
    b->addTouchListener([weak](const display::TouchEvent& ev) {
        auto self = weak.lock();
        return self && self->onTouch(ev);
    });
    if (parent) parent->insert(b);
    return b;
}

// Disabling in mid-press also ends tracking: the rest of that touch is refused, even if the button
// is enabled again before the finger lifts, and onRelease does not run for it.
void ImageButton::setEnabled(bool on) {
    if (removed_) return;
    enabled_ = on;
    if (!on) {
        tracking_ = false;
        setPressedLook(false);
    }
}

void ImageButton::setPressedLook(bool pressed) {
    pressed_ = pressed;
    if (defaultImage_) defaultImage_->setVisible(!pressed);
    if (overImage_) overImage_->setVisible(pressed);
}

bool ImageButton::containsPoint(double x, double y) const {
    return defaultImage_ && defaultImage_->hitsContentPoint({x, y});
}

void ImageButton::onRemoved() {
    tracking_ = false;
    Group::onRemoved();
}

bool ImageButton::onTouch(const display::TouchEvent& ev) {
    // input_ is a raw pointer, so inputAlive_ is asked before any use of it.
    if (removed_ || !enabled_ || !inputAlive_.alive()) return false;
    // A touch that began elsewhere and slides over the button is not the button's: let it pass.
    if (ev.phase != TouchPhase::Began && (!tracking_ || ev.id != trackedId_)) return false;
    // Handlers may remove the button: hold it, and copy each handler before calling it.
    auto self = std::static_pointer_cast<ImageButton>(shared_from_this());
    ButtonEvent be{ev.phase, ev.x, ev.y, ev.id, this, options_.id};
    auto fire = [&](const ButtonHandler& h) {
        // Tested before each call: when onPress or onRelease removes the button, the onEvent that
        // would follow is skipped.
        if (!h || removed_) return;
        auto copy = h;
        copy(be);
    };
    switch (ev.phase) {
        case TouchPhase::Began:
            tracking_ = true;
            trackedId_ = ev.id;
            // With the focus, later phases of this touch still come here after the finger leaves
            // the button, which is how sliding off and back is seen.
            input_->setFocus(self, ev.id);
            setPressedLook(true);
            fire(options_.onPress);
            fire(options_.onEvent);
            break;
        case TouchPhase::Moved:
            setPressedLook(containsPoint(ev.x, ev.y));
            fire(options_.onEvent);
            break;
        case TouchPhase::Ended: {
            // Tracking, look and focus are reset before the handlers, so an onRelease handler
            // already finds isPressed() false. A release outside runs onEvent alone.
            const bool inside = containsPoint(ev.x, ev.y);
            tracking_ = false;
            setPressedLook(false);
            input_->setFocus(nullptr, ev.id);
            if (inside) fire(options_.onRelease);
            fire(options_.onEvent);
            break;
        }
        case TouchPhase::Cancelled:
            tracking_ = false;
            setPressedLook(false);
            input_->setFocus(nullptr, ev.id);
            fire(options_.onEvent);
            break;
    }
    return true;
}

}  // namespace engine::widget
