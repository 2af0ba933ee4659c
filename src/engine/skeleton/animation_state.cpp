/*
 * Plays one animation per track. setAnimation puts an entry on a track, update advances its clock,
 * and apply poses the skeleton and reports events and completion. update ends an entry by the
 * lastTime that apply wrote, so the final pose is applied before the entry goes. Listeners may
 * call back in or destroy this object, so they run through guarded, and when it returns false the
 * callers leave without touching a member.
 */
#include "engine/skeleton/animation_state.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/dispatch.h"
#include "engine/core/log.h"
#include "engine/skeleton/skeleton.h"

namespace engine::skeleton {

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data, Dispatcher* dispatcher)
    : data_(std::move(data)), dispatcher_(dispatcher) {
    // An empty data set stands in for null, so lookups by name need no check.
    if (!data_) data_ = std::make_shared<SkeletonData>();
}

template <class F>
bool AnimationState::guarded(F&& fn) {
    // Taken before the call, because this object may be gone when fn returns; after that only
    // locals are read.
    const auto alive = life_.watch();
    Dispatcher* dispatcher = dispatcher_;
    if (dispatcher) {
        dispatcher->run("skeleton listener", fn);
    } else {
        try {
            fn();
        } catch (const std::exception& e) {
            log::error("skeleton", std::string("listener failed: ") + e.what());
        }
    }
    return alive.alive();
}

bool AnimationState::endEntry(int track, const std::shared_ptr<TrackEntry>& entry) {
    // True means that this object still exists, not that an entry was ended.
    if (!entry || entry->ended) return true;
    // Marked first: a listener that sets a new animation on this track must not end this entry again.
    entry->ended = true;
    // The function is copied, so it survives a listener that replaces or clears it while it runs.
    // The entry's own listener comes before the shared one.
    if (auto fn = entry->listeners.onEnd)
        if (!guarded([&] { fn(track); })) return false;
    if (auto fn = listeners.onEnd)
        if (!guarded([&] { fn(track); })) return false;
    return true;
}

std::shared_ptr<TrackEntry> AnimationState::setAnimation(int track, std::shared_ptr<const Animation> animation,
                                                         bool loop, TrackListeners trackListeners) {
    if (track < 0) throw std::invalid_argument("negative animation track");
    // A null animation leaves the track as it was.
    if (!animation) return nullptr;
    auto entry = std::make_shared<TrackEntry>();
    entry->animation = std::move(animation);
    entry->loop = loop;
    entry->endTime = entry->animation->duration();
    entry->listeners = std::move(trackListeners);

    const auto t = static_cast<std::size_t>(track);
    // An end listener may itself set an animation here; whatever it leaves current is ended in
    // turn, so every entry started is ended once and the last call wins.
    for (;;) {
        // The size and the slot are read again on each round, since a listener may change both. If
        // A's end listener sets B while C is being set, A ends, B starts and ends, and then C
        // takes the track.
        if (t >= tracks_.size()) break;
        auto current = tracks_[t];
        if (!current || current->ended) break;
        if (!endEntry(track, current)) return entry;
    }
    if (t >= tracks_.size()) tracks_.resize(t + 1);
    // Placed before the start listeners run, so they already see it as current.
    tracks_[t] = entry;
    if (auto fn = entry->listeners.onStart)
        if (!guarded([&] { fn(track); })) return entry;
    if (auto fn = listeners.onStart) guarded([&] { fn(track); });
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::setAnimationByName(int track, std::string_view name, bool loop,
                                                               TrackListeners trackListeners) {
    auto anim = data_->findAnimation(name);
    // An unknown name leaves the running animation alone.
    if (!anim) return nullptr;
    return setAnimation(track, std::move(anim), loop, std::move(trackListeners));
}

void AnimationState::update(double delta) {
    delta *= timeScale;
    // Walked by index with the size read each time, because an end listener may add tracks.
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        auto entry = tracks_[i];
        if (!entry) continue;
        entry->time += delta * entry->timeScale;
        // Tests lastTime, not time: an entry of length 1 that reaches 1.1 is still applied at its
        // end, and the next update clears it.
        if (!entry->loop && entry->lastTime >= entry->endTime && !clear(static_cast<int>(i))) return;
    }
}

void AnimationState::apply(Skeleton& skeleton) {
    // A listener that applies again gets a list of its own.
    std::vector<Event> nested;
    // The outer call reuses events_ to save allocations; a nested one must not clear the list
    // still being read.
    std::vector<Event>& events = applying_ == 0 ? events_ : nested;
    // The early returns below skip the matching decrement because the object is gone by then.
    ++applying_;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        auto entry = tracks_[i];
        if (!entry) continue;
        const int track = static_cast<int>(i);
        events.clear();
        double time = entry->time;
        const double lastTime = entry->lastTime;
        const double endTime = entry->endTime;
        // Only a single pass is held at its end. Looped time keeps growing, and Animation::apply
        // folds it.
        if (!entry->loop && time > endTime) time = endTime;
        entry->animation->apply(skeleton, lastTime, time, entry->loop, &events);

        for (std::size_t k = 0; k < events.size(); ++k) {
            const Event ev = events[k];
            if (auto fn = entry->listeners.onEvent)
                if (!guarded([&] { fn(track, ev); })) return;
            if (auto fn = listeners.onEvent)
                if (!guarded([&] { fn(track, ev); })) return;
        }
        // A zero length completes on the first apply, while lastTime is negative. A loop completes
        // when its folded time drops: with length 2, going from 1.9 to 2.1 compares 1.9 with 0.1.
        // A single pass completes when it first reaches the end.
        bool completed;
        if (endTime <= 0) completed = lastTime < 0;
        else if (entry->loop) completed = lastTime >= 0 && std::fmod(lastTime, endTime) > std::fmod(time, endTime);
        else completed = lastTime < endTime && time >= endTime;
        if (completed) {
            // Time 2.1 over length 2 counts as 1 pass. The cap keeps the value within the range of
            // int.
            const int passes = endTime > 0 ? static_cast<int>(std::min(time / endTime, 1e9)) : 1;
            if (auto fn = entry->listeners.onComplete)
                if (!guarded([&] { fn(track, passes); })) return;
            if (auto fn = listeners.onComplete)
                if (!guarded([&] { fn(track, passes); })) return;
        }
        // The next event interval starts here. For a single pass at or past its end this also
        // stops a second completion.
        entry->lastTime = entry->time;
    }
    --applying_;
}

// False only when a listener destroyed this object; an empty or unknown track returns true.
bool AnimationState::clear(int track) {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size()) return true;
    auto entry = tracks_[static_cast<std::size_t>(track)];
    if (!entry) return true;
    if (!endEntry(track, entry)) return false;
    // The end listener may have put another animation on the track: that one stays.
    if (tracks_[static_cast<std::size_t>(track)] == entry) tracks_[static_cast<std::size_t>(track)] = nullptr;
    return true;
}

void AnimationState::clearTrack(int track) { clear(track); }

void AnimationState::clearTracks() {
    // Slots are emptied but not removed, and an animation that an end listener puts on an already
    // cleared track stays.
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (!clear(static_cast<int>(i))) return;
}

// The pointer is borrowed: the entry may be freed once the track lets go of it, unless the caller
// holds the shared pointer from setAnimation.
TrackEntry* AnimationState::getCurrent(int track) const {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size()) return nullptr;
    return tracks_[static_cast<std::size_t>(track)].get();
}

}  // namespace engine::skeleton
