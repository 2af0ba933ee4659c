/*
 * Polls the terminal's stop signals once per frame to suspend or resume the input service, and
 * fills the system port with a connection status and a texture filter choice.
 */
#include "desktop_wiring.h"

#include "engine/display/image.h"

namespace app {

DesktopServices::DesktopServices(engine::Runtime& runtime, engine::input::Input& input,
                                 const engine::Settings& settings)
    : runtime_(runtime),
      // A game server on this machine needs no other interface to be reached.
      status_(
          engine::net::makeConnectionStatus(settings, engine::net::isLoopbackHost(settings.getString("server.host")))),
      filter_(settings.getString("display.filter")),
      signals_(std::make_unique<engine::StopSignals>()) {
    // Suspend is handled before resume, so a stop and continue that both fall between two frames
    // still arrive in that order. The input is captured by reference and must outlive the hook.
    hook_ = runtime_.addHook(engine::Phase::Input, [this, &input](const engine::FrameEvent&) {
        const auto pending = signals_->take();
        if (pending.suspended) input.suspendApp();
        if (pending.resumed) input.resumeApp();
    });
}

// The hook captures this object, so it must not stay in the runtime after it.
DesktopServices::~DesktopServices() { runtime_.removeHook(engine::Phase::Input, hook_); }

void DesktopServices::fill(frame::SystemPort& port) const {
    // The lambda copies the shared pointer, so the port keeps working even after this object is
    // destroyed.
    port.isOnline = [status = status_] { return status->isOnline(); };
    port.setDefaultTextureFilter = [filter = filter_](const std::string& min, const std::string&) {
        // A non-empty setting overrides the caller. With no setting and a min of "linear" the
        // result is Linear; anything other than exactly "linear" gives Nearest. The second
        // argument is ignored.
        const std::string& chosen = filter.empty() ? min : filter;
        engine::display::setDefaultFilter(chosen == "linear" ? engine::display::Filter::Linear
                                                             : engine::display::Filter::Nearest);
    };
}

}  // namespace app
