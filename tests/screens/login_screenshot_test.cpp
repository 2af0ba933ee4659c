// Headless screenshots of the four sign-in pages over a stand-in menu, written as PNG files under the
// build's screenshots/ folder: every line of a page lies inside the frame, the level slots are
// drawn yellow in their gaps, and the message of a refused name is shown.
#include <gtest/gtest.h>

#include "support/login_fixture.h"
#include "support/screenshot_camera.h"

using login_test::LoginFixture;
namespace d = engine::display;

namespace {

struct LoginScreenshot : ::testing::Test, LoginFixture, screenshot_test::Camera {
    void SetUp() override {
        // A plain backdrop in place of the menu, so the dimmer shows.
        auto back = d::Rect::create(group.get(), stage.contentCenterX(), stage.contentCenterY(), stage.contentWidth(),
                                    stage.contentHeight());
        back->setFill({0.2, 0.45, 0.7, 1});
        back->toBack();
        build();
        ASSERT_TRUE(startCamera(stage));
    }
    // Every visible text and button of the page lies inside the frame.
    void expectInsideFrame(const std::string& page) {
        const auto frame = find("frame")->contentBounds();
        auto g = std::dynamic_pointer_cast<d::Group>(find(page));
        ASSERT_TRUE(g) << page;
        for (const auto& child : g->children()) {
            const auto b = child->contentBounds();
            EXPECT_TRUE(b.xMin >= frame.xMin && b.xMax <= frame.xMax && b.yMin >= frame.yMin && b.yMax <= frame.yMax)
                << page << ": " << child->name() << " sticks out of the frame";
        }
    }
    bool yellowIn(const std::string& name) const {
        const auto b = find(name)->contentBounds();
        for (double x = b.xMin; x < b.xMax; x += 2)
            for (double y = b.yMin; y < b.yMax; y += 2) {
                const auto p = shot->at(int(x / 2), int(y / 2));
                if (p.r > 200 && p.g > 200 && p.b < 80) return true;
            }
        return false;
    }
};

}  // namespace

TEST_F(LoginScreenshot, ProvidersAndUserName) {
    pages->open();
    shoot("login-providers");
    expectInsideFrame("loginPopup");

    tap("social");
    network.attempts.back().done({false, 0});
    type("ab!cd");
    tap("done");
    shoot("login-username");
    expectInsideFrame("usernamePopup");
    EXPECT_EQ(textOf("validationText"), screens::LoginPages::kRuleText);
    const auto rule = find("validationText")->contentBounds();
    EXPECT_LE(rule.yMax, find("frame")->contentBounds().yMax) << "the rule text fits in the frame";
    EXPECT_TRUE(yellowIn("validationText"));
}

TEST_F(LoginScreenshot, ProfileExistsAndReplace) {
    pages->open();
    store().setUserLvl(6300);
    tap("google");
    network.attempts.back().done({true, 3150});
    shoot("login-profile-exists");
    expectInsideFrame("profileExistPopup");
    EXPECT_EQ(textOf("profileLevel"), "  Lvl 3 ");
    EXPECT_TRUE(yellowIn("profileLevel"));

    tap("loadNew");
    type("confirm");
    shoot("login-replace");
    expectInsideFrame("replaceProgressPopup");
    EXPECT_TRUE(yellowIn("replaceAccountLevel"));
    EXPECT_TRUE(yellowIn("replaceCurrentLevel"));
}
