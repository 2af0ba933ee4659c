// The sign-in end to end: the real client (its sign-in classes, stand-in providers and sign-in
// pages) against the stand-in server. A guest signs up under a new name on one data directory;
// on a second data directory another guest signs in to that account and loads its profile, or
// replaces the account's progress with its own. On the real main menu, a guest signs up through
// Login and the menu turns to the signed-in look; and a load whose answer comes too late, or never,
// leaves the connection speaking for the guest the menu still shows.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
#include "engine/input/touch_script.h"
#include "engine/widget/text_field.h"
#include "frame/set_get_class.h"
#include "frame/texture_manager.h"
#include "net/facebook_manager.h"
#include "net/google_manager.h"
#include "screens/mainmenu_scene.h"
#include "signin_wiring.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;
namespace d = engine::display;
namespace n = engine::native;

namespace {

// A main menu of the sign-in pages only: the pages as the game wires them, over a dimmer.
struct SignInMenu : engine::scene::Scene {
    explicit SignInMenu(app::Application& app) : app_(app) {}
    // The dimmer is made first and hidden, so that it lies beneath the pages added to the same
    // view afterwards and can be handed to them.
    void create(const engine::scene::Params&) override {
        auto& stage = app_.stage();
        dimmer = d::Rect::create(view().get(), stage.contentCenterX(), stage.contentCenterY(), stage.viewableWidth(),
                                 stage.viewableHeight());
        dimmer->setFill({0, 0, 0, 1});
        dimmer->setAlpha(0.8);
        dimmer->setVisible(false);
        screens::LoginPagesHost host;
        // Counts the calls instead of changing any look, so a test can tell one sign-in from none
        // or two. The callback holds this scene's address, which is why the pages must not outlive
        // the scene.
        host.signedInLook = [this] { ++signedIn; };
        pages = std::make_unique<screens::LoginPages>(app::loginPagesServices(app_), std::move(host));
        auto textures = app_.config().libs.get<frame::textureManager>(frame::keys::TEXTURE_MANAGER);
        pages->create(*view(), textures->getTexture("login"), dimmer);
    }
    // Drops the pages along with the scene, before the members they refer to.
    void destroy() override { pages.reset(); }
    // Held by reference, so the application has to outlive the scene.
    app::Application& app_;
    std::shared_ptr<d::Rect> dimmer;
    // Empty until create() has run; device() waits on this to know that the menu can be used.
    std::unique_ptr<screens::LoginPages> pages;
    int signedIn = 0;
};

// One server is shared by all devices of a test, while each device keeps its ids in its own
// subdirectory. That is what lets two guests meet on one account.
struct SignInE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-signin-e2e"};
    StandInServer server{dir.path / "server"};
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }

    // A run of the client on its own data directory, on the sign-in menu once entered.
    struct Device {
        // Declared before the touch driver so that it is destroyed after it: the driver works on
        // this run's input.
        std::unique_ptr<GameRun> run;
        // Not owned. The scene factory in device() sets it, and it is good only while the run and
        // its scene live.
        SignInMenu* menu = nullptr;
        std::unique_ptr<engine::input::TouchDriver> touch;

        // Adds the common prefix of the pages' objects: "done" looks up "mainmenu.login.done".
        std::shared_ptr<d::Object> find(const std::string& name) const {
            return run->app->stage().root()->findByName("mainmenu.login." + name);
        }
        // An object that does not exist counts as not shown, so this can be polled before a popup
        // has been made.
        bool shown(const std::string& name) const {
            auto o = find(name);
            return o && o->isVisible();
        }
        bool tap(const std::string& name) { return touch->tap(find(name)); }
        frame::SetGetClass store() const { return frame::SetGetClass(run->app->state()); }
        // Dereferences the plug-in, so it may be called only after device() has seen it loaded.
        n::SocialSignIn& social() const {
            return *run->app->config()
                        .classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)
                        ->getFacebookPlugin();
        }
        n::GameServicesSignIn& games() const {
            return *run->app->config().classes.get<net::GoogleManager>(frame::keys::GOOGLE_MANAGER)->plugin();
        }
        // Sets the text directly, without key events. The replace page's confirmation goes through
        // this same field.
        void type(const std::string& text) {
            ASSERT_TRUE(menu->pages->usernameField());
            menu->pages->usernameField()->setText(text);
        }
    };

    // Starts a client on the named directory and returns it once the menu is up and the social
    // plug-in is there. The checks are EXPECT because a fatal assertion returns without a value,
    // which this return type does not allow.
    std::unique_ptr<Device> device(const std::string& name) {
        auto dv = std::make_unique<Device>();
        dv->run = std::make_unique<GameRun>(server, dir.path / name);
        auto& app = *dv->run->app;
        // The factory below keeps this pointer. The Device sits on the heap, so its address stays
        // the same when the unique_ptr is handed to the caller.
        Device* raw = dv.get();
        // Registered before the run is driven, so the client finds this menu when it leaves the
        // loading scene. If the scene is made again, the pointer follows the newest one.
        app.scenes().registerScene(frame::keys::MAINMENU_SCENE, [&app, raw] {
            auto m = std::make_unique<SignInMenu>(app);
            raw->menu = m.get();
            return m;
        });
        dv->touch = std::make_unique<engine::input::TouchDriver>(app.input());
        // All three are needed: the scene exists, its create() has run, and the change of scene is
        // over, so that taps meet a settled menu.
        EXPECT_TRUE(dv->run->runUntil([&] { return raw->menu && raw->menu->pages && !app.scenes().isChanging(); }, 60))
            << server.log();
        // The social plug-in loads 2000 ms after the start.
        EXPECT_TRUE(dv->run->runUntil([&] {
            return app.config().classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)->getFacebookPlugin();
        }));
        return dv;
    }

    // The guest of a device signs up under a name through a provider.
    void signUp(Device& dv, bool social, const std::string& typed, const std::string& stored) {
        // The provider's answer is laid down before the tap that asks for it.
        if (social) dv.social().script(n::SocialSignIn::kLogin, n::SignInOutcome::Success);
        else dv.games().script(n::GameServicesSignIn::kLogin, n::SignInOutcome::Success);
        dv.menu->pages->open();
        ASSERT_TRUE(dv.tap(social ? "social" : "google"));
        ASSERT_TRUE(dv.run->runUntil([&] { return dv.shown("usernamePopup"); }, 30)) << server.log();
        dv.type(typed);
        ASSERT_TRUE(dv.tap("done"));
        // The typed name and the stored one differ: " Robin_E2E " is kept as "robin_e2e", without
        // the outer spaces and in lower case.
        ASSERT_TRUE(dv.run->runUntil([&] { return dv.store().getUserName() == stored; }, 30)) << server.log();
        EXPECT_FALSE(dv.shown("usernamePopup"));
        // The callback must have come exactly once, so this helper expects a device that has not
        // signed in before.
        EXPECT_EQ(dv.menu->signedIn, 1);
    }
    // Edits the server's record directly, past the client. The tests see the values at a later
    // entry or when the profile is loaded.
    void setPlayer(const std::string& uid, const json& set) {
        ASSERT_TRUE(server.control("POST", "/player", {{"uid", uid}, {"set", set}}).is_object());
    }
};

}  // namespace

