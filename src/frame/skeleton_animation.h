#pragma once
// The game's two additions to the skeleton runtime (library key SKELETON_ANIMATION):
//  - setAnimationByName takes a listener table; the entry it starts carries the table's callbacks.
//  - one slot tint for the whole process, written into the setup colour of every slot whose name
//    begins with "Light" whenever a skeleton is built: how a fighter's light parts take the
//    player's colour.
// A follow-up animation on the same track is started from a 1 ms one-shot timer, never from
// inside an end listener.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "engine/skeleton/skeleton_json.h"

namespace engine {
class Dispatcher;
}

namespace frame {

// The callbacks of one setAnimationByName call; any may be left empty. They are copied into the
// new track entry, so later changes to the table do not reach it.
struct ListenerTable {
    std::function<void(int track)> onStart;
    std::function<void(int track)> onEnd;
    std::function<void(int track, int passes)> onComplete;
    std::function<void(int track, const engine::skeleton::Event&)> onEvent;
};

// Starts the named animation on the track. Throws std::runtime_error "Animation not found: <name>"
// when the state's skeleton data lack it. The replaced entry's onEnd runs before the new onStart,
// both before this returns. Safe from inside an end listener of the same track: the ending entry
// is not ended a second time.
std::shared_ptr<engine::skeleton::TrackEntry> setAnimationByName(engine::skeleton::AnimationState& state, int track,
                                                                 const std::string& name, bool loop,
                                                                 const ListenerTable& listeners);

class SkeletonAnimation {
public:
    // Skeleton files are read below root, or where the display finds its resources when root is
    // empty; listener errors of the states made here go to the dispatcher.
    explicit SkeletonAnimation(std::filesystem::path root = {}, engine::Dispatcher* dispatcher = nullptr);

    // The tint for every skeleton built from now on, until the next call.
    void setSlotColor(double r, double g, double b, double a);
    engine::skeleton::Color slotColor() const { return tint_; }

    // A copy of the file's data at that scale for the caller to build one skeleton from; nullptr
    // (logged) when the file is missing or not a skeleton.
    std::shared_ptr<engine::skeleton::SkeletonData> readSkeletonData(const std::string& path, double scale);

    // Builds a skeleton into its own group (inserted into parent when given); the "Light" slots of
    // data take the current tint first. Setup pose, no skin, not flipped.
    std::unique_ptr<engine::skeleton::DisplaySkeleton> newSkeleton(std::shared_ptr<engine::skeleton::SkeletonData> data,
                                                                   engine::display::Group* parent = nullptr);
    // An animation state over the skeleton's data (no cross-fade is ever set).
    std::unique_ptr<engine::skeleton::AnimationState> newAnimationState(const engine::skeleton::Skeleton& skeleton);

    // True for slot names whose first five characters are exactly "Light".
    static bool isLightSlot(const std::string& name);

private:
    std::filesystem::path root_;
    engine::skeleton::SkeletonJson json_;
    engine::Dispatcher* dispatcher_;
    engine::skeleton::Color tint_;
};

}  // namespace frame
