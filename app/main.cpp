// krandors: the game client.

#include <csignal>
#include <cstdio>
#include <iostream>

#include "application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "settings_table.h"

extern char** environ;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    auto cmd = engine::parseCommandLine(argc, argv);
    if (cmd.help) {
        std::printf(
            "usage: krandors [options]\n%s\nsettings (--set KEY=VALUE, the settings file, or KRANDORS_KEY):\n%s%s",
            engine::commandLineHelp(), engine::settingsHelp(engine::engineSettings()).c_str(),
            engine::settingsHelp(app::gameSettings()).c_str());
        return 0;
    }
    if (!cmd.errors.empty()) {
        for (auto& e : cmd.errors) std::fprintf(stderr, "krandors: %s\n", e.c_str());
        std::fprintf(stderr, "usage: krandors [options]\n%s", engine::commandLineHelp());
        return 2;
    }

    engine::Settings settings = engine::loadSettings(cmd, environ, app::gameSettings());
    app::Options options;
    options.headless = cmd.headless;
    options.dataDir = engine::resolveDataDir(cmd);
    options.assetDir = settings.getString("assets.dir");

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    engine::SystemClock clock;
    app::Application application(clock, std::move(settings), options);
    application.runtime().addHook(engine::Phase::Input, [&](const engine::FrameEvent&) {
        if (g_stop) application.runtime().quit(0);
    });
    application.start();
    std::optional<double> limit;
    if (cmd.quitAfterSeconds) limit = *cmd.quitAfterSeconds * 1000.0;
    return application.runtime().run(limit);
}
