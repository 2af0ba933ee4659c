#pragma once
// Headless play: a small text file of timed touches, played into the input service as a finger
// would, so a whole visit can run without a person and be checked from its screenshots and log.
//
//     # WHEN  ACTION  ARGUMENTS        ('#' starts a comment; blank lines are skipped)
//     6       wait    mainmenu.startBtn 20
//     +0.5    tap     mainmenu.startBtn
//     +1      drag    600,700 1200,700 400
//     +2      screenshot after-start.png
//     +1      quit
//
// WHEN is seconds since the script started ("6", "2.5") or since the previous step ran ("+0.5").
// A target is a display object's name (its centre; of several objects so named, the topmost one
// shown) or content coordinates "X,Y". Actions:
//     tap T            a touch begins and ends at T
//     press T          a touch begins at T
//     move T           the touch moves to T
//     release T        the touch ends at T
//     cancel           the touch is cancelled where it is
//     drag T1 T2 [MS]  begins at T1, moves to T2 over MS ms (default 300), ends there
//     wait NAME [S]    waits until an object called NAME is shown, at most S seconds (default 30)
//     screenshot FILE  writes a PNG of the screen
//     quit             leaves the program
// While a scene change runs (touches go nowhere then), every step but screenshot and quit waits
// for it to end; a wait ends only once its object is shown and touches arrive again. A named
// target that is not shown when its step comes, or a wait that runs out, fails the script: it is
// logged and the player's failure callback runs (the game then quits with status 3).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/listeners.h"
#include "engine/display/object.h"

namespace engine {
class Runtime;
}
namespace engine::input {
class Input;
}

namespace engine::input {

struct ScriptTarget {
    std::string name;  // empty: the point below
    double x = 0, y = 0;
};

struct ScriptStep {
    enum class Action { Tap, Press, Move, Release, Cancel, Drag, Wait, Screenshot, Quit };
    int line = 0;
    double seconds = 0;
    bool relative = false;  // seconds after the previous step
    Action action = Action::Tap;
    ScriptTarget target, to;
    double dragMs = 300;
    double waitSeconds = 30;
    std::string file;  // screenshot
};

struct TouchScript {
    std::vector<ScriptStep> steps;
};

// Every malformed line gives one error ("line 3: ..."); the script is only good without errors.
TouchScript parseTouchScript(const std::string& text, std::vector<std::string>& errors);
// Reads and parses a file; a file that cannot be read is one error.
TouchScript loadTouchScript(const std::filesystem::path& file, std::vector<std::string>& errors);

struct TouchScriptHooks {
    std::function<bool(const std::filesystem::path&)> screenshot;  // false when it could not be written
    std::function<void()> quit;
    std::function<void(const std::string& why)> failed;
};

class TouchScriptPlayer {
public:
    static constexpr std::uint64_t kTouchId = 7;  // apart from the mouse's 0

    // Starts at once: times count from now. The root is where names are looked up.
    TouchScriptPlayer(Runtime& runtime, Input& input, std::shared_ptr<display::Group> root, TouchScript script,
                      TouchScriptHooks hooks);
    ~TouchScriptPlayer();
    TouchScriptPlayer(const TouchScriptPlayer&) = delete;
    TouchScriptPlayer& operator=(const TouchScriptPlayer&) = delete;

    bool finished() const { return next_ >= script_.steps.size() && !dragging_; }
    bool hasFailed() const { return failed_; }

    // The topmost shown object of that name below root, if any.
    static std::shared_ptr<display::Object> findShown(const display::Group& root, const std::string& name);

private:
    void onFrame(double nowMs);
    // False while the step waits for its moment or its object.
    bool run(const ScriptStep& step, double nowMs);
    std::optional<display::Point> resolve(const ScriptStep& step, const ScriptTarget& target);
    void send(display::TouchPhase phase, display::Point p);
    void fail(const ScriptStep& step, const std::string& why);

    Runtime& runtime_;
    Input& input_;
    std::shared_ptr<display::Group> root_;
    TouchScript script_;
    TouchScriptHooks hooks_;
    ListenerId hook_ = 0;
    double startMs_ = 0, previousMs_ = 0;
    std::size_t next_ = 0;
    std::optional<double> waitingSince_;
    bool failed_ = false;
    display::Point last_{};
    // A drag under way: from, to, start time.
    bool dragging_ = false;
    display::Point dragFrom_{}, dragTo_{};
    double dragStartMs_ = 0, dragMs_ = 0;
};

}  // namespace engine::input
