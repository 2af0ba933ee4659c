/*
 * Bridges skeleton files and the skeleton runtime. A fighter is built in steps: readSkeletonData
 * gives the data, newSkeleton tints and wraps it, newAnimationState makes a state over the same
 * data, and setAnimationByName then starts animations on that state. The tint is the only value
 * carried between calls, so setSlotColor must come before newSkeleton to have an effect.
 */
#include "frame/skeleton_animation.h"

#include <algorithm>
#include <stdexcept>

#include "engine/display/image.h"

namespace frame {

using namespace engine::skeleton;

std::shared_ptr<TrackEntry> setAnimationByName(AnimationState& state, int track, const std::string& name, bool loop,
                                               const ListenerTable& listeners) {
    auto animation = state.data().findAnimation(name);
    // Checked before setAnimation, so an unknown name leaves the track's current entry running.
    if (!animation) throw std::runtime_error("Animation not found: " + name);
    TrackListeners copy{listeners.onStart, listeners.onEnd, listeners.onComplete, listeners.onEvent};
    return state.setAnimation(track, std::move(animation), loop, std::move(copy));
}

SkeletonAnimation::SkeletonAnimation(std::filesystem::path root, engine::Dispatcher* dispatcher)
    : root_(std::move(root)), dispatcher_(dispatcher) {}

void SkeletonAnimation::setSlotColor(double r, double g, double b, double a) {
    // Out-of-range channels are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    tint_ = {unit(r), unit(g), unit(b), unit(a)};
}

std::shared_ptr<SkeletonData> SkeletonAnimation::readSkeletonData(const std::string& path, double scale) {
    const std::filesystem::path file = root_.empty() ? engine::display::resolveResource(path) : root_ / path;
    return json_.readFile(file.string(), scale);
}

bool SkeletonAnimation::isLightSlot(const std::string& name) { return name.compare(0, 5, "Light") == 0; }

std::unique_ptr<DisplaySkeleton> SkeletonAnimation::newSkeleton(std::shared_ptr<SkeletonData> data,
                                                                engine::display::Group* parent) {
    if (!data) data = std::make_shared<SkeletonData>();
    // The tint is written into the caller's data, not a copy, so skeletons sharing one data object
    // would share its latest tint.
    for (auto& slot : data->slots)
        if (isLightSlot(slot.name)) slot.color = tint_;
    return std::make_unique<DisplaySkeleton>(std::move(data), parent);
}

std::unique_ptr<AnimationState> SkeletonAnimation::newAnimationState(const Skeleton& skeleton) {
    return std::make_unique<AnimationState>(skeleton.dataPtr(), dispatcher_);
}

}  // namespace frame
