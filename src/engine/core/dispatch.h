#pragma once
// The guarded dispatch. Every callback the engine runs (timer, transition end, frame listener,
// touch, key, network event) goes through Dispatcher::run: an exception that escapes is handed
// to the unhandled-error listeners, and the frame goes on.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/listeners.h"

namespace engine {

struct UnhandledError {
    std::string where;    // what the engine was running ("timer", "frame", "touch", ...)
    std::string message;  // the exception's text
};

class Dispatcher {
public:
    // A listener returns true when it handled the error; unhandled errors are logged.
    using ErrorListener = std::function<bool(const UnhandledError&)>;

    ListenerId addErrorListener(ErrorListener fn) { return errorListeners_.add(std::move(fn)); }
    bool removeErrorListener(ListenerId id) { return errorListeners_.remove(id); }

    // Runs fn; returns false when it threw.
    template <class F>
    bool run(std::string_view where, F&& fn) {
        try {
            fn();
            return true;
        } catch (const std::exception& e) {
            report(where, e.what());
        } catch (...) {
            report(where, "unknown exception");
        }
        return false;
    }

    void report(std::string_view where, std::string_view message);
    int errorsReported() const { return errorsReported_; }

private:
    ListenerList<ErrorListener> errorListeners_;
    int errorsReported_ = 0;
    int reporting_ = 0;
};

}  // namespace engine
