/*
 * Reads a timed touch script from text and plays it against an Input, one finger at a time. The
 * parser turns each line into a step with a time, an action and its arguments, and collects errors
 * by line number. The player hooks the runtime's input phase and on each frame runs the steps that
 * have fallen due, strictly in file order. A step that cannot run yet holds back those after it,
 * and a drag is spread over later frames. The first failure stops playback for good.
 */
#include "engine/input/touch_script.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"

namespace engine::input {

namespace {

constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr const char* kLog = "touch script";

bool readNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be a finite number: "2.5" passes, "2.5s", "inf" and "nan" do not.
    return end && *end == '\0' && std::isfinite(out);
}

// "X,Y" or a name.
bool readTarget(const std::string& text, ScriptTarget& out) {
    // Any comma makes it a point, so names cannot contain one. "120,80" gives x 120 and y 80;
    // "10,20,30" fails because "20,30" is not a number.
    if (const auto comma = text.find(','); comma != std::string::npos) {
        return readNumber(text.substr(0, comma), out.x) && readNumber(text.substr(comma + 1), out.y);
    }
    out.name = text;
    return !text.empty();
}

// The same words the parser accepts, so a log line can be matched to its script line.
std::string actionName(ScriptStep::Action a) {
    switch (a) {
        case ScriptStep::Action::Tap: return "tap";
        case ScriptStep::Action::Press: return "press";
        case ScriptStep::Action::Move: return "move";
        case ScriptStep::Action::Release: return "release";
        case ScriptStep::Action::Cancel: return "cancel";
        case ScriptStep::Action::Drag: return "drag";
        case ScriptStep::Action::Wait: return "wait";
        case ScriptStep::Action::Screenshot: return "screenshot";
        case ScriptStep::Action::Quit: return "quit";
    }
    return "?";
}

std::string describe(const ScriptTarget& t) {
    if (!t.name.empty()) return t.name;
    std::ostringstream s;
    s << t.x << "," << t.y;
    return s.str();
}

// An object counts as shown only if it and all its ancestors are visible and not removed.
bool shownChain(const display::Object& o) {
    for (const display::Object* p = &o; p; p = p->parent())
        if (p->isRemoved() || !p->isVisible()) return false;
    return true;
}

}  // namespace

// A bad line adds its error and is left out while parsing goes on, so one pass reports problems
// across the whole script. The result can therefore hold steps even when errors is not empty.
// "+0.5 tap ok" becomes a relative step of 0.5 seconds with the target name ok.
TouchScript parseTouchScript(const std::string& text, std::vector<std::string>& errors) {
    TouchScript script;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A # starts a comment anywhere in the line, even inside a word.
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        auto error = [&](const std::string& why) { errors.push_back("line " + std::to_string(lineNo) + ": " + why); };
        ScriptStep step;
        step.line = lineNo;
        std::string when = w[0];
        if (!when.empty() && when[0] == '+') {
            step.relative = true;
            when.erase(0, 1);
        }
        if (!readNumber(when, step.seconds) || step.seconds < 0) {
            error("'" + w[0] + "' is not a time in seconds (6, 2.5 or +0.5)");
            continue;
        }
        if (w.size() < 2) {
            error("no action after the time");
            continue;
        }
        const std::string& action = w[1];
        // Counts the words after the time and the action; w[2] is the first of them.
        const std::size_t args = w.size() - 2;
        auto needs = [&](std::size_t least, std::size_t most, const char* form) {
            if (args < least || args > most) {
                error(action + " takes " + form);
                return false;
            }
            return true;
        };
        using A = ScriptStep::Action;
        bool ok = true;
        if (action == "tap" || action == "press" || action == "move" || action == "release") {
            step.action = action == "tap"     ? A::Tap
                          : action == "press" ? A::Press
                          : action == "move"  ? A::Move
                                              : A::Release;
            // needs comes first, as it guards the access to w[2]. It reports a wrong count itself,
            // so the next line adds a message only when the count was right and the target was
            // not.
            ok = needs(1, 1, "one target (a name or X,Y)") && readTarget(w[2], step.target);
            if (!ok && args == 1) error("'" + w[2] + "' is not a target (a name or X,Y)");
        } else if (action == "cancel" || action == "quit") {
            step.action = action == "cancel" ? A::Cancel : A::Quit;
            ok = needs(0, 0, "nothing more");
        } else if (action == "drag") {
            step.action = A::Drag;
            ok = needs(2, 3, "two targets and an optional time in ms");
            if (ok && (!readTarget(w[2], step.target) || !readTarget(w[3], step.to))) {
                error("drag needs two targets (names or X,Y)");
                ok = false;
            }
            // Without a third argument dragMs keeps the step's default.
            if (ok && args == 3 && (!readNumber(w[4], step.dragMs) || step.dragMs < 0)) {
                error("'" + w[4] + "' is not a time in ms");
                ok = false;
            }
        } else if (action == "wait") {
            step.action = A::Wait;
            ok = needs(1, 2, "a name and an optional time in seconds");
            if (ok) step.target.name = w[2];
            if (ok && args == 2 && (!readNumber(w[3], step.waitSeconds) || step.waitSeconds < 0)) {
                error("'" + w[3] + "' is not a time in seconds");
                ok = false;
            }
        } else if (action == "screenshot") {
            step.action = A::Screenshot;
            ok = needs(1, 1, "a file name");
            if (ok) step.file = w[2];
        } else {
            error("unknown action '" + action + "'");
            ok = false;
        }
        if (ok) script.steps.push_back(std::move(step));
    }
    return script;
}

