#pragma once
// Restarts the client from the start-up screen when the application comes back to the foreground,
// unless a screen switched that off while the player is on an outside page, dialog or share sheet.

#include <functional>
#include <memory>

#include "engine/core/events.h"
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
    bool reloadAllowed() const { return canReload_; }
    void setResume(std::function<void()> callback) { callback_ = std::move(callback); }
    void onResume();

private:
    engine::AppEvents& events_;
    engine::ListenerId listener_ = 0;
    std::function<std::string()> currentSceneName_;
    std::function<std::shared_ptr<ConnectionNotices>()> connectionManager_;
    bool canReload_ = true;
    std::function<void()> callback_;
};

}  // namespace frame
