// The game-over screen as the application wires it, on a manual clock without a server: a share
// leaves its picture in the user's private share directory, goes through the share sheet and comes
// back without a reload; Restart without a lobby ends on the disconnection notice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "application.h"
#include "engine/core/clock.h"
#include "engine/display/text.h"
#include "engine/input/touch_driver.h"
#include "frame/module_keys.h"
#include "frame/set_get_class.h"
#include "frame/system_event_handler.h"
#include "support/temp_dir.h"

namespace {

// A started application, already sent to the game-over scene with a finished match of two in its
// state. Time moves only when a test runs the runtime, so the waits below are exact and cost no
// real time. The directory and the clock are declared before the application, which uses both, so
// they outlive it.
struct WiredGameover {
    testsupport::TempDir dir{"kr-app-aftermatch"};
    engine::ManualClock clock;
    std::unique_ptr<app::Application> app;
    std::unique_ptr<engine::input::TouchDriver> touch;

    WiredGameover() {
        engine::Settings s;
        s.set("server.port", "1");
        s.set("filestore.scheme", "http");
        // Nothing is expected to listen on port 1 of the local host, so downloads fail without
        // leaving the machine.
        s.set("filestore.host", "127.0.0.1");
        s.set("filestore.port", "1");
        s.set("filestore.probe_port", "1");
        s.set("native.launch_browser", "false");
        // Keeps the connectivity poll quiet. Offline, it would raise a "Disconnected!" notice of
        // its own, and the restart test could pass without Restart having done anything.
        s.set("net.status", "online");
        app::Options o;
        o.headless = true;
        o.dataDir = dir.path;
        o.assetDir = KR_ASSET_DIR;
        app = std::make_unique<app::Application>(clock, std::move(s), o, [](const std::string&) {});
        app->start();
        app->runtime().runFrames(2);
        touch = std::make_unique<engine::input::TouchDriver>(app->input());

        // The local player won a match of two.
        frame::SetGetClass sg(app->state());
        sg.setLocalID("me");
        sg.setPlayerCount(2);
        // The first id equals the local id set above, and four kills against one put that player
        // first, which the share message is later checked for.
        for (auto [id, name, kills] : {std::tuple{"me", "ana", 4.0}, std::tuple{"bot", "bo", 1.0}}) {
            sg.setPlayerNames(id, name);
            sg.setSkinList(false, frame::SkinRecord{"r1", "r", 0.0, 0.0}, id);
            frame::PlayerInfo info;
            info.id = id;
            info.kill = kills;
            info.death = 0;
            sg.setPlayerInfoTable(info, id);
        }
        // The result and this flag go in before the scene change, so the screen finds a finished
        // match when it opens.
        sg.setGameOverDataFlag(true);
        app->scenes().gotoScene(frame::keys::GAMEOVER_SCENE, {.effect = "", .params = nlohmann::json::object()});
    }
    ~WiredGameover() { app.reset(); }

    std::shared_ptr<engine::display::Object> find(const std::string& name) const {
        return app->stage().root()->findByName(name);
    }
    // A name that is not found counts as not visible, so tests can ask about parts that may not
    // exist.
    bool visible(const std::string& name) const {
        auto o = find(name);
        return o && !o->isRemoved() && o->isVisible();
    }
};

// lstat() reports on a symbolic link itself, not its target. The mask drops the file type and
// keeps the permission bits, so a plain file gives 0600; a failed call gives 0, which matches
// neither expected mode.
mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(AfterMatchWiring, AShareKeepsItsPictureInThePrivateDirectoryAndTheGameComesBackWithoutAReload) {
    WiredGameover run;
    // By 2200 ms the share card has to be on screen; a tap before that would have nothing to hit.
    run.app->runtime().runFor(2200);
    ASSERT_TRUE(run.visible("share.card"));
    ASSERT_TRUE(run.touch->tap(run.find("share.share")));
    run.app->runtime().runFor(300);

    const auto picture = run.dir.path / "share" / "shareScore.png";
    ASSERT_TRUE(std::filesystem::exists(picture));
    // Compared exactly, so any right for the group or for others fails the test, as does a missing
    // one for the owner.
    EXPECT_EQ(modeOf(picture.parent_path()), 0700u);
    EXPECT_EQ(modeOf(picture), 0600u);
    EXPECT_GT(std::filesystem::file_size(picture), 100u);
    // A copy goes to the build directory, since the original lies in a temporary one. Overwriting
    // lets a second run succeed where copy_file() would otherwise report an error.
    const auto shots = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    std::filesystem::copy_file(picture, shots / "share-picture.png", std::filesystem::copy_options::overwrite_existing);

    const auto& shared = run.app->shareSheet().shown();
    // An assertion, not an expectation: the lines below read shared[0], which an empty list does
    // not have.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].service, "share");
    EXPECT_NE(shared[0].message.find("1st place"), std::string::npos);
    EXPECT_EQ(shared[0].image, picture);
    EXPECT_EQ(shared[0].urls, (std::vector<std::string>{run.app->settings().getString("links.store_android")}));

    // The sheet closed and the game resumed: still the game-over screen, its parts back, reload on.
    EXPECT_EQ(run.app->scenes().currentName(), frame::keys::GAMEOVER_SCENE);
    EXPECT_TRUE(run.visible("share.share"));
    EXPECT_TRUE(run.visible("share.close"));
    // Reaches the same handler the application registered, to see that the share left its reload
    // switch on.
    auto events = run.app->config().classes.get<frame::SystemEventHandler>(frame::keys::SYSTEM_EVENT_HANDLER);
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->reloadAllowed());
}

TEST(AfterMatchWiring, RestartWithoutALobbyEndsOnTheDisconnectionNotice) {
    WiredGameover run;
    run.app->runtime().runFor(2200);
    // The share card has to be closed first; the Restart button is checked and tapped after that.
    ASSERT_TRUE(run.touch->tap(run.find("share.close")));
    ASSERT_TRUE(run.visible("gameover.restart"));
    ASSERT_TRUE(run.touch->tap(run.find("gameover.restart")));
    // The status file cannot be fetched here; the lobby is missing: the notice follows.
    run.app->runtime().runFor(3000);
    // The cast gives null both when no title is found and when the object is not a text, so one
    // assertion covers both before the text is read.
    auto title = std::dynamic_pointer_cast<engine::display::Text>(run.find("popup.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Disconnected!");
}
