/*
 * Runs a function after a delay that grows when runs follow each other closely. call arms a single
 * timer, fire runs the function when it is due, and a request made during that run waits in
 * callNeeded_ until fire's second timer passes it back to call. clean returns all of this to the
 * starting state.
 */
#include "pomelo/reconnection_handler.h"

#include <algorithm>

namespace pomelo {

ReconnectionHandler::ReconnectionHandler(engine::Runtime& runtime) : runtime_(runtime) {}

ReconnectionHandler::~ReconnectionHandler() { clean(); }

double ReconnectionHandler::getTimer() const { return runtime_.clock().engineMs(); }

void ReconnectionHandler::call(std::function<void()> fn) {
    if (callInProgress_) return;
    const double now = getTimer();
    const bool ranBefore = lastCalled_ > 0;
    const double since = now - lastCalled_;
    if (ranBefore && since < DEFER_MS && !callNeeded_) {
        callNeeded_ = std::move(fn);
        return;
    }
    // A last run 5000 ms ago gives 20000 / 5000 x 1000 = 4000 ms; one 15000 ms ago gives 1333,
    // which is raised to 2000.
    if (ranBefore && since < WINDOW_MS) {
        // A run in this very millisecond would divide by zero; count it as one millisecond ago.
        delay_ = std::max(MIN_DELAY_MS, WINDOW_MS / std::max(since, 1.0) * 1000.0);
    } else {
        delay_ = MIN_DELAY_MS;
    }
    callInProgress_ = true;
    runTimer_ = runtime_.timers().after(delay_, life_.guard([this, fn = std::move(fn)]() mutable {
        runTimer_ = 0;
        fire(std::move(fn));
    }));
}

void ReconnectionHandler::fire(std::function<void()> fn) {
    // Both fields are set before fn runs, so a call made inside fn is not refused as in progress
    // but kept for later.
    callInProgress_ = false;
    lastCalled_ = getTimer();
    const auto alive = life_.watch();
    if (fn) fn();
    if (!alive || !callNeeded_) return;  // the run may have torn its owner down
    deferTimer_ = runtime_.timers().after(delay_, life_.guard([this] {
        deferTimer_ = 0;
        if (!callNeeded_) return;
        // The slot is emptied before call, which reads it when choosing between deferring and
        // arming a timer.
        auto next = std::move(callNeeded_);
        callNeeded_ = nullptr;
        call(std::move(next));
    }));
}

void ReconnectionHandler::clean() {
    if (runTimer_) runtime_.timers().cancel(runTimer_);
    if (deferTimer_) runtime_.timers().cancel(deferTimer_);
    runTimer_ = deferTimer_ = 0;
    lastCalled_ = 0;
    delay_ = MIN_DELAY_MS;
    callInProgress_ = false;
    callNeeded_ = nullptr;
}

}  // namespace pomelo
