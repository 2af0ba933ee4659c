#include "frame/progress_bar.h"

#include "engine/core/log.h"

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
    if (w <= 0) return;  // the bar's display objects are gone
    const double offset = w * percent / 100 - w;
    const double imageX = layer.imageStartX - offset;
    const double containerX = layer.containerStartX + offset;
    const std::shared_ptr<Lead> lead = layer.lead;
    const std::uint64_t call = ++lead->calls;
    record = percent;
    if (!animated) {
        lead->holder = call;
        layer.image->setX(imageX);
        if (layer.container) layer.container->setX(containerX);
        if (onComplete) onComplete();
        return;
    }
    // A movement writes while no later call has begun to move the layer; writing makes it the
    // layer's holder. An earlier movement that has lost the layer still runs to its end.
    auto move = [lead, call](const std::shared_ptr<d::Object>& object, double to) {
        std::weak_ptr<d::Object> weak = object;
        return engine::TweenProperty{[weak] {
                                         auto o = weak.lock();
                                         return o ? o->x() : 0.0;
                                     },
                                     [weak, lead, call](double x) {
                                         if (lead->holder > call) return;
                                         lead->holder = call;
                                         if (auto o = weak.lock()) o->setX(x);
                                     },
                                     to};
    };
    // One movement carries the layer and its container, so its completion finds both at the value.
    engine::TransitionParams p;
    p.target = layer.container ? layer.container->liveness() : layer.image->liveness();
    p.properties.push_back(move(layer.image, imageX));
    if (layer.container) p.properties.push_back(move(layer.container, containerX));
    p.time = time;
    p.delay = delay;
    p.onComplete = std::move(onComplete);
    transitions_->to(std::move(p));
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
