/*
 * Runs the frame loop. stepFrame reads the clock once and hands that single time to timers,
 * transitions and hooks, so they agree on it within a frame. Three drivers call it: runFrames and
 * runFor first push a ManualClock forward, while run sleeps between frames in real time. They
 * check quitRequested_ between frames, so a quit lets the current frame finish.
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace engine {

Runtime::Runtime(Clock& clock, double fps)
    : clock_(clock),
      fps_(fps > 0 ? fps : 60),
      timers_(dispatcher_),
      transitions_(dispatcher_),
      frame_(dispatcher_),
      keys_(dispatcher_),
      app_(dispatcher_) {
    lastFrameTime_ = clock_.engineMs();
    timers_.setNow(lastFrameTime_);
    transitions_.setNow(lastFrameTime_);
}

ListenerList<Runtime::Hook>& Runtime::hooks(Phase phase) {
    switch (phase) {
        case Phase::Input: return input_;
        case Phase::Network: return network_;
        case Phase::Physics: return physics_;
        case Phase::Render: return render_;
    }
    return render_;
}

ListenerId Runtime::addHook(Phase phase, Hook hook) { return hooks(phase).add(std::move(hook)); }
bool Runtime::removeHook(Phase phase, ListenerId id) { return hooks(phase).remove(id); }

void Runtime::runHooks(Phase phase, const FrameEvent& ev) {
    // Indexed by the numeric value of Phase, so this order must follow the enum.
    static const char* names[] = {"input", "network", "physics", "render"};
    hooks(phase).walk([&](Hook& h) {
        dispatcher_.run(names[static_cast<int>(phase)], [&] { h(ev); });
        return false;
    });
}

void Runtime::stepFrame() {
    const double now = clock_.engineMs();
    // The first frame has no predecessor, so it reports one nominal interval (about 16.67 ms at 60
    // fps). Braces evaluate left to right, so the zero test precedes the increment and the first
    // frame is number 1.
    FrameEvent ev{now, frameCount_ == 0 ? frameIntervalMs() : now - lastFrameTime_, ++frameCount_};
    lastFrameTime_ = now;
    timers_.setNow(now);
    transitions_.setNow(now);
    runHooks(Phase::Input, ev);
    runHooks(Phase::Network, ev);
    timers_.update(now);
    transitions_.update(now);
    runHooks(Phase::Physics, ev);
    frame_.dispatch(ev);
    runHooks(Phase::Render, ev);
}

void Runtime::runFrames(int n) {
    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (!manual) throw std::logic_error("runFrames needs a ManualClock");
    for (int i = 0; i < n && !quitRequested_; ++i) {
        manual->advance(frameIntervalMs());
        stepFrame();
    }
}

void Runtime::runFor(double ms) {
    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (!manual) throw std::logic_error("runFor needs a ManualClock");
    const double end = manual->engineMs() + ms;
    // The last step is shortened to land on end: 20 ms at 60 fps gives steps of 16.67 and 3.33.
    // The tolerance keeps rounding from adding a sliver of a frame.
    while (manual->engineMs() + 1e-9 < end && !quitRequested_) {
        manual->advance(std::min(frameIntervalMs(), end - manual->engineMs()));
        stepFrame();
    }
}

int Runtime::run(std::optional<double> quitAfterMs) {
    using namespace std::chrono;
    const double start = clock_.engineMs();
    auto next = steady_clock::now();
    const auto interval = duration_cast<steady_clock::duration>(duration<double, std::milli>(frameIntervalMs()));
    while (!quitRequested_) {
        stepFrame();
        // Tested after the frame, so a limit of 0 still runs one.
        if (quitAfterMs && clock_.engineMs() - start >= *quitAfterMs) break;
        next += interval;
        auto now = steady_clock::now();
        if (next < now) next = now;  // fell behind: do not race to catch up
        std::this_thread::sleep_until(next);
    }
    return exitCode_;
}

}  // namespace engine
