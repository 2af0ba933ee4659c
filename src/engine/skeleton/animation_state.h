#pragma once
// Animation tracks over one skeleton's data. A new animation on a track replaces the old one at
// once (there is no cross-fade). Per frame: update(step), apply(skeleton), then the skeleton's
// updateWorldTransform().
//
// Each entry ends exactly once: its end listener runs when it is replaced or cleared, and an
// animation set from inside that listener becomes the track's entry without ending anything again.
// A listener may even destroy the state (the figure it belongs to is gone): the call that ran it
// returns at once.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/skeleton/animation.h"
#include "engine/skeleton/skeleton_data.h"

namespace engine {
class Dispatcher;
}

namespace engine::skeleton {

class Skeleton;

struct TrackListeners {
    std::function<void(int track)> onStart;
    std::function<void(int track)> onEnd;
    std::function<void(int track, int passes)> onComplete;
    std::function<void(int track, const Event&)> onEvent;
};

struct TrackEntry {
    std::shared_ptr<const Animation> animation;
    bool loop = false;
    double time = 0;
    double lastTime = -1;  // time at the last apply; below 0 before the first
    double endTime = 0;    // the animation's duration
    double timeScale = 1;
    TrackListeners listeners;
    bool ended = false;  // the end listener has been called (or is running)
};

class AnimationState {
public:
    // Listener exceptions go to the dispatcher's unhandled-error listeners (or the engine log
    // without one) and leave the tracks consistent.
    explicit AnimationState(std::shared_ptr<const SkeletonData> data, Dispatcher* dispatcher = nullptr);

    const SkeletonData& data() const { return *data_; }

    // Replaces the track's entry. Throws std::invalid_argument for a negative track.
    std::shared_ptr<TrackEntry> setAnimation(int track, std::shared_ptr<const Animation> animation, bool loop,
                                             TrackListeners listeners = {});
    // nullptr (nothing changed) when the data lack the animation.
    std::shared_ptr<TrackEntry> setAnimationByName(int track, std::string_view name, bool loop,
                                                   TrackListeners listeners = {});

    // Advances every track's time by delta seconds; a non-looping entry whose last apply reached
    // its end is cleared here.
    void update(double delta);
    void apply(Skeleton& skeleton);

    // Ends and empties the track; the skeleton keeps its pose.
    void clearTrack(int track);
    void clearTracks();
    TrackEntry* getCurrent(int track) const;
    int trackCount() const { return static_cast<int>(tracks_.size()); }

    double timeScale = 1;
    // The state's own listeners, after each entry's.
    TrackListeners listeners;

private:
    // These return false when a listener destroyed this state: the caller must stop at once.
    bool endEntry(int track, const std::shared_ptr<TrackEntry>& entry);
    bool clear(int track);
    template <class F>
    bool guarded(F&& fn);

    std::shared_ptr<const SkeletonData> data_;
    Dispatcher* dispatcher_;
    std::vector<std::shared_ptr<TrackEntry>> tracks_;
    std::vector<Event> events_;
    int applying_ = 0;
    Liveness life_;
};

}  // namespace engine::skeleton
