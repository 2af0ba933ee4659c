#pragma once
// The application set-up: counters, flags, screen and texture settings, analytics, the 2000 ms
// connectivity poll, the back key, the unhandled-error handler, and the first scene.

#include <string>

#include "engine/core/runtime.h"
#include "frame/app_ports.h"
#include "frame/custom_config.h"

namespace frame {

class ApplicationSetup {
public:
    static constexpr int kVersionCode = 1010;
    static constexpr double kConnectivityPollMs = 2000;

    ApplicationSetup(engine::Runtime& runtime, CustomConfig& config, ProcessValues& values, SystemPort system,
                     ScenePort scenes);
    ApplicationSetup(const ApplicationSetup&) = delete;
    ApplicationSetup& operator=(const ApplicationSetup&) = delete;
    ~ApplicationSetup();

    void run();

    // The key listener: "back" on the main menu with canQuit opens the quit pop-up; "back" is always
    // handled, every other key never.
    bool onKey(const engine::KeyEvent& event);
    // The unhandled-error listener: reloads unless the start-up screen is current; always handled.
    bool errorHandler(const engine::UnhandledError& error);
    // One tick of the connectivity poll.
    void connectivityTick();

private:
    std::string currentScene() const;

    engine::Runtime& runtime_;
    CustomConfig& config_;
    ProcessValues& values_;
    SystemPort system_;
    ScenePort scenes_;
    engine::TimerId pollTimer_ = 0;
    engine::ListenerId keyListener_ = 0;
    engine::ListenerId errorListener_ = 0;
};

}  // namespace frame
