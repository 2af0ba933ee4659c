// Suspend and resume as a desktop has them: the window minimised and brought back, and a stop at
// the terminal followed by its continue.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/core/stop_signals.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"

namespace {

struct AppLifecycle : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    engine::display::Stage stage{engine::display::makeContentArea(200, 100, 400, 200)};
    engine::input::Input input{rt, stage};
    std::string heard;

    void SetUp() override {
        rt.appEvents().add([this](const engine::AppEvent& e) {
            heard += e.type == engine::AppEventType::Suspend ? "S" : e.type == engine::AppEventType::Resume ? "R" : "?";
        });
    }
    void window(SDL_WindowEventID id) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = id;
        input.handleSdlEvent(ev);
    }
    void app(SDL_EventType type) {
        SDL_Event ev{};
        ev.type = type;
        input.handleSdlEvent(ev);
    }
};

}  // namespace

TEST_F(AppLifecycle, WindowMinimisedThenBackIsOneSuspendAndOneResume) {
    struct Case {
        const char* name;
        std::vector<SDL_WindowEventID> events;
        const char* heard;
    };
    const Case cases[] = {
        {"restored", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, "SR"},
        {"focused again", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}, "SR"},
        {"restored and focused",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
         "SR"},
        {"minimised twice", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, "SR"},
        {"focus moving between windows", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, ""},
        {"restored from maximised", {SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED}, ""},
        {"twice over",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED},
         "SRSR"},
    };
    for (const auto& c : cases) {
        heard.clear();
        for (auto e : c.events) window(e);
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_FALSE(input.appSuspended()) << c.name;
    }
}

TEST_F(AppLifecycle, PhoneEventsAndTheWindowTogetherMakeOneResume) {
    app(SDL_APP_WILLENTERBACKGROUND);
    window(SDL_WINDOWEVENT_MINIMIZED);
    app(SDL_APP_DIDENTERFOREGROUND);
    window(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(heard, "SR");
}

// The stop really stops the process, so it runs in a child that reports through its exit code.
TEST(StopSignals, StopThenContinueIsSuspendThenResume) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own, whose parent is in another group of this session: the kernel drops a
        // terminal stop sent to an orphaned group, as the test's own group is when its starter has gone.
        setpgid(0, 0);
        int code = 0;
        {
            engine::StopSignals signals;
            const auto before = signals.take();
            if (before.suspended || before.resumed) code |= 1;
            raise(SIGTSTP);  // stops here until the parent continues it
            const auto after = signals.take();
            if (!after.suspended) code |= 2;
            if (!after.resumed) code |= 4;
            const auto again = signals.take();
            if (again.suspended || again.resumed) code |= 8;
            kill(getpid(), SIGCONT);  // a continue without a stop is no resume
            if (signals.take().resumed) code |= 16;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "SIGTSTP must still stop the process";
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 early, 2 no suspend, 4 no resume, 8 twice, 16 continue alone";
}
