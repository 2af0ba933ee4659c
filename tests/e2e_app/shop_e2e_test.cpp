// The main menu's shop against the stand-in server: a touch script swipes the carousel to a fighter
// that is for sale, buys it with gems and buys the boost on offer; the server keeps both, so the
// next run enters with the fighter playable, the gems spent and the boost used up.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
#include "frame/set_get_class.h"
#include "screens/mainmenu_scene.h"
#include "support/game_run.h"
#include "support/temp_dir.h"
#include "touch_script_wiring.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;

namespace {

// Each test gets its own directory and server. Members are built in this order because the paths
// of server and client both come from dir, which is also the last to go. All runs of a test share
// the one client directory, so the ids stored there make them the same player.
struct ShopE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-e2e-shop"};
    StandInServer server{dir.path / "server"};
    std::filesystem::path client = dir.path / "client";
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }

    // Every run here asks for the real menu, since menu() below casts to its class.
    static GameRun::Overrides realMenu() {
        GameRun::Overrides o;
        o.realMenu = true;
        return o;
    }
    // Null while no such scene exists or while it is of another class, so the tests poll it as the
    // sign that the real menu is up.
    static screens::MainmenuScene* menu(GameRun& run) {
        return dynamic_cast<screens::MainmenuScene*>(run.app->scenes().find(frame::keys::MAINMENU_SCENE));
    }
};

}  // namespace

// Three runs of one player: the first obtains an id, the second buys, the third shows what the
// server kept. Gems go 150 - 100 - 20 = 30 and experience goes 500 + 400 = 900.
TEST_F(ShopE2E, AFighterAndABoostBoughtWithGemsAreKeptByTheServer) {
    std::string uid;
    {
        // This run serves only to make the server create the player. It ends with its block,
        // before the record is edited, so the next run enters with the edited values.
        GameRun first(server, client, realMenu());
        ASSERT_TRUE(first.runUntil([&] { return menu(first) != nullptr; })) << server.log();
        uid = *first.stored("UID");
    }
    // The player has unlocked Kat, who is still to be bought, and a match left a boost on offer.
    ASSERT_TRUE(server
                    .control("POST", "/player",
                             {{"uid", uid},
                              {"set",
                               {{"chars", "[\"r2\",\"a1P\"]"},
                                {"gems", 150},
                                {"exp", 500},
                                {"boostGems", 20},
                                {"boostXp", 400},
                                {"boostGames", 1}}}})
                    .is_object());

    {
        // The same data directory as before, so this run enters as the player just edited.
        GameRun run(server, client, realMenu());
        std::vector<std::string> errors;
        // Order matters: the purchase button is awaited after the drag because it belongs to the
        // fighter brought into place, and the start button is awaited after the purchase before
        // the boost is tapped. The final quit is what ends the polling below.
        auto script = engine::input::parseTouchScript(R"(
0    wait mainmenu.startBtn 60
+1   screenshot shop-menu.png
+0   drag mainmenu.charScrollArea 700,600 300
+1   wait mainmenu.charPurchaseGrp.button 5
+0   screenshot shop-for-sale.png
+0   tap mainmenu.charPurchaseGrp.button
+0   wait mainmenu.startBtn 10
+1   screenshot shop-bought.png
+0   tap mainmenu.boostSet.button
+4   screenshot shop-boosted.png
+0   quit
)",
                                                      errors);
        // The streamed part is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(errors.empty()) << errors.front();
        // The player is kept in a local because it is asked for its result after the run.
        auto player = app::playTouchScript(*run.app, std::move(script));
        // A requested quit does not tell whether the steps succeeded, hence the separate question
        // to the player.
        ASSERT_TRUE(run.runUntil([&] { return run.app->runtime().quitRequested(); }, 120)) << server.log();
        EXPECT_FALSE(player->hasFailed()) << server.log();
        for (const char* shot : {"shop-menu.png", "shop-for-sale.png", "shop-bought.png", "shop-boosted.png"})
            EXPECT_TRUE(std::filesystem::exists(client / "screenshots" / shot)) << shot;
        // The first run bought nothing, so exactly one request of each kind comes from one tap
        // each.
        EXPECT_EQ(server.received("connector.entryHandler.purchaseChar"), 1);
        EXPECT_EQ(server.received("connector.entryHandler.boost"), 1);
        frame::SetGetClass store(run.app->state());
        EXPECT_EQ(store.getGems(), 30) << "100 for Kat, 20 for the boost";
        EXPECT_EQ(store.getExp(), 900);
        EXPECT_EQ(store.getBoostGems(), 0);
        // The entry "a1P" set above puts "a1" on the for-sale list; once bought it has to be gone
        // from there.
        const auto& forSale = store.getPurchasableCharacters();
        EXPECT_EQ(std::count(forSale.begin(), forSale.end(), "a1"), 0);
    }

    // A new application has none of the previous run's state in memory, so these values have to
    // come in with its entry.
    GameRun again(server, client, realMenu());
    ASSERT_TRUE(again.runUntil([&] { return menu(again) != nullptr; })) << server.log();
    frame::SetGetClass store(again.app->state());
    EXPECT_EQ(store.getGems(), 30);
    EXPECT_EQ(store.getExp(), 900);
    EXPECT_EQ(store.getBoostGems(), 0);
    const auto& forSale = store.getPurchasableCharacters();
    EXPECT_EQ(std::count(forSale.begin(), forSale.end(), "a1"), 0) << "Kat is the player's now";
    // Leaving the for-sale list is not enough: the fighter must not have fallen back among the
    // locked ones.
    const auto& locked = store.getLockedcharacters();
    EXPECT_EQ(std::count(locked.begin(), locked.end(), "a1"), 0);
    EXPECT_EQ(again.textOf("mainmenu.gemCounter.gems"), "30");
}