TouchScript loadTouchScript(const std::filesystem::path& file, std::vector<std::string>& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back("cannot read " + file.string());
        return {};
    }
    std::string text;
    // One byte more than the limit is asked for, so a file that is too large shows itself without
    // being read in full.
    text.resize(kMaxScriptBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount is the number of bytes really read; a shorter file ends the read early and that is no
    // error. Carriage returns may remain, but the parser splits words at white space and drops
    // them.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
        errors.push_back(file.string() + " is larger than 1 MiB");
        return {};
    }
    return parseTouchScript(text, errors);
}

TouchScriptPlayer::TouchScriptPlayer(Runtime& runtime, Input& input, std::shared_ptr<display::Group> root,
                                     TouchScript script, TouchScriptHooks hooks)
    : runtime_(runtime), input_(input), root_(std::move(root)), script_(std::move(script)), hooks_(std::move(hooks)) {
    // Absolute times in the script count from the moment the player is made, and so does a
    // relative time in the first step.
    startMs_ = previousMs_ = runtime_.clock().engineMs();
    // The hook captures this, so the player must stay at one address until its destructor removes
    // the hook.
    hook_ = runtime_.addHook(Phase::Input, [this](const FrameEvent& e) { onFrame(e.time); });
}

TouchScriptPlayer::~TouchScriptPlayer() { runtime_.removeHook(Phase::Input, hook_); }

std::shared_ptr<display::Object> TouchScriptPlayer::findShown(const display::Group& root, const std::string& name) {
    std::shared_ptr<display::Object> found;
    for (auto& o : root.findAllByName(name))
        if (shownChain(*o)) found = o;  // later in drawing order lies on top
    return found;
}

void TouchScriptPlayer::onFrame(double nowMs) {
    if (failed_) return;
    if (dragging_) {
        // Progress from 0 to 1, where a drag without a duration is complete at once. A 200 ms drag
        // begun at 1000 is at 0.25 when the frame time is 1050.
        const double t = dragMs_ > 0 ? std::min(1.0, (nowMs - dragStartMs_) / dragMs_) : 1.0;
        const display::Point p{dragFrom_.x + (dragTo_.x - dragFrom_.x) * t,
                               dragFrom_.y + (dragTo_.y - dragFrom_.y) * t};
        send(display::TouchPhase::Moved, p);
        if (t < 1) return;
        // The last frame sends a move to the end point first, then the end there.
        send(display::TouchPhase::Ended, dragTo_);
        dragging_ = false;
        previousMs_ = nowMs;
        // The drag step is counted as done only here, because the loop below returns before
        // advancing when a drag begins. Steps after it may still run in this same frame.
        ++next_;
    }
    // Several steps may fall due in one frame; each runs in order.
    while (!failed_ && !dragging_ && next_ < script_.steps.size()) {
        // False means not due, held back or failed. The step stays current, so in the first two
        // cases it is tried again next frame.
        if (!run(script_.steps[next_], nowMs)) return;
        if (dragging_) return;  // the drag finishes on later frames
        previousMs_ = nowMs;
        ++next_;
    }
}