// Device a signs up and ends; device b, a different guest, signs in with the same provider
// account, finds the profile and takes over its ids and progress.
TEST_F(SignInE2E, SignUpThenLoadThatProfileOnAnotherDataDirectory) {
    std::string uidA, secA;
    {
        // The block ends this client before the second one starts; only the two ids are carried
        // out.
        auto pa = device("a");
        Device& a = *pa;
        ASSERT_TRUE(a.run->stored("UID"));
        uidA = *a.run->stored("UID");
        secA = *a.run->stored("SEC_ID");
        // Set before the sign-up, so that b later finds known numbers: 3150 experience reads as
        // level 3 in its popup.
        setPlayer(uidA, {{"exp", 3150}, {"gems", 80}});
        signUp(a, true, " Robin_E2E ", "robin_e2e");
        EXPECT_EQ(a.run->stored("UID"), uidA) << "a sign-up keeps the guest's ids";
        EXPECT_EQ(a.run->stored("SEC_ID"), secA);
        EXPECT_EQ(a.store().getLocalID(), uidA);
    }
    auto pb = device("b");
    Device& b = *pb;
    const auto uidB = b.run->stored("UID");
    ASSERT_TRUE(uidB);
    EXPECT_NE(*uidB, uidA);
    EXPECT_FALSE(b.store().getUserName()) << "a fresh guest has no name";
    b.social().script(n::SocialSignIn::kLogin, n::SignInOutcome::Success);
    b.menu->pages->open();
    ASSERT_TRUE(b.tap("social"));
    ASSERT_TRUE(b.run->runUntil([&] { return b.shown("profileExistPopup"); }, 30)) << server.log();
    // The cast gives null both for a missing object and for one that is not a text, so it is
    // checked before use.
    auto level = std::dynamic_pointer_cast<d::Text>(b.find("profileLevel"));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->text(), "  Lvl 3 ");
    ASSERT_TRUE(b.tap("loadOld"));
    // The stored id changing from b's own to a's is the sign that the profile has been loaded.
    ASSERT_TRUE(b.run->runUntil([&] { return b.run->stored("UID") == uidA; }, 30)) << server.log();
    // The secure id has to come along with the uid, because the server refuses an entry in which
    // the two do not match.
    EXPECT_EQ(b.run->stored("SEC_ID"), secA);
    EXPECT_EQ(b.store().getLocalID(), uidA);
    EXPECT_EQ(b.store().getUserName(), "robin_e2e");
    EXPECT_EQ(b.store().getExp(), 3150);
    EXPECT_EQ(b.store().getGems(), 80);
    EXPECT_FALSE(b.shown("profileExistPopup") || b.menu->dimmer->isVisible());

    // The token and the e-mail address crossed to the server; its log keeps neither.
    const auto token = b.social().getCurrentAccessToken();
    ASSERT_TRUE(token);
    // Taken once, so all the searches look at the same text.
    const std::string log = server.log();
    // Proves that the sign-in was logged at all; without it the two absence checks below would
    // also pass on an empty log.
    EXPECT_NE(log.find("connector.entryHandler.auth"), std::string::npos);
    EXPECT_EQ(log.find(token->token), std::string::npos);
    EXPECT_EQ(log.find(b.social().account().email), std::string::npos);

    // The next run of that data directory enters as the account.
    pb.reset();
    // The reference b died with the Device released above, so the new run is reached through its
    // own pointer.
    auto again = device("b");
    EXPECT_EQ(again->run->stored("UID"), uidA);
    EXPECT_EQ(again->store().getUserName(), "robin_e2e");
}

