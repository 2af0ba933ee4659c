/*
 * Listens for the application's resume event from construction to destruction. On resume it asks
 * the connection manager to reload, if the scene and the reload switches permit, and then runs the
 * stored callback whether or not a reload took place.
 */
#include "frame/system_event_handler.h"

#include "frame/module_keys.h"

namespace frame {

SystemEventHandler::SystemEventHandler(engine::AppEvents& events, std::function<std::string()> currentSceneName,
                                       std::function<std::shared_ptr<ConnectionNotices>()> connectionManager,
                                       Logger* logger, const engine::Clock* clock)
    : UtilBase("SystemEventHandler", logger, clock),
      events_(events),
      currentSceneName_(std::move(currentSceneName)),
      connectionManager_(std::move(connectionManager)) {
    listener_ = events_.add([this](const engine::AppEvent& e) {
        if (e.type == engine::AppEventType::Resume) onResume();
    });
}

SystemEventHandler::~SystemEventHandler() { events_.remove(listener_); }

ReloadHold SystemEventHandler::holdReload() {
    ++holds_;
    // The char is only a token: its deleter runs when the last copy goes and lowers the count if
    // the handler still lives.
    return std::shared_ptr<const char>(new char(0), [this, alive = life_.watch()](const char* p) {
        delete p;
        if (alive) --holds_;
    });
}

void SystemEventHandler::onResume() {
    const std::string scene = currentSceneName_ ? currentSceneName_() : std::string();
    if (scene != keys::LOADING_SCENE && reloadAllowed()) {
        if (auto cm = connectionManager_ ? connectionManager_() : nullptr) cm->reload();
    }
    if (callback_) {
        // Emptied before the call, so the callback runs once and may itself register a new one
        // through setResume.
        auto cb = std::move(callback_);
        callback_ = nullptr;
        cb();
    }
}

}  // namespace frame
