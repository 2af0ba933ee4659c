/*
 * Drives SystemEventHandler and Firebase through their public calls and checks what reaches their
 * collaborators. The handler gets a ManualClock and a Runtime, so Resume and Suspend events are
 * dispatched by hand and time moves only with runFor(). The scene and the notices object reach it
 * through callbacks, which lets a test change the scene between two events. The Firebase test
 * instead lets two analytics services write to one temporary file and reads the JSON lines back,
 * so the order of the records is part of what it checks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/runtime.h"
#include "frame/firebase.h"
#include "frame/module_keys.h"
#include "frame/system_event_handler.h"

using namespace frame;

namespace {
// Counts reload() calls, the one notice these tests look at.
struct Reloads : ConnectionNotices {
    int reloads = 0;
    void showQuit() override {}
    void showDisconnection() override {}
    bool isShowingDisconnection() const override { return false; }
    void reload() override { ++reloads; }
};
}  // namespace

TEST(SystemEventHandler, ResumeReloadsUnlessOnTheStartupScreenOrSwitchedOff) {
    engine::ManualClock clock;
    engine::Runtime rt(clock);
    auto cm = std::make_shared<Reloads>();
    std::string scene = keys::LOADING_SCENE;
    // The lambda captures scene by reference, so assigning a new scene later in the test changes
    // what the handler sees at the next resume.
    SystemEventHandler h(
        rt.appEvents(), [&] { return scene; }, [&] { return std::shared_ptr<ConnectionNotices>(cm); }, nullptr, &clock);
    auto resume = [&] { rt.appEvents().dispatch({engine::AppEventType::Resume}); };

    int callbacks = 0;
    h.setResume([&] { callbacks += 10; });
    h.setResume([&] { ++callbacks; });  // replaces the first
    resume();                           // start-up screen: no reload, the callback still runs once
    EXPECT_EQ(cm->reloads, 0);
    EXPECT_EQ(callbacks, 1);

    scene = keys::MAINMENU_SCENE;
    h.canReload(false);
    h.setResume([&] { h.canReload(); });  // the share screen's pattern: switch back on at resume
    resume();
    // The count stays 0 although the callback has switched reloading back on: the switch is read
    // before the callback takes effect, so only the following resume reloads.
    EXPECT_EQ(cm->reloads, 0);
    EXPECT_TRUE(h.reloadAllowed());
    resume();
    EXPECT_EQ(cm->reloads, 1);
    rt.appEvents().dispatch({engine::AppEventType::Suspend});
    EXPECT_EQ(cm->reloads, 1);
    // Still 1, because the counting callback was replaced before the later resumes.
    EXPECT_EQ(callbacks, 1);
}

TEST(SystemEventHandler, OverlappingHoldsKeepReloadOffUntilTheLastIsReleased) {
    engine::ManualClock clock;
    engine::Runtime rt(clock);
    auto cm = std::make_shared<Reloads>();
    // Held by pointer so that the handler can be destroyed at the end while a hold is still alive.
    auto h = std::make_unique<SystemEventHandler>(
        rt.appEvents(), [] { return std::string(keys::MAINMENU_SCENE); },
        [&] { return std::shared_ptr<ConnectionNotices>(cm); }, nullptr, &clock);
    auto resume = [&] { rt.appEvents().dispatch({engine::AppEventType::Resume}); };

    // Two screens hold reload off for 10 s each, the second 5 s after the first.
    rt.timers().after(10000, [hold = h->holdReload()]() mutable { hold.reset(); });
    // The releases fall at 10000 ms and 15000 ms. The checks run at 10100 ms, with one hold left,
    // and at 15100 ms, with none.
    rt.runFor(5000);
    rt.timers().after(10000, [hold = h->holdReload()]() mutable { hold.reset(); });
    rt.runFor(5100);
    EXPECT_FALSE(h->reloadAllowed()) << "the first release leaves the second hold in force";
    resume();
    EXPECT_EQ(cm->reloads, 0);
    rt.runFor(5000);
    EXPECT_TRUE(h->reloadAllowed());
    resume();
    EXPECT_EQ(cm->reloads, 1);

    // The switch and a hold are separate: switching on does not undo a hold.
    auto hold = h->holdReload();
    h->canReload(true);
    EXPECT_FALSE(h->reloadAllowed());
    h.reset();
    hold.reset();  // a hold released after the handler is gone does nothing
}

TEST(Firebase, EventsGoToTheFirstServiceWithEmptyParametersAndTheKeyIsNeverWritten) {
    auto dir = std::filesystem::temp_directory_path() / ("kr_analytics_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto file = dir / "analytics.jsonl";
    // Both services write to the same file, so their records interleave in call order.
    engine::native::AnalyticsService analytics("firebase", file), flurry("flurry", file);
    engine::native::AnalyticsService missing("firebase", file, false);
    Firebase fb(&analytics, &flurry, "ABCDEFGHIJ0123456789", nullptr, nullptr);
    fb.init();
    fb.logFacebookInvite();
    fb.logEndScreenShare();
    fb.logRateShow();
    fb.logFacebookLike();
    Firebase none(&missing, nullptr, "", nullptr, nullptr);
    none.init();
    none.logRateShow();  // an unavailable service is skipped silently

    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("ABCDEFGHIJ0123456789"), std::string::npos);
    std::vector<nlohmann::json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    // Two records come before the four logged events, the second of them from flurry, so the
    // events start at index 2. The unavailable service adds nothing.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1]["service"], "flurry");
    const char* names[] = {"fb_invite", "gameover_share", "rate_popup_show", "facebook_like"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[2 + i]["event"], names[i]);
        EXPECT_EQ(records[2 + i]["params"], nlohmann::json::object());
        EXPECT_EQ(records[2 + i]["service"], "firebase");
    }
    std::filesystem::remove_all(dir);
}