// The opposite choice to the test above: the guest takes over the account's ids but keeps its own
// progress, which then overwrites what the server held for the account.
TEST_F(SignInE2E, GoogleSignUpThenAnotherGuestReplacesTheAccountsProgress) {
    std::string uidA;
    {
        auto a = device("a");
        uidA = *a->run->stored("UID");
        signUp(*a, false, "Sam_E2E", "sam_e2e");
    }
    {
        // A guest with progress of its own, as its entry hands it over.
        auto guest = device("b");
        setPlayer(*guest->run->stored("UID"), {{"exp", 10500}, {"gems", 33}, {"kills", 7}, {"medals", 2}});
    }
    auto pb = device("b");
    Device& b = *pb;
    // Confirms that the edited progress arrived with this entry, since it is what will replace the
    // account's.
    EXPECT_EQ(b.store().getExp(), 10500);
    b.games().script(n::GameServicesSignIn::kLogin, n::SignInOutcome::Success);
    b.menu->pages->open();
    ASSERT_TRUE(b.tap("google"));
    ASSERT_TRUE(b.run->runUntil([&] { return b.shown("profileExistPopup"); }, 30)) << server.log();
    ASSERT_TRUE(b.tap("loadNew"));
    // Checked without running a frame in between: the choice opens the confirmation at once.
    ASSERT_TRUE(b.shown("replaceProgressPopup"));
    auto current = std::dynamic_pointer_cast<d::Text>(b.find("replaceCurrentLevel"));
    // The guest's 10500 experience reads as level 5.
    EXPECT_EQ(current->text(), "  Lvl 5  ");
    // The word has to be in the field before "ok" is tapped.
    b.type("confirm");
    ASSERT_TRUE(b.tap("ok"));
    ASSERT_TRUE(b.run->runUntil([&] { return b.run->stored("UID") == uidA; }, 30)) << server.log();
    EXPECT_EQ(b.store().getUserName(), "sam_e2e");
    EXPECT_EQ(b.store().getExp(), 10500) << "the guest's progress stays on screen";
    // The progress travels in a request of its own, apart from the change of ids. Its arrival is
    // awaited before the client is closed, or the last check could read the old record.
    ASSERT_TRUE(b.run->runUntil([&] { return server.received("connector.entryHandler.replaceData") == 1; }, 10));
    pb.reset();

    // The account now holds the guest's progress, under its own name.
    auto a = device("a");
    // Device a's directory still holds the account's id, so its next entry shows the replaced
    // record.
    EXPECT_EQ(a->run->stored("UID"), uidA);
    EXPECT_EQ(a->store().getExp(), 10500);
    EXPECT_EQ(a->store().getGems(), 33);
    EXPECT_EQ(a->store().getKills(), 7);
    EXPECT_EQ(a->store().getUserName(), "sam_e2e");
}

