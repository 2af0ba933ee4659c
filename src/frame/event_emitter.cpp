/*
 * Keeps at most one callback per event name and calls it synchronously: an emit wraps name and
 * data in a BusEvent, and the dispatcher looks the name up and drops the event when nobody
 * listens.
 */
#include "frame/event_emitter.h"

namespace frame {

void EventDispatcher::addEventListener(const std::string& name, BusListener listener) {
    if (!listener) return;
    events_[name] = std::move(listener);
}

void EventDispatcher::dispatchEvent(const BusEvent& event) {
    auto it = events_.find(event.name);
    if (it == events_.end()) return;
    BusListener listener = it->second;  // the listener may replace or remove itself
    listener(event);
}

void EventDispatcher::removeEventListener(const std::string& name, const BusListener& listener) {
    if (!listener) return;
    events_.erase(name);
}

void EventEmitter::emit(const std::string& name, const nlohmann::json& data) {
    if (name.empty()) return;
    dispatcher_.dispatchEvent(BusEvent{name, data});
}

void EventEmitter::emit(const std::string& name, nlohmann::json&& data) {
    if (name.empty()) return;
    // The body is moved into the event, so the caller's json must not be read afterwards.
    dispatcher_.dispatchEvent(BusEvent{name, std::move(data)});
}

}  // namespace frame
