/*
 * Drives the shared pop-up by simulated taps and checks what each button sets off. The fixture
 * hands the pop-up recording services: opened URLs, exits and reload holds land in its members
 * instead of reaching the system. A test shows a pop-up, taps a button found by name on the stage,
 * then reads those records, the preferences and isShowing(). Time passes only through the runtime
 * on a manual clock, so the ten-second hold is tested without waiting.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"
#include "engine/storage/preferences.h"
#include "frame/texture_manager.h"
#include "screens/popup.h"

using namespace screens;
namespace d = engine::display;

namespace {

// The pop-up is built in SetUp from pointers and lambdas into the other members, so they must
// outlive it; TearDown resets it first.
struct PopupTest : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kr_popup_" + std::to_string(::getpid()));
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    std::shared_ptr<d::Group> overlay = d::Group::create(stage.root().get());
    frame::textureManager textures;
    std::unique_ptr<engine::storage::Preference> prefs;
    bool ios = false;
    std::vector<std::string> opened;
    std::vector<frame::ReloadHold> holds;  // every hold taken
    // Holds still alive.
    int liveHolds() const {
        int n = 0;
        // The vector itself owns one reference to each hold, so a count of 1 means the pop-up has
        // let go and 2 or more that it is still held.
        for (const auto& h : holds) n += h.use_count() > 1;
        return n;
    }
    int exits = 0;
    std::unique_ptr<Popup> popup;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        PopupServices s;
        s.runtime = &rt;
        s.input = &input;
        s.stage = &stage;
        s.layer = [this] { return overlay; };
        s.textures = &textures;
        s.preferences = prefs.get();
        s.isIOS = [this] { return ios; };
        // Each call makes a new hold and keeps a copy, which lets a test count both how many were
        // taken and how many are still alive.
        s.holdReload = [this] {
            holds.push_back(std::make_shared<int>(0));
            return holds.back();
        };
        s.openUrl = [this](const std::string& u) { opened.push_back(u); };
        s.exitApp = [this] { ++exits; };
        s.socialPageUrl = "https://social.example/page";
        s.storeUrl = "https://store.example/app";
        popup = std::make_unique<Popup>(s);
    }
    void TearDown() override {
        popup.reset();
        std::filesystem::remove_all(dir);
    }
    std::shared_ptr<d::Object> find(const std::string& name) { return stage.root()->findByName(name); }
    std::string textOf(const std::string& name) {
        auto t = std::dynamic_pointer_cast<d::Text>(find(name));
        return t ? t->text() : "<none>";
    }
};

}  // namespace

TEST_F(PopupTest, QuitQuestionStayClosesYesLeaves) {
    // The doubled blanks and the indent belong to the expected text, which is compared character
    // for character.
    popup->show({.quit = true}, true);
    ASSERT_TRUE(popup->isShowing());
    EXPECT_EQ(textOf("popup.text"), "Are  you  sure  you  want  to  exit\n                  the  game?");
    touch.tap(find("popup.stay"));
    EXPECT_FALSE(popup->isShowing());
    popup->show({.quit = true}, true);
    touch.tap(find("popup.yes"));
    EXPECT_EQ(exits, 1);
}

TEST_F(PopupTest, TheShadeTakesEveryTouch) {
    bool below = false;
    // Large enough to lie under the whole content area and sent to the back, so a touch reaches it
    // only when nothing above takes it.
    auto under = d::Rect::create(stage.root().get(), stage.contentCenterX(), stage.contentCenterY(), 4000, 4000);
    under->toBack();
    under->addTouchListener([&](const d::TouchEvent&) { return below = true; });
    popup->show({.title = "Disconnected!", .text = "Please check your internet connection"});
    touch.tap(10, 10);
    EXPECT_FALSE(below);
    // The same tap with the pop-up gone proves that the listener works and that the shade was what
    // stopped the first one.
    popup->destroy();
    touch.tap(10, 10);
    EXPECT_TRUE(below);
}

TEST_F(PopupTest, NoticeButtonRunsItsActionThenCloses) {
    int released = 0;
    popup->show(
        {.title = "Disconnected!", .text = "Please check your internet connection", .onRelease = [&] { ++released; }});
    EXPECT_EQ(textOf("popup.title"), "Disconnected!");
    auto button = find("popup.button");
    ASSERT_TRUE(button);
    touch.tap(button);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(popup->isShowing());
    popup->destroy();  // twice, or with nothing shown: nothing happens
    popup->destroy();
}

TEST_F(PopupTest, ShowingANoticeReplacesTheRatingOfferAndItsPreferencesStay) {
    popup->show({.rateUs = true}, true);
    EXPECT_TRUE(find("popup.stars"));
    // Shown while the rating offer is still up. A single child left in the overlay means the old
    // group was removed, not just covered.
    popup->show({.title = "Under Maintenance!", .text = "Please Try Again After SomeTime", .maintenance = true});
    EXPECT_FALSE(find("popup.stars"));
    EXPECT_FALSE(find("popup.rate"));
    EXPECT_EQ(overlay->numChildren(), 1u);
    // Being replaced is not an answer: neither Rate nor Never was tapped, so nothing is saved.
    EXPECT_FALSE(prefs->getValue("rateUs"));
}

TEST_F(PopupTest, RateOpensTheStoreSavesTheOfferAndSwitchesReloadOffForTenSeconds) {
    popup->show({.rateUs = true}, true);
    EXPECT_EQ(textOf("popup.line1"), " Support  us  by  rating");
    touch.tap(find("popup.rate"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app"}));
    EXPECT_EQ(prefs->getValue("rateUs"), nlohmann::json(1));
    EXPECT_FALSE(popup->isShowing());
    EXPECT_EQ(holds.size(), 1u);
    EXPECT_EQ(liveHolds(), 1) << "reload-on-resume is held off";
    // The two steps straddle the limit: at 9900 ms the hold must still be alive, at 10100 ms it
    // must be gone.
    rt.runFor(9900);
    EXPECT_EQ(liveHolds(), 1);
    rt.runFor(200);
    EXPECT_EQ(liveHolds(), 0) << "released 10000 ms later";
}

TEST_F(PopupTest, OnIOSTheRatingOfferHasThreeButtonsAndNeverSavesWithoutOpening) {
    ios = true;
    popup->show({.rateUs = true}, true);
    EXPECT_FALSE(find("popup.stars"));
    EXPECT_TRUE(find("popup.notnow"));
    EXPECT_EQ(textOf("popup.line1"), " Show  your  support  by  rating  us");
    // Never stores the same value as Rate, 1 under rateUs, but opens no page.
    touch.tap(find("popup.never"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(prefs->getValue("rateUs"), nlohmann::json(1));
    popup->show({.rateUs = true}, true);
    touch.tap(find("popup.notnow"));
    EXPECT_FALSE(popup->isShowing());
}

TEST_F(PopupTest, LikeOpensTheSocialPageAndLaterSavesNothing) {
    popup->show({.facebook = true}, true);
    EXPECT_EQ(textOf("popup.title"), "Follow  us  on  Facebook!");
    // Later must leave fLike unset; only Like, below, opens the page and stores 1.
    touch.tap(find("popup.later"));
    EXPECT_FALSE(prefs->getValue("fLike"));
    popup->show({.facebook = true}, true);
    touch.tap(find("popup.like"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://social.example/page"}));
    EXPECT_EQ(prefs->getValue("fLike"), nlohmann::json(1));
}
