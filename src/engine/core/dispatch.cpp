/*
 * Offers an error to every listener in turn and logs it when none of them handles it.
 */
#include "engine/core/dispatch.h"

#include "engine/core/log.h"

namespace engine {

void Dispatcher::report(std::string_view where, std::string_view message) {
    ++errorsReported_;
    UnhandledError err{std::string(where), std::string(message)};
    if (reporting_ > 0) {  // an error listener that throws must not loop
        log::error("unhandled error in error listener", err.where + ": " + err.message);
        return;
    }
    ++reporting_;
    bool handled = false;
    errorListeners_.walk([&](ErrorListener& fn) {
        try {
            // fn is called before handled is read, so later listeners still hear of an error that
            // an earlier one has handled.
            handled = fn(err) || handled;
        } catch (...) {
            log::error("unhandled error", "an error listener threw");
        }
        return false;
    });
    --reporting_;
    if (!handled) log::error("unhandled error in " + err.where, err.message);
}

}  // namespace engine
