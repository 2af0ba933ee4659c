#pragma once
// The runtime's event channels: per-frame, keys and application events.

#include <functional>
#include <string>

#include "engine/core/listeners.h"

namespace engine {

class Dispatcher;

struct FrameEvent {
    double time = 0;     // engine ms since start, this frame
    double deltaMs = 0;  // since the previous frame
    std::uint64_t frame = 0;
};

enum class KeyPhase { Down, Up };

struct KeyEvent {
    std::string keyName;  // "back" for Escape and the Android back key
    KeyPhase phase = KeyPhase::Down;
};

enum class AppEventType { Start, Exit, Suspend, Resume, Open };
const char* appEventName(AppEventType type);  // "applicationStart", ...

struct AppEvent {
    AppEventType type = AppEventType::Start;
};

class FrameEvents {
public:
    using Listener = std::function<void(const FrameEvent&)>;
    explicit FrameEvents(Dispatcher& d) : dispatcher_(d) {}
    ListenerId add(Listener fn) { return list_.add(std::move(fn)); }
    bool remove(ListenerId id) { return list_.remove(id); }
    std::size_t size() const { return list_.size(); }
    void dispatch(const FrameEvent& ev);

private:
    Dispatcher& dispatcher_;
    ListenerList<Listener> list_;
};

class KeyEvents {
public:
    // Returns true when it handled the key; the first that does ends the walk.
    using Listener = std::function<bool(const KeyEvent&)>;
    explicit KeyEvents(Dispatcher& d) : dispatcher_(d) {}
    ListenerId add(Listener fn) { return list_.add(std::move(fn)); }
    bool remove(ListenerId id) { return list_.remove(id); }
    // True when a listener handled it (the platform's own action must then not run).
    bool dispatch(const KeyEvent& ev);

private:
    Dispatcher& dispatcher_;
    ListenerList<Listener> list_;
};

class AppEvents {
public:
    using Listener = std::function<void(const AppEvent&)>;
    explicit AppEvents(Dispatcher& d) : dispatcher_(d) {}
    ListenerId add(Listener fn) { return list_.add(std::move(fn)); }
    bool remove(ListenerId id) { return list_.remove(id); }
    void dispatch(const AppEvent& ev);

private:
    Dispatcher& dispatcher_;
    ListenerList<Listener> list_;
};

}  // namespace engine
