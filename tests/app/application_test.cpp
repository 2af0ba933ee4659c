// The application object with every layer on a manual clock, without a game server: what its
// settings and the desktop give the start-up frame (the random seed, the texture filter, the
// connection status of the connectivity poll) and the reload when the window comes back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "engine/core/clock.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "frame/module_keys.h"
#include "support/temp_dir.h"

namespace {

struct MenuStandIn : engine::scene::Scene {
    void hide(engine::scene::ScenePhase phase) override {
        if (phase == engine::scene::ScenePhase::Did && manager()) manager()->removeScene(sceneName());
    }
};

// One started application; nothing listens on the ports it is given, so it stays unconnected.
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct AppRun {
    testsupport::TempDir dir{"kr-app"};
    engine::ManualClock clock;
    std::unique_ptr<app::Application> app;

    // before sees the data directory ahead of the application.
    explicit AppRun(const Pairs& settings = {}, double wallStartMs = 1'700'000'000'000.0,
                    const std::function<void(const std::filesystem::path&)>& before = {})
        : clock(wallStartMs) {
        if (before) before(dir.path);
        engine::Settings s;
        s.set("server.port", "1");
        s.set("filestore.scheme", "http");
        s.set("filestore.host", "127.0.0.1");
        s.set("filestore.port", "1");
        s.set("filestore.probe_port", "1");
        s.set("native.launch_browser", "false");
        for (const auto& [k, v] : settings) s.set(k, v);
        app::Options o;
        o.headless = true;
        o.dataDir = dir.path;
        o.assetDir = KR_ASSET_DIR;
        app = std::make_unique<app::Application>(clock, std::move(s), o, [](const std::string&) {});
        app->scenes().registerScene(frame::keys::MAINMENU_SCENE, [] { return std::make_unique<MenuStandIn>(); });
        app->start();
        app->runtime().runFrames(2);
    }
    ~AppRun() { app.reset(); }

    std::string scene() const { return app->scenes().currentName(); }
    std::string popupTitle() const {
        auto t = std::dynamic_pointer_cast<engine::display::Text>(app->stage().root()->findByName("popup.title"));
        return t && !t->isRemoved() ? t->text() : std::string();
    }
    void toMenu() {
        app->scenes().gotoScene(frame::keys::MAINMENU_SCENE, {});
        app->runtime().runFrames(2);
    }
    void window(SDL_WindowEventID id) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = id;
        app->input().handleSdlEvent(ev);
        app->runtime().runFrames(2);
    }
};

std::vector<int> draws(engine::Random& r) {
    std::vector<int> out;
    for (int i = 0; i < 8; ++i) out.push_back(r.range(0, 1'000'000));
    return out;
}

}  // namespace