bool TouchScriptPlayer::run(const ScriptStep& step, double nowMs) {
    // A relative time counts from the frame in which the previous step finished, not from when it
    // was due. With a start at 2000, "6" is due at 8000; if it runs at 8010, a following "+0.5" is
    // due at 8510.
    const double due = (step.relative ? previousMs_ : startMs_) + step.seconds * 1000;
    if (nowMs < due) return false;
    using A = ScriptStep::Action;
    const std::string where = "line " + std::to_string(step.line) + ": " + actionName(step.action);
    // While a scene change runs, touches go nowhere: touch steps wait for it to end.
    const bool touches = step.action != A::Screenshot && step.action != A::Quit;
    if (touches && input_.blocked()) return false;
    switch (step.action) {
        case A::Wait: {
            // With no root there is nothing to look in, and the wait passes at once.
            if (!root_ || findShown(*root_, step.target.name)) {
                waitingSince_.reset();
                log::info(kLog, where + " " + step.target.name + ": shown");
                return true;
            }
            // The timeout runs from the first check that did not find the object, not from the
            // step's due time. It is reset on either outcome, so the next wait starts afresh.
            if (!waitingSince_) waitingSince_ = nowMs;
            if (nowMs - *waitingSince_ > step.waitSeconds * 1000) {
                waitingSince_.reset();
                fail(step, step.target.name + " was not shown within " + std::to_string(step.waitSeconds) + " s");
            }
            return false;
        }
        case A::Tap:
        case A::Press:
        case A::Move:
        case A::Release: {
            auto p = resolve(step, step.target);
            // resolve has already reported the failure and stopped the script.
            if (!p) return false;
            log::info(kLog, where + " " + describe(step.target));
            // A tap sends its press and its end in one frame at the same point, even if the press
            // moves the object.
            if (step.action == A::Tap || step.action == A::Press) send(display::TouchPhase::Began, *p);
            if (step.action == A::Move) send(display::TouchPhase::Moved, *p);
            if (step.action == A::Tap || step.action == A::Release) send(display::TouchPhase::Ended, *p);
            return true;
        }
        case A::Cancel:
            log::info(kLog, where);
            // A cancel has no target, so it uses the point of the last touch sent.
            send(display::TouchPhase::Cancelled, last_);
            return true;
        case A::Drag: {
            auto from = resolve(step, step.target);
            // The second target is looked up only if the first was found, so one step does not
            // fail twice. Both points are fixed here; objects that move during the drag are not
            // followed.
            auto to = from ? resolve(step, step.to) : std::nullopt;
            if (!from || !to) return false;
            log::info(kLog, where + " " + describe(step.target) + " -> " + describe(step.to));
            send(display::TouchPhase::Began, *from);
            dragging_ = true;
            dragFrom_ = *from;
            dragTo_ = *to;
            dragStartMs_ = nowMs;
            dragMs_ = step.dragMs;
            return true;
        }
        case A::Screenshot: {
            // A missing hook counts as not written. That is only a warning, and the script goes
            // on.
            const bool ok = hooks_.screenshot && hooks_.screenshot(step.file);
            if (ok) log::info(kLog, where + " " + step.file);
            else log::warn(kLog, where + " " + step.file + ": not written");
            return true;
        }
        case A::Quit:
            log::info(kLog, where);
            if (hooks_.quit) hooks_.quit();
            return true;
    }
    return true;
}

std::optional<display::Point> TouchScriptPlayer::resolve(const ScriptStep& step, const ScriptTarget& target) {
    // An empty name marks a target given as X,Y.
    if (target.name.empty()) return display::Point{target.x, target.y};
    auto o = root_ ? findShown(*root_, target.name) : nullptr;
    // A named target must be shown when its step runs; there is no retry, so a script puts a wait
    // before objects that appear later.
    if (!o) {
        fail(step, "no object called " + target.name + " is shown");
        return std::nullopt;
    }
    return TouchDriver::centreOf(*o);
}

void TouchScriptPlayer::send(display::TouchPhase phase, display::Point p) {
    last_ = p;
    input_.dispatchTouch(TouchInput{kTouchId, phase, p.x, p.y});
}

void TouchScriptPlayer::fail(const ScriptStep& step, const std::string& why) {
    // Set before the hook is called; from then on onFrame returns at once and no further step
    // runs.
    failed_ = true;
    const std::string text = "line " + std::to_string(step.line) + ": " + why;
    log::error(kLog, text);
    if (hooks_.failed) hooks_.failed(text);
}

}  // namespace engine::input