// With 10 gems neither the fighter nor the boost at 20 can be paid, so both requests are sent and
// both are refused.
TEST_F(ShopE2E, RefusalsChangeNothingTheServerKeeps) {
    std::string uid;
    {
        GameRun first(server, client, realMenu());
        ASSERT_TRUE(first.runUntil([&] { return menu(first) != nullptr; })) << server.log();
        uid = *first.stored("UID");
    }
    // Too few gems for either.
    ASSERT_TRUE(
        server
            .control("POST", "/player",
                     {{"uid", uid},
                      {"set", {{"chars", "[\"r2\",\"a1P\"]"}, {"gems", 10}, {"boostGems", 20}, {"boostXp", 400}}}})
            .is_object());
    {
        GameRun run(server, client, realMenu());
        ASSERT_TRUE(run.runUntil([&] { return menu(run) != nullptr; })) << server.log();
        run.runFor(1);
        engine::input::TouchDriver touch(run.app->input());
        auto tap = [&](const char* name) { return touch.tap(run.app->stage().root()->findByName(name)); };
        ASSERT_TRUE(tap("mainmenu.buttonR"));
        run.runFor(1);
        // Makes sure the carousel stands on the fighter for sale before the purchase is tapped.
        ASSERT_EQ(menu(run)->mainMenuUI()->selectedPlayer, "a1");
        ASSERT_TRUE(tap("mainmenu.charPurchaseGrp.button"));
        // A refusal should leave nothing new on screen to wait for, so the arrival of the request
        // is awaited instead.
        ASSERT_TRUE(run.runUntil([&] { return server.received("connector.entryHandler.purchaseChar") == 1; }, 10));
        ASSERT_TRUE(tap("mainmenu.boostSet.button"));
        ASSERT_TRUE(run.runUntil([&] { return !menu(run)->boostRunning(); }, 10))
            << "the refusal gives the button back";
        run.runFor(0.5);
        // Shows that the boost request really went out, so the wait above did not end merely
        // because nothing was started.
        EXPECT_EQ(server.received("connector.entryHandler.boost"), 1);
        // The counter must show the full 10 again or still, not an amount lowered ahead of the
        // answer.
        EXPECT_EQ(run.textOf("mainmenu.gemCounter.gems"), "10");
        EXPECT_TRUE(menu(run)->boostButtonSet().button->isVisible());
        frame::SetGetClass store(run.app->state());
        EXPECT_EQ(store.getBoostGems(), 20);
        const auto& forSale = store.getPurchasableCharacters();
        EXPECT_EQ(std::count(forSale.begin(), forSale.end(), "a1"), 1);
    }
    // A fresh entry shows the server's own record, not just what the refused client displayed.
    GameRun again(server, client, realMenu());
    ASSERT_TRUE(again.runUntil([&] { return menu(again) != nullptr; })) << server.log();
    frame::SetGetClass store(again.app->state());
    EXPECT_EQ(store.getGems(), 10);
    EXPECT_EQ(store.getBoostGems(), 20);
    const auto& forSale = store.getPurchasableCharacters();
    EXPECT_EQ(std::count(forSale.begin(), forSale.end(), "a1"), 1);
}
