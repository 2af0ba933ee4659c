#pragma once
// Restarts the client from the start-up screen when the application comes back to the foreground,
// unless a screen switched that off while the player is on an outside page, dialog or share sheet.
//
// Two ways to switch it off: the switch itself (canReload), for a screen that turns it back on when
// the player returns, and holds, for "off for a while": reload stays off while any hold lives, and a
// hold ends when its last copy goes, so one screen's timer can never switch reload back on under
// another screen's hold.

#include <functional>
#include <memory>

#include "engine/core/events.h"
#include "engine/core/liveness.h"
#include "frame/app_ports.h"
#include "frame/util_base.h"

namespace frame {

class SystemEventHandler : public UtilBase {
public:
    SystemEventHandler(engine::AppEvents& events, std::function<std::string()> currentSceneName,
                       std::function<std::shared_ptr<ConnectionNotices>()> connectionManager, Logger* logger,
                       const engine::Clock* clock);
    ~SystemEventHandler() override;
    SystemEventHandler(const SystemEventHandler&) = delete;
    SystemEventHandler& operator=(const SystemEventHandler&) = delete;

    void canReload(bool flag = true) { canReload_ = flag; }
    // A hold may outlive the handler; releasing it then does nothing.
    [[nodiscard]] ReloadHold holdReload();
    bool reloadAllowed() const { return canReload_ && holds_ == 0; }
    void setResume(std::function<void()> callback) { callback_ = std::move(callback); }
    void onResume();

private:
    engine::AppEvents& events_;
    engine::ListenerId listener_ = 0;
    std::function<std::string()> currentSceneName_;
    std::function<std::shared_ptr<ConnectionNotices>()> connectionManager_;
    bool canReload_ = true;
    int holds_ = 0;
    std::function<void()> callback_;
    engine::Liveness life_;  // holds released after the handler is gone do nothing
};

}  // namespace frame
