// The share card of a top-three place: what it shows, where a long name goes, the share through
// the phone's pop-up (the parts hidden for the picture, the message and link, the resume that
// brings them back), the alert when no service can be used, and Close.
#include <gtest/gtest.h>

#include "support/after_match_fixture.h"

using after_match_test::AfterMatchFixture;
using after_match_test::Seat;
using nlohmann::json;
namespace d = engine::display;

namespace {

struct ShareScreenTest : ::testing::Test {
    AfterMatchFixture f;
    // The local player second of three, the card slid in.
    void openSecond(const std::string& name = "bo", const std::string& fighter = "a1") {
        f.seedMatch({{"u1", "ana", "r1", "r", 5, 0}, {"u2", name, fighter, "b", 3, 4}, {"u3", "cy", "h1", "g", 1, 1}},
                    "u2");
        f.openGameover();
        f.rt.runFor(screens::GameoverScene::kRevealMs + 1200);
        ASSERT_TRUE(f.shown("share.card"));
    }
    bool partsShown() { return f.shown("share.share") && f.shown("share.title") && f.shown("share.close"); }
};

}  // namespace

TEST_F(ShareScreenTest, ANameCentredUnderTheShortLengthAndFromTheMarginAbove) {
    struct Case {
        std::string name;
        bool centred;
    };
    for (const Case& c : {Case{"tenletters", true}, Case{"elevenchars", false}}) {
        AfterMatchFixture fx;
        fx.seedMatch({{"u1", c.name, "r2", "r", 2, 0}}, "u1");
        fx.openGameover();
        fx.rt.runFor(2100);
        auto name = fx.find("share.userName");
        auto portrait = fx.find("share.portrait");
        ASSERT_TRUE(name && portrait) << c.name;
        const auto nb = name->contentBounds(), pb = portrait->contentBounds();
        const double nameMiddle = (nb.xMin + nb.xMax) / 2, portraitMiddle = (pb.xMin + pb.xMax) / 2;
        if (c.centred) {
            EXPECT_NEAR(nameMiddle, portraitMiddle, 1) << c.name;
        } else {
            EXPECT_GT(std::abs(nameMiddle - portraitMiddle), 5) << c.name;
            EXPECT_LT(nb.xMin, pb.xMin) << c.name;  // starts at the card's margin
        }
    }
}

TEST_F(ShareScreenTest, MissingNamesShowTheirDefaults) {
    f.seedMatch({{"u1", "", "zz", "r", 2, 0}}, "u1");  // an unknown fighter code gets Bill's skin
    f.openGameover();
    f.rt.runFor(2100);
    EXPECT_EQ(f.textOf("share.userName"), "Username");
    EXPECT_EQ(f.textOf("share.fighterName"), "Bill");
}

TEST_F(ShareScreenTest, ShareHidesThePartsCapturesAndOpensThePopup) {
    openSecond();
    ASSERT_TRUE(f.tap("share.share"));
    EXPECT_FALSE(partsShown());
    EXPECT_EQ(f.reloadSwitches, (std::vector<bool>{false}));
    EXPECT_TRUE(f.captures.empty());
    f.rt.runFor(120);
    ASSERT_EQ(f.captures.size(), 1u);
    ASSERT_EQ(f.popups.size(), 1u);
    EXPECT_EQ(f.popups[0].service, "share");
    EXPECT_EQ(f.popups[0].message,
              "Hey! I've won 2nd place in this online multiplayer shooting game 'Vexil Krandors'. Are you up for a "
              "challenge with me?");
    EXPECT_EQ(f.popups[0].image, f.pictureFile);
    EXPECT_EQ(f.popups[0].link, "https://store.example/android");
    // However long the player stays away, the return shows the parts again and lets reload back on.
    f.rt.runFor(60000);
    EXPECT_FALSE(partsShown());
    ASSERT_TRUE(f.resume);
    f.resume();
    EXPECT_TRUE(partsShown());
    EXPECT_EQ(f.reloadSwitches, (std::vector<bool>{false, true}));

    // A second share captures the card again.
    ASSERT_TRUE(f.tap("share.share"));
    f.rt.runFor(120);
    EXPECT_EQ(f.captures.size(), 2u);
    EXPECT_EQ(f.popups.size(), 2u);
}

TEST_F(ShareScreenTest, OnIosTheFacebookServiceAndThePartsBackAfterTwoSeconds) {
    f.ios = true;
    openSecond();
    ASSERT_TRUE(f.tap("share.share"));
    f.rt.runFor(1900);
    ASSERT_EQ(f.popups.size(), 1u);
    EXPECT_EQ(f.popups[0].service, "facebook");
    EXPECT_FALSE(partsShown());
    f.rt.runFor(200);
    EXPECT_TRUE(partsShown());
    EXPECT_TRUE(f.reloadSwitches.empty());
}

TEST_F(ShareScreenTest, WithoutAServiceOnlyTheAlertShows) {
    f.shareAvailable = false;
    openSecond();
    ASSERT_TRUE(f.tap("share.share"));
    f.rt.runFor(200);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].title, "Cannot send share message.");
    EXPECT_EQ(f.alerts[0].text,
              "Please setup your share account or check your network connection (on android this means that the "
              "package/app (ie Twitter) is not installed on the device)");
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(partsShown());
    EXPECT_TRUE(f.popups.empty());
    EXPECT_TRUE(f.captures.empty());
    EXPECT_TRUE(f.reloadSwitches.empty());
}

TEST_F(ShareScreenTest, APictureThatCannotBeWrittenBringsThePartsBack) {
    f.captureFails = true;
    openSecond();
    ASSERT_TRUE(f.tap("share.share"));
    f.rt.runFor(120);
    EXPECT_TRUE(f.popups.empty());
    EXPECT_TRUE(partsShown());
    EXPECT_EQ(f.reloadSwitches, (std::vector<bool>{false, true}));
}

TEST_F(ShareScreenTest, TheBackdropGuardsTheButtonsUntilCloseHidesTheCard) {
    openSecond();
    f.rt.runFor(200);
    ASSERT_TRUE(f.shown("gameover.menu"));
    // The Menu button lies under the backdrop: the touch goes to the backdrop.
    auto menu = f.find("gameover.menu");
    ASSERT_TRUE(f.touch.tap(menu));
    EXPECT_TRUE(f.sounds.empty());
    f.rt.runFor(1000);
    EXPECT_TRUE(f.menu.empty());
    ASSERT_TRUE(f.tap("share.close"));
    EXPECT_FALSE(f.shown("share.card"));
    EXPECT_FALSE(f.shown("share.backdrop"));
    ASSERT_TRUE(f.touch.tap(menu));
    f.rt.runFor(1000);
    EXPECT_EQ(f.menu.size(), 1u);
}
