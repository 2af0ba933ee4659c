/*
 * Starts two optional analytics services and sends events to the first one alone; a null or
 * unavailable service is skipped, so callers need no checks of their own.
 */
#include "frame/firebase.h"

namespace frame {

Firebase::Firebase(engine::native::AnalyticsService* analytics, engine::native::AnalyticsService* flurry,
                   std::string flurryKey, Logger* logger, const engine::Clock* clock)
    : UtilBase("Firebase", logger, clock), analytics_(analytics), flurry_(flurry), flurryKey_(std::move(flurryKey)) {}

void Firebase::init() {
    if (analytics_ && analytics_->isAvailable()) analytics_->start();
    if (flurry_ && flurry_->isAvailable()) flurry_->start(flurryKey_);
}

void Firebase::log(const std::string& name, const nlohmann::json& parameters) {
    // Availability is asked again for each event, not remembered from init().
    if (analytics_ && analytics_->isAvailable()) analytics_->logEvent(name, parameters);
}

}  // namespace frame