TEST_F(SignInE2E, AGuestOnTheMainMenuSignsUpThroughLogin) {
    GameRun::Overrides real;
    real.realMenu = true;
    const auto data = dir.path / "menu";
    auto run = std::make_unique<GameRun>(server, data, real);
    // Captures the unique_ptr itself by reference, not the run in it, so this and the two lambdas
    // below also serve the second GameRun put into it later.
    auto menuUp = [&run] {
        auto& scenes = run->app->scenes();
        return run->currentScene() == frame::keys::MAINMENU_SCENE && !scenes.isChanging() &&
               dynamic_cast<screens::MainmenuScene*>(scenes.find(frame::keys::MAINMENU_SCENE));
    };
    auto find = [&run](const std::string& name) { return run->app->stage().root()->findByName(name); };
    auto shown = [&run](const std::string& name) {
        return engine::input::TouchScriptPlayer::findShown(*run->app->stage().root(), name) != nullptr;
    };
    ASSERT_TRUE(run->runUntil(menuUp, 60)) << server.log();
    auto& classes = run->app->config().classes;
    // The plug-in comes some time after the start, and the lines below dereference it.
    ASSERT_TRUE(run->runUntil(
        [&] { return classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)->getFacebookPlugin(); }));
    EXPECT_EQ(run->textOf("mainmenu.profileSet.name"), "GUEST");
    classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)
        ->getFacebookPlugin()
        ->script(n::SocialSignIn::kLogin, n::SignInOutcome::Success);

    engine::input::TouchDriver touch(run->app->input());
    ASSERT_TRUE(touch.tap(find("mainmenu.titleBar.button")));
    // Asserted right after the tap, so the popup has to open without a further frame.
    ASSERT_TRUE(shown("mainmenu.login.loginPopup"));
    ASSERT_TRUE(touch.tap(find("mainmenu.login.social")));
    ASSERT_TRUE(run->runUntil([&] { return shown("mainmenu.login.usernamePopup"); }, 30)) << server.log();
    auto field = std::dynamic_pointer_cast<engine::widget::TextField>(find("mainmenu.login.usernameField"));
    ASSERT_TRUE(field);
    field->setText(" Robin_Menu ");
    ASSERT_TRUE(touch.tap(find("mainmenu.login.done")));
    // The name on the menu is the last visible effect of the sign-up, so waiting for it covers the
    // server's answer as well.
    ASSERT_TRUE(run->runUntil([&] { return run->textOf("mainmenu.profileSet.name") == "robin_menu"; }, 30))
        << server.log();
    // Joined by "or" under EXPECT_FALSE, so a single one still showing fails the check.
    EXPECT_FALSE(shown("mainmenu.titleBar.button") || shown("mainmenu.titleBar.signUPstip"));
    EXPECT_FALSE(shown("mainmenu.dimmer") || shown("mainmenu.login.frame") || shown("mainmenu.spinner"));
    EXPECT_TRUE(shown("mainmenu.startBtn"));
    EXPECT_EQ(frame::SetGetClass(run->app->state()).getUserName(), "robin_menu");

    // The next run enters as the account, and the menu greets it so.
    run.reset();
    // The old run is released first, so two clients never work on the one data directory at the
    // same time.
    run = std::make_unique<GameRun>(server, data, real);
    ASSERT_TRUE(run->runUntil(menuUp, 60)) << server.log();
    EXPECT_EQ(run->textOf("mainmenu.profileSet.name"), "robin_menu");
    EXPECT_FALSE(shown("mainmenu.titleBar.button"));
}

