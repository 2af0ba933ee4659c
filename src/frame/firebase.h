#pragma once
// The analytics wrapper: starts the two analytics services and logs the game's four events.

#include <string>

#include <nlohmann/json.hpp>

#include "engine/native/analytics.h"
#include "frame/util_base.h"

namespace frame {

class Firebase : public UtilBase {
public:
    // Either service may be missing (nullptr). The second service gets its key at start.
    Firebase(engine::native::AnalyticsService* analytics, engine::native::AnalyticsService* flurry,
             std::string flurryKey, Logger* logger, const engine::Clock* clock);

    void init();
    void log(const std::string& name, const nlohmann::json& parameters);
    void logFacebookInvite() { log("fb_invite", nlohmann::json::object()); }
    void logEndScreenShare() { log("gameover_share", nlohmann::json::object()); }
    void logRateShow() { log("rate_popup_show", nlohmann::json::object()); }
    void logFacebookLike() { log("facebook_like", nlohmann::json::object()); }

private:
    engine::native::AnalyticsService* analytics_;
    engine::native::AnalyticsService* flurry_;
    std::string flurryKey_;
};

}  // namespace frame
