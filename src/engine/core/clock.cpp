/*
 * Engine time counts from construction on the steady clock, which never runs backwards; wall time
 * follows the system clock, which may be reset.
 */
#include "engine/core/clock.h"

namespace engine {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

double SystemClock::engineMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

double SystemClock::wallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace engine
