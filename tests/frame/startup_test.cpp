/*
 * These tests run the startup sequence with fake loaders and ports: the configuration loads
 * libraries and classes into registries, then the setup installs key, error and connectivity
 * handling and opens the first screen. The fixture's fake connection manager is registered under
 * the networker key, so its counters show what the setup's handlers asked for. Tests steer the
 * setup through fixture fields, which the ports read at the moment of each call. Loaders must be
 * bound before config.init(), and the behaviour tests then call run() on the setup before sending
 * keys, errors or time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "frame/custom_config.h"
#include "frame/custom_main.h"
#include "frame/module_keys.h"

using namespace frame;

namespace {

// Counts requests instead of showing anything. Once a disconnection notice is raised, showing
// stays true, as if the popup were never closed.
struct FakeConnectionManager : ConnectionNotices {
    int quits = 0, disconnections = 0, reloads = 0;
    bool showing = false;
    void showQuit() override { ++quits; }
    void showDisconnection() override {
        ++disconnections;
        showing = true;
    }
    bool isShowingDisconnection() const override { return showing; }
    void reload() override { ++reloads; }
};

struct Marker {
    std::string key;
};

// Declaration order matters here: the logger's sink writes to lines, config is built from the
// logger, and the runtime from the clock, so each must follow what it uses.
struct StartupTest : ::testing::Test {
    std::vector<std::string> lines;
    Logger logger{[this](const std::string& s) { lines.push_back(s); }};
    CustomConfig config{logger, "linux"};
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    ProcessValues values;
    std::string scene = keys::LOADING_SCENE;
    std::vector<std::string> gotos;
    bool online = true;
    std::shared_ptr<FakeConnectionManager> cm = std::make_shared<FakeConnectionManager>();

    void bindAllClasses() {
        for (auto& spec : classList()) {
            // The key is copied into the loader, which runs later, during config.init(), when the
            // loop variable is gone.
            config.loaders().classes[spec.key] = [key = spec.key] {
                return Registry::makeEntry(std::make_shared<Marker>(Marker{key}));
            };
        }
        // This follows the loop so that it replaces the plain Marker just bound to the same key.
        // The entry is typed as ConnectionNotices, the interface it is later looked up by.
        config.loaders().classes[keys::POMELO_NETWORKER] = [this] {
            return Registry::makeEntry<FakeConnectionManager, ConnectionNotices>(cm);
        };
    }

    std::unique_ptr<ApplicationSetup> makeSetup() {
        SystemPort sys;
        sys.isOnline = [this] { return online; };
        ScenePort scenes;
        scenes.currentSceneName = [this] { return scene; };
        // Scene changes are recorded as "name|effect", so a change without an effect ends in a
        // bare bar.
        scenes.gotoScene = [this](const std::string& name, const std::string& effect, const nlohmann::json&) {
            gotos.push_back(name + "|" + effect);
        };
        return std::make_unique<ApplicationSetup>(rt, config, values, sys, scenes);
    }
};

}  // namespace

TEST_F(StartupTest, ClassesLoadInOrderAndAFailingModuleLeavesOnlyItsKeyEmpty) {
    bindAllClasses();
    std::vector<std::string> sawAtLoad;
    // A module may take only entries loaded before it: ENCODE_DECODE sees SETGET_CLASS, not PLAYER_CLASS.
    config.loaders().classes[keys::ENCODE_DECODE] = [&] {
        sawAtLoad.push_back(config.classes.get<Marker>(keys::SETGET_CLASS) ? "setget" : "-");
        sawAtLoad.push_back(config.classes.get<Marker>(keys::PLAYER_CLASS) ? "player" : "-");
        return Registry::makeEntry(std::make_shared<Marker>(Marker{keys::ENCODE_DECODE}));
    };
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit the loader's type.
    config.loaders().classes[keys::COLLISION_CLASS] = []() -> Registry::Entry { throw std::runtime_error("boom"); };
    config.init();

    EXPECT_EQ(sawAtLoad, (std::vector<std::string>{"setget", "-"}));
    EXPECT_FALSE(config.classes.has(keys::COLLISION_CLASS));
    EXPECT_TRUE(config.classes.get<Marker>(keys::PLAYER_CLASS));
    EXPECT_TRUE(config.classes.get<ConnectionNotices>(keys::POMELO_NETWORKER));
    EXPECT_FALSE(config.classes.get<Marker>(keys::POMELO_NETWORKER));  // wrong type reads as empty

    std::vector<std::string> classLines;
    for (auto& l : lines)
        if (l.find("Loaded class: ") != std::string::npos || l.find("Class could not") != std::string::npos)
            classLines.push_back(l);
    // Each class gives one line, loaded or not, so the failure at index 5 neither shifts the later
    // ones nor stops the loading.
    ASSERT_EQ(classLines.size(), 19u);
    EXPECT_EQ(classLines[0], " Loaded class:  scripts.setget.SetGetClass");
    EXPECT_EQ(classLines[5], " WARNING : Class could not be loaded :  COLLISION_CLASS boom");
    EXPECT_EQ(classLines[6], " Loaded class:  scripts.actions.PlayerClass");
    EXPECT_EQ(classLines[18], " Loaded class:  scripts.Firebase");
}

TEST_F(StartupTest, LibrariesAreLoadedBeforeTheRegistryIsPublished) {
    bool sawOwnRegistry = true;
    for (auto& lib : libNames()) {
        config.loaders().libs[lib.key] = [&] {
            // The result is accumulated, so one loader that finds config.libs already filled makes
            // the test fail. Libraries become visible there only after all the loaders have run.
            sawOwnRegistry = sawOwnRegistry && config.libs.size() == 0;
            return Registry::makeEntry(std::make_shared<Marker>(Marker{lib.key}));
        };
    }
    // One library is left without a loader: the others must still be published, giving one entry
    // fewer than names, and a warning takes its place in the log.
    config.loaders().libs.erase(keys::PEX_IMPORT);
    config.init();
    EXPECT_TRUE(sawOwnRegistry);
    EXPECT_EQ(config.libs.size(), libNames().size() - 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " Loaded lib :  AudioManager"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " WARNING : Lib could not be loaded :  Pex module 'Pex' not found"),
              lines.end());
}

TEST_F(StartupTest, SetupRunsItsStepsAndOpensTheStartupScreen) {
    bindAllClasses();
    std::unique_ptr<ApplicationSetup> setup;
    // config.init() calls this hook itself, so the setup's steps run inside init. The pointer
    // lives outside the lambda to keep the setup alive afterwards.
    config.loaders().customMain = [&] {
        setup = makeSetup();
        setup->run();
    };
    config.init();
    EXPECT_TRUE(values.canQuit);
    EXPECT_EQ(values.APP_VERSION_CODE, 1010);
    EXPECT_EQ(gotos, (std::vector<std::string>{std::string(keys::LOADING_SCENE) + "|"}));
    // The fixture passes "linux", which reads back as "a" and does not count as iOS.
    EXPECT_EQ(config.getPlatform(), "a");
    EXPECT_FALSE(config.isIOS());
}

// The back key is consumed on each scene listed, but a quit prompt appears only on the main menu
// with canQuit set. Other keys are left unhandled.
TEST_F(StartupTest, BackKeyTable) {
    bindAllClasses();
    config.init();
    auto setup = makeSetup();
    setup->run();
    struct Case {
        const char* scene;
        bool canQuit;
        const char* key;
        bool handled;
        int quits;
    } cases[] = {
        {keys::MAINMENU_SCENE, true, "back", true, 1}, {keys::MAINMENU_SCENE, false, "back", true, 0},
        {keys::GAME_SCENE, true, "back", true, 0},     {keys::LOADING_SCENE, true, "back", true, 0},
        {keys::MAINMENU_SCENE, true, "a", false, 0},
    };
    for (auto& c : cases) {
        cm->quits = 0;
        scene = c.scene;
        // Scene and flag are set per case after run(), because run() itself sets canQuit to true.
        values.canQuit = c.canQuit;
        EXPECT_EQ(rt.keyEvents().dispatch({c.key, engine::KeyPhase::Up}), c.handled) << c.scene << " " << c.key;
        EXPECT_EQ(cm->quits, c.quits) << c.scene << " " << c.key;
    }
}

TEST_F(StartupTest, UnhandledErrorReloadsExceptOnTheStartupScreen) {
    bindAllClasses();
    config.init();
    auto setup = makeSetup();
    setup->run();
    // The error is thrown from a timer, so it passes through the runtime's own error handling and
    // not through the test body.
    rt.timers().after(0, [] { throw std::runtime_error("on loading"); });
    rt.runFrames(1);
    EXPECT_EQ(cm->reloads, 0);
    scene = keys::MAINMENU_SCENE;
    rt.timers().after(0, [] { throw std::runtime_error("on menu"); });
    rt.runFrames(2);
    EXPECT_EQ(cm->reloads, 1);
    EXPECT_GT(rt.frameCount(), 2u);  // the loop went on
}

TEST_F(StartupTest, ConnectivityPollRaisesTheNoticeOnlyOfflineWithoutAPopup) {
    bindAllClasses();
    config.init();
    auto setup = makeSetup();
    setup->run();
    rt.runFor(4100);
    EXPECT_EQ(cm->disconnections, 0);  // online
    online = false;
    // At least one poll falls within these 2000 ms. It raises a single notice, after which the
    // fake reports a popup and later polls stay quiet.
    rt.runFor(2000);
    EXPECT_EQ(cm->disconnections, 1);
    rt.runFor(6000);  // the notice is on screen: no rebuild every tick
    EXPECT_EQ(cm->disconnections, 1);
}
