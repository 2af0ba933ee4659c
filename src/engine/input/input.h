#pragma once
// Touches, keys and window events. Touches come from the mouse (id 0) and from touch devices,
// in content units; they are hit-tested from the top of the display down, and the first listener
// that returns true stops the event. A touch id with a focus object goes to that object alone.
// With multitouch off only the first touch down is followed; others are ignored until they end.
// Keys: Escape and the Android back key arrive as "back".
// Suspend and resume: a phone's background and foreground events, or a desktop window minimised and
// then restored or focused again; a resume is raised only after a suspend, once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/events.h"
#include "engine/core/listeners.h"
#include "engine/core/liveness.h"
#include "engine/display/object.h"
#include "engine/display/stage.h"

union SDL_Event;

namespace engine {
class Runtime;
}

namespace engine::display {
class Renderer;
}

namespace engine::input {

using display::TouchEvent;
using display::TouchListener;
using display::TouchPhase;

// A touch as it arrives from a device or a test, in content units.
struct TouchInput {
    std::uint64_t id = 0;
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;
};

// What a text field hears while it has keyboard focus.
struct TextInputEvent {
    enum class Kind { Text, Backspace, Submit };
    Kind kind = Kind::Text;
    std::string text;  // UTF-8, for Kind::Text
};
using TextSink = std::function<void(const TextInputEvent&)>;

class Input {
public:
    Input(engine::Runtime& runtime, display::Stage& stage);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Polls SDL's events in the runtime's input phase (needs SDL video started, as the renderer
    // does); without attach, only injected touches and keys arrive.
    void attach(display::Renderer* renderer = nullptr);
    void detach();
    // Handles one SDL event (the poll loop calls this; tests may too).
    void handleSdlEvent(const SDL_Event& ev);

    // --- touches ---
    // Returns true when a listener handled the touch.
    bool dispatchTouch(const TouchInput& touch);
    // nullptr releases the touch's focus.
    void setFocus(const std::shared_ptr<display::Object>& object, std::uint64_t touchId = 0);
    void clearFocus();  // every touch
    std::shared_ptr<display::Object> focus(std::uint64_t touchId = 0) const;
    void setMultitouch(bool on);
    bool multitouch() const { return multitouch_; }
    // While blocked (a scene change in progress) touches go nowhere.
    void setBlocked(bool blocked) { blocked_ = blocked; }
    bool blocked() const { return blocked_; }
    // Listeners of the whole stage: they hear what no object handled.
    ListenerId addStageListener(TouchListener fn) { return stageListeners_.add(std::move(fn)); }
    bool removeStageListener(ListenerId id) { return stageListeners_.remove(id); }
    // The objects a touch at that content point would reach, top first (for tests and diagnostics).
    std::vector<std::shared_ptr<display::Object>> hitObjects(display::Point content) const;

    // --- keys ---
    bool dispatchKey(const KeyEvent& key);

    // --- suspend and resume ---
    // Raise the application's Suspend (unless suspended already) and Resume (only after a
    // suspend); the window events come here, and so may other sources (a stop at the terminal).
    void suspendApp();
    void resumeApp();
    bool appSuspended() const { return suspended_; }

    // --- text input ---
    // A sink receives typed text until it is replaced or cleared (starts and stops SDL text input).
    void setTextSink(TextSink sink, const void* owner);
    void clearTextSink(const void* owner);
    bool hasTextSink() const { return static_cast<bool>(textSink_); }
    void dispatchText(const TextInputEvent& ev);

    engine::Runtime& runtime() { return runtime_; }
    // Ends with the input service: widgets that outlive it check before calling back.
    Liveness::Watch liveness() const { return life_.watch(); }
    display::Stage& stage() { return stage_; }

private:
    struct Active {
        double xStart = 0, yStart = 0;
    };
    void collect(const std::shared_ptr<display::Object>& o, display::Point p, bool visibleChain,
                 std::vector<std::shared_ptr<display::Object>>& out) const;
    bool deliver(const std::shared_ptr<display::Object>& o, TouchEvent ev);
    display::Point windowToContent(double wx, double wy) const;
    std::uint64_t fingerTouchId(std::int64_t finger, bool create);

    engine::Runtime& runtime_;
    display::Stage& stage_;
    display::Renderer* renderer_ = nullptr;
    ListenerId hookId_ = 0;
    bool attached_ = false;
    bool multitouch_ = false;
    bool blocked_ = false;
    std::map<std::uint64_t, std::weak_ptr<display::Object>> focus_;
    std::map<std::uint64_t, Active> active_;
    std::set<std::uint64_t> ignored_;
    ListenerList<TouchListener> stageListeners_;
    std::map<std::int64_t, std::uint64_t> fingers_;
    std::uint64_t nextFingerId_ = 1;
    bool mouseDown_ = false;
    bool suspended_ = false;
    TextSink textSink_;
    Liveness life_;
    const void* textOwner_ = nullptr;
};

}  // namespace engine::input
