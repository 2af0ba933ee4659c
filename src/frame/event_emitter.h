#pragma once
// The shared event bus: one listener per event name. The protocol client announces its connection
// events and the server's pushes here.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace frame {

struct BusEvent {
    std::string name;
    nlohmann::json data;
};

using BusListener = std::function<void(const BusEvent&)>;

class EventDispatcher {
public:
    // The listener becomes the only one of the name.
    void addEventListener(const std::string& name, BusListener listener);
    void dispatchEvent(const BusEvent& event);
    // Removes the name's listener, whichever it is, when a listener is given at all.
    void removeEventListener(const std::string& name, const BusListener& listener);
    bool hasListener(const std::string& name) const { return events_.count(name) != 0; }

private:
    std::map<std::string, BusListener> events_;
};

class EventEmitter {
public:
    explicit EventEmitter(EventDispatcher& dispatcher) : dispatcher_(dispatcher) {}

    void register_(const std::string& name, BusListener listener) {
        dispatcher_.addEventListener(name, std::move(listener));
    }
    void register_(long long name, BusListener listener) { register_(std::to_string(name), std::move(listener)); }
    void emit(const std::string& name, const nlohmann::json& data = nullptr);
    // The same, taking the data over: a server body reaches its listener without being copied.
    void emit(const std::string& name, nlohmann::json&& data);
    void emit(long long name, const nlohmann::json& data = nullptr) { emit(std::to_string(name), data); }
    void unregister(const std::string& name, const BusListener& listener) {
        dispatcher_.removeEventListener(name, listener);
    }
    // Removes the name's listener (the design's callers always pass theirs).
    void unregister(const std::string& name) {
        dispatcher_.removeEventListener(name, [](const BusEvent&) {});
    }
    EventDispatcher& getEventObj() { return dispatcher_; }

private:
    EventDispatcher& dispatcher_;
};

}  // namespace frame
