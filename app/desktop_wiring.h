#pragma once
// What a desktop has in place of a phone's system services: the machine's connection status for the
// connectivity poll (setting net.status), the texture filter setting over the game's default
// (display.filter), and suspend and resume from a stop at the terminal (the window's come through
// the input service).

#include <memory>
#include <string>

#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/core/stop_signals.h"
#include "engine/input/input.h"
#include "engine/net/connection_status.h"
#include "frame/app_ports.h"

namespace app {

class DesktopServices {
public:
    DesktopServices(engine::Runtime& runtime, engine::input::Input& input, const engine::Settings& settings);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // The connection status and the texture filter of the application set-up's system port.
    void fill(frame::SystemPort& port) const;

private:
    engine::Runtime& runtime_;
    std::shared_ptr<engine::net::ConnectionStatus> status_;
    std::string filter_;  // the setting; empty: the game's choice
    std::unique_ptr<engine::StopSignals> signals_;
    engine::ListenerId hook_ = 0;
};

}  // namespace app
