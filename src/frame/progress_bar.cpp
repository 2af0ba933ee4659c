/*
 * Builds layered bars from atlas frames and moves their fill layers to show a percentage. new_()
 * creates the group, the images and their clipping containers, notes each one's start position and
 * applies the defaults. The three public setters differ only in when they animate; all end in
 * Bar::set(), which computes targets from those start positions, never from the current ones, so
 * repeated sets do not drift. Bars keep a pointer to the Transitions object, which must outlive
 * them.
 */
#include "frame/progress_bar.h"

#include "engine/core/log.h"
#include "engine/display/transition.h"

namespace frame {

namespace d = engine::display;

progress_bar::progress_bar(engine::Transitions& transitions, double contentWidth, double contentHeight)
    : transitions_(transitions), defaultX_(contentWidth / 2), defaultY_(contentHeight / 2) {}

std::shared_ptr<progress_bar::Bar> progress_bar::new_(const ProgressBarOptions& o) {
    // A destroyed texture is refused like a missing one, before any display object is made.
    if (!o.texture || o.texture->isDestroyed()) {
        engine::log::warn("progress_bar", "bar " + o.name + " has no texture");
        return nullptr;
    }
    auto bar = std::shared_ptr<Bar>(new Bar());
    bar->transitions_ = &transitions_;
    bar->useContainer_ = o.useContainer;
    bar->name_ = o.name;
    bar->group_ = d::Group::create(o.group);

    auto makeLayer = [&](const std::string& frame) -> std::shared_ptr<d::Image> {
        auto index = o.texture->getFrameIndex(frame);
        if (!index) return nullptr;
        auto img = d::Image::fromSheet(bar->group_.get(), o.texture->getImageSheet(), *index);
        if (img) img->setPosition(img->width() / 2, img->height() / 2);  // top-left at the group's origin
        return img;
    };
    // The order of these four calls is the stacking order, with later images drawn above earlier
    // ones.
    bar->empty_ = makeLayer(o.empty);
    bar->layers_[0].image = makeLayer(o.red);
    bar->layers_[1].image = makeLayer(o.green);
    bar->layers_[2].image = makeLayer(o.full);
    if (!bar->empty_ || !bar->layers_[0].image || !bar->layers_[1].image || !bar->layers_[2].image) {
        engine::log::warn("progress_bar", "bar " + o.name + " lacks one of its frames");
        // The group may already hold some of the images, so it is taken off the display before
        // giving up.
        bar->group_->removeSelf();
        return nullptr;
    }
    if (o.color == "red") bar->layers_[2].image->setFill({1, 0, 0, 1});
    if (o.color == "green") bar->layers_[2].image->setFill({0, 1, 0, 1});

    // Each container is centred on the empty frame, so a fill frame of another size still sits in
    // its middle.
    const double cx = bar->empty_->width() / 2, cy = bar->empty_->height() / 2;
    for (auto& layer : bar->layers_) {
        if (o.useContainer) {
            layer.container = d::Container::create(bar->group_.get(), layer.image->width(), layer.image->height());
            layer.container->setPosition(cx, cy);
            layer.container->insert(layer.image);
            layer.image->setPosition(0, 0);
            layer.containerStartX = cx;
        }
        // Must be read after the image was placed inside its container: the start is then 0,
        // otherwise half the image's width.
        layer.imageStartX = layer.image->x();
    }
    bar->group_->setPosition(o.x.value_or(defaultX_), o.y.value_or(defaultY_));
    if (o.defaultRed) bar->setRedProgress(*o.defaultRed);
    if (o.defaultGreen) bar->setGreenProgress(*o.defaultGreen);
    // Called without times, this animates with the 1 ms defaults, while the red and green defaults
    // above apply at once.
    if (o.defaultProgress) bar->setProgress(*o.defaultProgress);
    return bar;
}

void progress_bar::Bar::set(Layer& layer, double percent, bool animated, double time, double delay, Done onComplete,
                            double& record) {
    const double w = layer.image ? layer.image->width() : 0;
    // Returning here leaves the recorded percent unchanged and does not call onComplete.
    if (w <= 0) return;  // the bar's display objects are gone
    // An old movement left running would keep pulling the layer towards its former target.
    if (layer.imageMove) transitions_->cancel(layer.imageMove);
    if (layer.containerMove) transitions_->cancel(layer.containerMove);
    layer.imageMove = layer.containerMove = 0;

    // For w = 200 and 25 percent the offset is 50 - 200 = -150. The container moves 150 left and
    // the image 150 right inside it, so the picture stays still on screen while only its left 50
    // units remain in the clip. At 100 percent the offset is 0.
    const double offset = w * percent / 100 - w;
    const double imageX = layer.imageStartX - offset;
    const double containerX = layer.containerStartX + offset;
    if (animated) {
        // The completion goes with the movement that ends last (the container's, made second), so
        // a set from inside it finds both at the value.
        d::TweenOptions io;
        io.time = time;
        io.delay = delay;
        // The callback is moved just once: to the image's tween when there is no container,
        // otherwise to the container's.
        if (!layer.container) io.onComplete = std::move(onComplete);
        layer.imageMove = d::transitionTo(*transitions_, layer.image, d::TweenTo{.x = imageX}, std::move(io));
        if (layer.container) {
            d::TweenOptions co;
            co.time = time;
            co.delay = delay;
            co.onComplete = std::move(onComplete);
            layer.containerMove = d::transitionTo(*transitions_, layer.container, d::TweenTo{.x = containerX}, co);
        }
    } else {
        layer.image->setX(imageX);
        if (layer.container) layer.container->setX(containerX);
    }
    // The target is recorded as soon as the movement is set up, so the getters return the final
    // value while the bar is still moving. It also precedes the immediate callback, which can
    // therefore read the new value.
    record = percent;
    if (!animated && onComplete) onComplete();
}

// Both time and delay must be 0 to skip the animation: a time of 0 alone keeps the default delay
// of 1 and still goes through a tween.
void progress_bar::Bar::setProgress(double percent, std::optional<double> time, std::optional<double> delay,
                                    Done onComplete) {
    // No time and no delay: at once, so a movement set right after starts from here.
    const double t = time.value_or(1), d = delay.value_or(1);
    set(layers_[2], percent, t > 0 || d > 0, t, d, std::move(onComplete), progress_);
}

// The presence of a time decides, not its size: 0 still makes a tween. Without a time the delay is
// ignored and onComplete is dropped, not called.
void progress_bar::Bar::setGreenProgress(double percent, std::optional<double> time, std::optional<double> delay,
                                         Done onComplete) {
    set(layers_[1], percent, time.has_value(), time.value_or(0), delay.value_or(0),
        time ? std::move(onComplete) : Done{}, green_);
}

// Follows the same rules as the green setter, on layer 0 and its own record.
void progress_bar::Bar::setRedProgress(double percent, std::optional<double> time, std::optional<double> delay,
                                       Done onComplete) {
    set(layers_[0], percent, time.has_value(), time.value_or(0), delay.value_or(0),
        time ? std::move(onComplete) : Done{}, red_);
}

}  // namespace frame
