// krandors: the game client.

#include <csignal>
#include <cstdio>
#include <iostream>

#include "application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "settings_table.h"

// POSIX leaves this array for the program itself to declare; loadSettings receives it for the
// KRANDORS_ variables.
extern char** environ;

namespace {
// A signal handler may portably write little more than a volatile sig_atomic_t, so it sets only
// this flag and the Input hook in main does the quitting.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    const engine::ProgramNames& names = app::programNames();
    const char* command = names.command.c_str();
    auto cmd = engine::parseCommandLine(argc, argv);
    if (cmd.help) {
        std::printf("usage: %s [options]\n%s\nsettings (--set KEY=VALUE, the settings file, or %sKEY):\n%s%s", command,
                    engine::commandLineHelp(names).c_str(), names.envPrefix.c_str(),
                    engine::settingsHelp(engine::engineSettings()).c_str(),
                    engine::settingsHelp(app::gameSettings()).c_str());
        return 0;
    }
    if (!cmd.errors.empty()) {
        for (auto& e : cmd.errors) std::fprintf(stderr, "%s: %s\n", command, e.c_str());
        std::fprintf(stderr, "usage: %s [options]\n%s", command, engine::commandLineHelp(names).c_str());
        return 2;
    }

    engine::Settings settings = engine::loadSettings(cmd, environ, names, app::gameSettings());
    app::Options options;
    options.headless = cmd.headless;
    options.dataDir = engine::resolveDataDir(cmd, names);
    // Read before settings is moved into the application, after which the local is no longer
    // usable.
    options.assetDir = settings.getString("assets.dir");

    // Installed before the application is built, so a signal during construction or start is
    // remembered and acted on at the first Input phase.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    engine::SystemClock clock;
    app::Application application(clock, std::move(settings), options);
    application.runtime().addHook(engine::Phase::Input, [&](const engine::FrameEvent&) {
        if (g_stop) application.runtime().quit(0);
    });
    application.start();
    // run takes milliseconds: 2.5 s becomes 2500.0, and without the option limit stays empty.
    std::optional<double> limit;
    if (cmd.quitAfterSeconds) limit = *cmd.quitAfterSeconds * 1000.0;
    return application.runtime().run(limit);
}
