#pragma once
// The one-thread frame loop. One frame, in this order:
//   input (window events) -> network poll -> timers -> transitions -> physics (step + contacts)
//   -> frame listeners (in the order added) -> render.
// Engine services plug into the input, network, physics and render slots with addHook; a test
// drives frames by hand on a ManualClock with stepFrame / runFrames / runFor.

#include <functional>
#include <memory>
#include <optional>

#include "engine/core/clock.h"
#include "engine/core/dispatch.h"
#include "engine/core/events.h"
#include "engine/core/random.h"
#include "engine/core/timers.h"
#include "engine/core/transitions.h"

namespace engine {

enum class Phase { Input, Network, Physics, Render };

class Runtime {
public:
    using Hook = std::function<void(const FrameEvent&)>;

    // The runtime does not own the clock; keep it alive as long as the runtime.
    explicit Runtime(Clock& clock, double fps = 60);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Clock& clock() { return clock_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    Timers& timers() { return timers_; }
    Transitions& transitions() { return transitions_; }
    FrameEvents& frameEvents() { return frame_; }
    KeyEvents& keyEvents() { return keys_; }
    AppEvents& appEvents() { return app_; }
    Random& random() { return random_; }

    double fps() const { return fps_; }
    double frameIntervalMs() const { return 1000.0 / fps_; }
    // Engine ms since start, as of the frame being run (or the last one).
    double frameTime() const { return lastFrameTime_; }
    std::uint64_t frameCount() const { return frameCount_; }

    ListenerId addHook(Phase phase, Hook hook);
    bool removeHook(Phase phase, ListenerId id);

    // Runs one frame at the clock's current time.
    void stepFrame();
    // With a ManualClock: advance 1/fps and step, n times / until ms have passed.
    void runFrames(int n);
    void runFor(double ms);

    // Real time: frames at fps until quit() or the time limit; returns the exit code.
    int run(std::optional<double> quitAfterMs = std::nullopt);
    void quit(int code = 0) {
        quitRequested_ = true;
        exitCode_ = code;
    }
    bool quitRequested() const { return quitRequested_; }

private:
    ListenerList<Hook>& hooks(Phase phase);
    void runHooks(Phase phase, const FrameEvent& ev);

    Clock& clock_;
    double fps_;
    Dispatcher dispatcher_;
    Timers timers_;
    Transitions transitions_;
    FrameEvents frame_;
    KeyEvents keys_;
    AppEvents app_;
    Random random_;
    ListenerList<Hook> input_, network_, physics_, render_;
    double lastFrameTime_ = 0;
    std::uint64_t frameCount_ = 0;
    bool quitRequested_ = false;
    int exitCode_ = 0;
};

}  // namespace engine
