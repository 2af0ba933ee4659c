/*
 * Passes frame, key and application events to their listeners. Each call goes through the
 * dispatcher, so a listener that throws does not keep the next one from running.
 */
#include "engine/core/events.h"

#include "engine/core/dispatch.h"

namespace engine {

const char* appEventName(AppEventType type) {
    switch (type) {
        case AppEventType::Start: return "applicationStart";
        case AppEventType::Exit: return "applicationExit";
        case AppEventType::Suspend: return "applicationSuspend";
        case AppEventType::Resume: return "applicationResume";
        case AppEventType::Open: return "applicationOpen";
    }
    return "";
}

void FrameEvents::dispatch(const FrameEvent& ev) {
    list_.walk([&](Listener& fn) {
        dispatcher_.run("enterFrame", [&] { fn(ev); });
        // False keeps the walk going, so every listener gets the frame.
        return false;
    });
}

bool KeyEvents::dispatch(const KeyEvent& ev) {
    return list_.walk([&](Listener& fn) {
        // Stays false when fn throws, so the key goes on to the next listener.
        bool handled = false;
        dispatcher_.run("key", [&] { handled = fn(ev); });
        return handled;
    });
}

void AppEvents::dispatch(const AppEvent& ev) {
    list_.walk([&](Listener& fn) {
        dispatcher_.run("system", [&] { fn(ev); });
        return false;
    });
}

}  // namespace engine