TEST(ApplicationSettings, OneSeedMakesTwoRunsDrawTheSameNumbers) {
    // The runs start at different wall-clock times, which the audio manager seeds from.
    std::vector<int> first, second, other;
    {
        AppRun run(Pairs{{"random.seed", "4242"}}, 1'700'000'000'000.0);
        first = draws(run.app->runtime().random());
    }
    {
        AppRun run(Pairs{{"random.seed", "4242"}}, 1'700'000'123'456.0);
        second = draws(run.app->runtime().random());
    }
    {
        AppRun run(Pairs{{"random.seed", "4243"}}, 1'700'000'123'456.0);
        other = draws(run.app->runtime().random());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

TEST(ApplicationSettings, TextureFilterSettingHoldsAfterTheSetUpStep) {
    struct Case {
        const char* setting;
        engine::display::Filter expected;
    };
    const Case cases[] = {
        {"linear", engine::display::Filter::Linear},
        {"nearest", engine::display::Filter::Nearest},
        {"", engine::display::Filter::Nearest},  // the game's default
    };
    for (const auto& c : cases) {
        engine::display::setDefaultFilter(c.expected == engine::display::Filter::Linear
                                              ? engine::display::Filter::Nearest
                                              : engine::display::Filter::Linear);
        Pairs s;
        if (*c.setting) s.push_back({"display.filter", c.setting});
        AppRun run(s);
        EXPECT_EQ(engine::display::defaultFilter(), c.expected) << "display.filter=" << c.setting;
    }
    engine::display::setDefaultFilter(engine::display::Filter::Nearest);
}

TEST(ApplicationSettings, ConnectivityPollFollowsNetStatus) {
    {
        AppRun offline(Pairs{{"net.status", "offline"}});
        offline.app->runtime().runFor(2100);
        EXPECT_EQ(offline.popupTitle(), "Disconnected!") << "offline: the poll's first tick shows the notice";
    }
    {
        AppRun online(Pairs{{"net.status", "online"}});
        online.app->runtime().runFor(6100);
        EXPECT_EQ(online.popupTitle(), "") << "online: the poll leaves the screen alone";
    }
}

TEST(ApplicationResume, TheWindowBackFromMinimisedReloadsToTheStartupScreen) {
    struct Case {
        const char* name;
        std::vector<SDL_WindowEventID> events;
        bool reloads;
    };
    const Case cases[] = {
        {"restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, true},
        {"focused again", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}, true},
        {"focus moved to another window and back", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, false},
        {"minimised, still away", {SDL_WINDOWEVENT_MINIMIZED}, false},
    };
    for (const auto& c : cases) {
        AppRun run;
        run.toMenu();
        ASSERT_EQ(run.scene(), frame::keys::MAINMENU_SCENE) << c.name;
        for (auto e : c.events) run.window(e);
        EXPECT_EQ(run.scene(), c.reloads ? frame::keys::LOADING_SCENE : frame::keys::MAINMENU_SCENE) << c.name;
    }
}

// A headless run stopped at the terminal (SIGTSTP) and continued (SIGCONT): the stop really stops
// the process, so the run is a child, this test again, which the parent continues.
TEST(ApplicationResume, AStopAtTheTerminalAndItsContinueReloadToTheStartupScreen) {
    const char* kChild = "KR_STOPPED_CHILD";
    if (std::getenv(kChild)) {
        AppRun run;
        run.toMenu();
        ASSERT_EQ(run.scene(), frame::keys::MAINMENU_SCENE);
        raise(SIGTSTP);  // stops here until the parent continues it
        run.app->runtime().runFrames(3);
        EXPECT_EQ(run.scene(), frame::keys::LOADING_SCENE);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own, whose parent is in another group of this session: the kernel drops a
        // terminal stop sent to an orphaned group, as the test's own group is when its starter has gone.
        setpgid(0, 0);
        setenv(kChild, "1", 1);
        const std::string filter =
            "--gtest_filter=ApplicationResume.AStopAtTheTerminalAndItsContinueReloadToTheStartupScreen";
        execl("/proc/self/exe", "app_tests", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the run was not stopped";
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the continued run did not reload to the start-up screen";
}

// A screenshot whose write a kill cut short left "<name>.tmp-<pid>" beside the pictures; the next
// start takes it away and keeps everything else of the folder.
TEST(ApplicationFiles, TemporariesOfScreenshotsCutShortAreRemovedAtStart) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = "003-GameScene.png.tmp-" + std::to_string(gone);
    std::filesystem::path shots;
    AppRun run(Pairs{}, 1'700'000'000'000.0, [&](const std::filesystem::path& dataDir) {
        shots = dataDir / "screenshots";
        std::filesystem::create_directories(shots);
        for (const auto& name : {stale, std::string("001-menu.png"), std::string("notes.txt")})
            std::ofstream(shots / name) << "half a picture";
    });
    EXPECT_FALSE(std::filesystem::exists(shots / stale));
    EXPECT_TRUE(std::filesystem::exists(shots / "001-menu.png"));
    EXPECT_TRUE(std::filesystem::exists(shots / "notes.txt"));
}