TEST_F(SignInE2E, ALoadAnsweredTooLateOrNeverLeavesTheConnectionTheGuests) {
    {
        auto a = device("a");
        signUp(*a, true, "Robin_Late", "robin_late");
    }
    struct Case {
        const char* name;
        json answer;  // what the server does with the sign-in request's answer
    };
    const Case cases[] = {
        {"late", {{"delay", {{"connector.entryHandler.auth", 5000}}}}},
        {"lost", {{"drop", {"connector.entryHandler.auth"}}}},
    };
    GameRun::Overrides real;
    real.realMenu = true;
    real.settings = {{"signin.requestTimeoutMs", "2000"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(server.setSwitches({{"delay", json::object()}, {"drop", json::array()}}).is_object());
        const auto data = dir.path / c.name;
        std::string uid, secid;
        {
            GameRun first(server, data, real);
            ASSERT_TRUE(first.runUntil([&] { return first.stored("SEC_ID").has_value(); }, 60)) << server.log();
            uid = *first.stored("UID");
            secid = *first.stored("SEC_ID");
        }
        // The guest has a fighter for sale and the gems for it; the account has neither.
        setPlayer(uid, {{"chars", "[\"r2\",\"a1P\"]"}, {"gems", 150}});

        GameRun run(server, data, real);
        auto find = [&run](const std::string& name) { return run.app->stage().root()->findByName(name); };
        auto shown = [&run](const std::string& name) {
            return engine::input::TouchScriptPlayer::findShown(*run.app->stage().root(), name) != nullptr;
        };
        auto& classes = run.app->config().classes;
        ASSERT_TRUE(run.runUntil(
            [&] {
                return run.currentScene() == frame::keys::MAINMENU_SCENE && !run.app->scenes().isChanging() &&
                       shown("mainmenu.startBtn") &&
                       classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)->getFacebookPlugin();
            },
            60))
            << c.name << server.log();
        classes.get<net::facebookManager>(frame::keys::FACEBOOK_MANAGER)
            ->getFacebookPlugin()
            ->script(n::SocialSignIn::kLogin, n::SignInOutcome::Success);
        engine::input::TouchDriver touch(run.app->input());
        ASSERT_TRUE(touch.tap(find("mainmenu.titleBar.button")));
        ASSERT_TRUE(touch.tap(find("mainmenu.login.social")));
        ASSERT_TRUE(run.runUntil([&] { return shown("mainmenu.login.profileExistPopup"); }, 30)) << c.name;

        ASSERT_TRUE(server.setSwitches(c.answer).is_object());
        ASSERT_TRUE(touch.tap(find("mainmenu.login.loadOld")));
        const auto warned = [&run] {
            for (const auto& a : run.app->alerts().shown())
                if (a.title == "Warning") return true;
            return false;
        };
        ASSERT_TRUE(run.runUntil(warned, 20)) << c.name << ": the page's time-out notice";
        EXPECT_FALSE(shown("mainmenu.login.profileExistPopup")) << c.name;
        if (shown("alert.button1")) touch.tap(find("alert.button1"));
        // Past the moment the late answer is sent, and until the player is entered.
        run.runFor(4);
        ASSERT_TRUE(run.runUntil([&] { return run.networker()->isConnected(); }, 30)) << c.name;
        EXPECT_EQ(run.stored("UID"), uid) << c.name << ": the guest's ids are kept";
        EXPECT_EQ(run.stored("SEC_ID"), secid) << c.name;

        // A purchase is the guest's.
        const auto area = find("mainmenu.charScrollArea");
        ASSERT_TRUE(area);
        const auto mid = engine::input::TouchDriver::centreOf(*area);
        touch.drag(mid, {mid.x - 400, mid.y}, 6);
        ASSERT_TRUE(run.runUntil([&] { return shown("mainmenu.charPurchaseGrp.button"); }, 10)) << c.name;
        ASSERT_TRUE(touch.tap(find("mainmenu.charPurchaseGrp.button")));
        EXPECT_TRUE(run.runUntil([&] { return frame::SetGetClass(run.app->state()).getGems() == 50; }, 10))
            << c.name << ": the guest's gems paid for its fighter";

        // Start, back on a fighter that is not for sale, takes the guest into a room: its countdown shows.
        if (!shown("mainmenu.startBtn")) touch.drag(mid, {mid.x + 400, mid.y}, 6);
        ASSERT_TRUE(run.runUntil([&] { return shown("mainmenu.startBtn"); }, 10)) << c.name;
        ASSERT_TRUE(touch.tap(find("mainmenu.startBtn")));
        EXPECT_TRUE(run.runUntil(
            [&] { return !run.textOf("lobby.countdown").empty() || run.popupTitle() == "Disconnected!"; }, 30))
            << c.name;
        EXPECT_NE(run.popupTitle(), "Disconnected!") << c.name << ": the room takes the guest's key";
        EXPECT_FALSE(run.textOf("lobby.countdown").empty()) << c.name;
    }
}
