// The main menu's sign-in pages on a manual clock against a recorded sign-in: the name rule, the
// confirmation, the level slots, the provider page, each outcome's store, ids, preferences and
// notification, the failures, single-shot controls, the time-out and Cancel.
#include <gtest/gtest.h>

#include "support/login_fixture.h"

using login_test::authReply;
using login_test::LoginFixture;
using nlohmann::json;
using screens::LoginPages;

namespace {

// The pages are built before each test. Tests that must set ios or timeoutMs before build(), or
// need a new fixture for each row, are plain TESTs with a LoginFixture of their own.
struct LoginPagesTest : ::testing::Test, LoginFixture {
    void SetUp() override { build(); }
};

// Account details as they come with a sign-in reply. chars is a JSON array written inside a
// string, and exp 3150 is level 3. Boost gems and free points are zero, so a test that needs
// either changes its own copy.
const json kDetails = {
    {"username", "robin"},
    {"profile", {{"chars", R"(["r2","r1"])"}, {"exp", 3150}, {"gems", 75}, {"kills", 4}, {"medals", 1}}},
    {"stats", {{"damage", 10}, {"speed", 5}, {"health", 5}, {"distance", 5}, {"respawn", 5}, {"points", 0}}},
    {"boost", {{"gems", 0}, {"xp", 0}, {"games", 0}}}};

}  // namespace

TEST(LoginRules, UserNames) {
    struct Case {
        const char* typed;
        // nullopt means that the name is refused.
        std::optional<std::string> kept;
    };
    // The length limits of 4 and 16 count after cleaning: "ab\tcd" is five characters, loses its
    // tab and passes with four. Spaces at the ends are cut off, but one inside, or a mark such as
    // "!", refuses the whole name. Capitals are kept at this stage.
    const Case cases[] = {
        {" Ab.C_9 ", "Ab.C_9"},
        {"ab c1", std::nullopt},
        {"ab!cd", std::nullopt},
        {"abc", std::nullopt},
        {"abcdefghijklmnopq", std::nullopt},       // 17
        {"abcdefghijklmnop", "abcdefghijklmnop"},  // 16
        {"ab-cd_e.f", "ab-cd_e.f"},
        {"ab\tcd", "abcd"},                   // a tab is dropped, not a space
        {"h\xC3\xA9llo", "hllo"},             // the bytes of a non-ASCII letter are dropped
        {"\xC3\xA9t\xC3\xA9", std::nullopt},  // and what is left is too short
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(screens::checkUsername(c.typed), c.kept) << "\"" << c.typed << "\"";
}

TEST(LoginRules, ConfirmationAndLevels) {
    for (const char* yes : {"confirm", "Confirm", "CONFIRM"}) EXPECT_TRUE(screens::isConfirmation(yes)) << yes;
    // Nothing is trimmed here, unlike in a user name, so a single space before or after the word
    // is enough to refuse it.
    for (const char* no : {"CONFIRM ", " confirm", "confirmed", ""}) EXPECT_FALSE(screens::isConfirmation(no)) << no;
    // The spaces around the level belong to the text, and the label checks further down compare
    // them too.
    const std::pair<double, const char*> levels[] = {{0, "  Lvl 1 "}, {3150, "  Lvl 3 "}, {915750, "  Lvl 26 "}};
    for (auto [exp, text] : levels) EXPECT_EQ(screens::accountLevelText(exp), text) << exp;
}

TEST(LoginPopupLayout, IOSShowsOnlyTheSocialButton) {
    for (bool ios : {false, true}) {
        // A new fixture for each platform, because ios has to be set before build() lays out the
        // buttons.
        LoginFixture f;
        f.ios = ios;
        f.build();
        EXPECT_TRUE(f.find("social")) << ios;
        EXPECT_EQ(f.find("google") != nullptr, !ios) << ios;
        const auto b = f.find("social")->contentBounds();
        const double socialY = (b.yMin + b.yMax) / 2;
        // Without the Google button the social one takes the centre; with it, it sits 80 units
        // higher to leave room.
        EXPECT_NEAR(socialY, f.stage.contentCenterY() - (ios ? 0 : 80), 1) << ios;
        for (const char* page :
             {"loginPopup", "usernamePopup", "profileExistPopup", "replaceProgressPopup", "frame", "validationText"})
            EXPECT_FALSE(f.shown(page)) << page << " starts hidden";
    }
}

TEST_F(LoginPagesTest, LoginOpensTheProviderPageAndATapBesideItClosesIt) {
    pages->open();
    EXPECT_TRUE(dimmer->isVisible());
    EXPECT_TRUE(shown("frame") && shown("validationText") && shown("loginPopup"));
    // Opening records false and closing adds true, so a true at the end of this list is how the
    // other tests recognise a finished close.
    EXPECT_EQ(reloads, std::vector<bool>{false});
    touch.tap(40, 40);  // on the dimmer, beside the frame
    EXPECT_FALSE(dimmer->isVisible());
    EXPECT_FALSE(shown("frame") || shown("loginPopup") || shown("validationText"));
    EXPECT_EQ(reloads, (std::vector<bool>{false, true}));
    // The closing listener must go with the pop-up; left behind, it would still be on the dimmer
    // at the next opening.
    EXPECT_FALSE(dimmer->hasTouchListeners());
    EXPECT_TRUE(network.attempts.empty());
}

// Follows one sign-up from the provider through the name check to the final request, answering
// each recorded request by hand and checking what is on screen in between.
TEST_F(LoginPagesTest, NewAccountSignsUpWithTheCleanedName) {
    pages->open();
    // Press and release are apart because the click and the map belong to the press, while the
    // sign-in starts on the release.
    touch.press(find("social"));
    EXPECT_EQ(count("playClick"), 1);
    EXPECT_EQ(network.maps.changes, std::vector<std::string>{"ojl"}) << "every touch installs the restart map";
    touch.release(find("social"));
    ASSERT_EQ(network.attempts.size(), 1u);
    EXPECT_TRUE(network.attempts[0].social);
    EXPECT_TRUE(pages->flags().social);
    EXPECT_EQ(count("showSpinner"), 1);
    // While the provider is asked its page is hidden, but the dimmer and the frame stay and keep
    // the menu beneath covered.
    EXPECT_FALSE(shown("loginPopup"));
    EXPECT_TRUE(dimmer->isVisible() && shown("frame"));
    touch.tap(40, 40);
    EXPECT_TRUE(dimmer->isVisible()) << "the dimmer swallows touches now";

    // The answer says that no account exists, with 0 as its experience, so the next page asks for
    // a user name.
    network.attempts[0].done({false, 0});
    EXPECT_EQ(network.maps.changes.back(), "empty");
    EXPECT_TRUE(shown("usernamePopup"));
    ASSERT_TRUE(pages->usernameField());
    EXPECT_TRUE(pages->usernameField()->isFocused());
    EXPECT_EQ(pages->usernameField()->width(), LoginPages::kFieldWidth);

    type(" Ab.C_9 ");
    tap("done");
    // The cleaned name is "Ab.C_9"; it is put in lower case before it is sent, and the same form
    // is signed up and stored.
    ASSERT_EQ(network.names, std::vector<std::string>{"ab.c_9"});
    // Only an answer that the name is free leads on to the sign-up request.
    network.nameReplies[0]({{"isExists", false}});
    ASSERT_EQ(network.finals.size(), 1u);
    EXPECT_EQ(network.finals[0].kind, "signup");
    EXPECT_EQ(network.finals[0].username, "ab.c_9");
    network.finals[0].reply(authReply("u-9", "s-9"));

    // The first value of the reply becomes the stored id and the network's uid, the second the
    // network's sid.
    EXPECT_EQ(store().getLocalID(), "u-9");
    EXPECT_EQ(store().getUserName(), "ab.c_9");
    EXPECT_EQ(network.uids, std::vector<std::optional<std::string>>{"u-9"});
    EXPECT_EQ(network.sids, std::vector<std::optional<std::string>>{"s-9"});
    EXPECT_EQ(count("setAttributes"), 1);
    EXPECT_EQ(count("signedInLook"), 1);
    EXPECT_EQ(reloads.back(), true);
    EXPECT_FALSE(dimmer->isVisible() || shown("frame") || shown("usernamePopup") || shown("validationText"));
    EXPECT_FALSE(pages->usernameField());
    // The field must be off the stage as well as forgotten by the pages, or it would stay on top
    // of the menu.
    EXPECT_FALSE(stage.root()->findByName("mainmenu.login.usernameField"));
    EXPECT_EQ(network.replaces, 0);
    // No wait may be left running, since its time-out would close a pop-up that has already
    // finished.
    EXPECT_FALSE(pages->waiting());
}

TEST_F(LoginPagesTest, TheNameCheckKeepsThePageOpenWithItsMessage) {
    struct Case {
        const char* name;
        const char* typed;
        json reply;  // null: the name is refused before any request
        const char* message;
    };
    // Three names are refused on the spot and three replies are turned down after a request. A
    // missing isExists counts as a failed check, which gives the general warning and not the
    // message for a taken name.
    const Case cases[] = {
        {"inner space", "ab c1", nullptr, LoginPages::kRuleText},
        {"mark", "ab!cd", nullptr, LoginPages::kRuleText},
        {"short", "abc", nullptr, LoginPages::kRuleText},
        {"taken", "robin", {{"isExists", true}}, LoginPages::kUsernameExists},
        // A reply with an error is no answer that the name is free.
        {"check failed", "robin", {{"code", 500}, {"error", "malformed body"}}, net::AuthHandler::kWarningText},
        {"not an object", "robin", "x", net::AuthHandler::kWarningText},
    };
    // Reached once for all rows: the page stays open from row to row, so each row also shows that
    // the one before left Done usable.
    toAccountAnswer(false);
    for (const auto& c : cases) {
        // The recorded names pile up over the rows, so a new request shows as growth from this
        // count.
        const std::size_t asked = network.names.size();
        type(c.typed);
        tap("done");
        if (!c.reply.is_null()) {
            ASSERT_EQ(network.names.size(), asked + 1) << c.name;
            // The latest reply belongs to this row; those before it were answered in earlier rows.
            network.nameReplies.back()(c.reply);
        } else {
            EXPECT_EQ(network.names.size(), asked) << c.name;
            EXPECT_EQ(pages->usernameField()->text(), "") << c.name << ": the field is emptied";
        }
        EXPECT_EQ(textOf("validationText"), c.message) << c.name;
        EXPECT_TRUE(network.finals.empty()) << c.name;
        EXPECT_FALSE(pages->flags().done) << c.name << ": Done works again";
        EXPECT_TRUE(shown("usernamePopup")) << c.name;
    }
}

TEST_F(LoginPagesTest, ARefusedSignUpIsAFailureAndStoresNothing) {
    // Clears any name the store may hold, so that finding none afterwards shows that the refused
    // sign-up wrote nothing.
    store().setUserName(std::nullopt);
    toAccountAnswer(false);
    type("robin");
    tap("done");
    network.nameReplies[0]({{"isExists", false}});
    // The name was free at the check but the sign-up is still refused. This closes the whole
    // pop-up, unlike a failed name check, which keeps the page open.
    network.finals[0].reply(net::AuthReply::from({{"error", "username taken"}}));
    EXPECT_FALSE(store().getUserName());
    EXPECT_FALSE(store().getLocalID());
    EXPECT_TRUE(network.uids.empty() && network.sids.empty());
    EXPECT_EQ(count("signedInLook"), 0);
    EXPECT_FALSE(shown("usernamePopup") || shown("frame") || dimmer->isVisible());
    EXPECT_FALSE(pages->usernameField());
    EXPECT_FALSE(pages->flags().any());
    EXPECT_EQ(reloads.back(), true);
}

TEST_F(LoginPagesTest, ProfileExistsShowsTheAccountLevelAndLoadsTheOldProfile) {
    // The guest's experience is level 4 and the account's 3150 is level 3, so a label filled from
    // the wrong one would show.
    store().setUserLvl(6300);
    toAccountAnswer(true, 3150);
    EXPECT_TRUE(shown("profileExistPopup"));
    EXPECT_EQ(textOf("profileLevel"), "  Lvl 3 ");
    // The replace page is still hidden, but its account label is filled from the same answer as
    // this page's.
    EXPECT_EQ(textOf("replaceAccountLevel"), "  Lvl 3 ");
    EXPECT_FALSE(pages->usernameField());

    // Boost gems and free points are zero in the shared details. The copy has some of each, and
    // the expected calls end with the boost offer and the level-up.
    json details = kDetails;
    details["boost"]["gems"] = 20;
    details["stats"]["points"] = 2;
    // Set to 1 first, so that the zeros found after loading the old profile must come from the
    // sign-in.
    prefs->save({{"rateUs", 1}, {"fLike", 1}});
    tap("loadOld");
    // The second tap and the one on load new come while the first request is unanswered; both must
    // be ignored.
    tap("loadOld");
    tap("loadNew");
    ASSERT_EQ(network.finals.size(), 1u) << "single-shot, and load new waits too";
    EXPECT_FALSE(network.finals[0].replace);
    EXPECT_FALSE(shown("replaceProgressPopup"));
    network.finals[0].reply(authReply("acc-1", "sec-1", details));

    EXPECT_EQ(store().getLocalID(), "acc-1");
    EXPECT_EQ(store().getUserName(), "robin");
    EXPECT_EQ(store().getExp(), 3150);
    EXPECT_EQ(store().getDamageStat(), 10);
    EXPECT_EQ(store().getBoostGems(), 20);
    EXPECT_EQ(network.uids.back(), "acc-1");
    EXPECT_EQ(network.sids.back(), "sec-1");
    EXPECT_EQ(prefs->getValue("rateUs"), std::optional<json>(0));
    EXPECT_EQ(prefs->getValue("fLike"), std::optional<json>(0));
    EXPECT_EQ(network.replaces, 0);
    // Compares the last six host calls in order and leaves out whatever was recorded before them.
    const std::vector<std::string> tail(host.end() - 6, host.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"refreshCarousel", "signedInLook", "setAttributes", "onLeave",
                                              "showBoostOffer", "openLevelUp"}));
    EXPECT_FALSE(shown("profileExistPopup") || shown("frame") || dimmer->isVisible());
}

TEST_F(LoginPagesTest, ReplaceNeedsTheConfirmationAndSendsTheNotification) {
    store().setUserLvl(6300);  // level 4
    // With no boost in the guest's own progress, which a replace keeps, the sign-in must end
    // without a boost offer.
    store().setBoostData(json{{"gems", 0}, {"xp", 0}, {"games", 0}});
    toAccountAnswer(true, 915750);
    // Load new sends nothing yet; it only opens the page that asks for the confirmation.
    tap("loadNew");
    EXPECT_TRUE(shown("replaceProgressPopup"));
    EXPECT_FALSE(shown("profileExistPopup"));
    // The guest's label ends in two spaces and the account's in one.
    EXPECT_EQ(textOf("replaceCurrentLevel"), "  Lvl 4  ");
    EXPECT_EQ(textOf("replaceAccountLevel"), "  Lvl 26 ");
    ASSERT_TRUE(pages->usernameField());

    // The trailing space makes the word wrong. The field is emptied and OK is free again, so the
    // next try can go through.
    type("CONFIRM ");
    tap("ok");
    EXPECT_EQ(textOf("validationText"), LoginPages::kCheckConfirm);
    EXPECT_EQ(pages->usernameField()->text(), "");
    EXPECT_TRUE(network.finals.empty());

    type("Confirm");
    tap("ok");
    tap("ok");
    tap("cancel");
    // An accepted confirmation also clears the message left by the failed try.
    EXPECT_EQ(textOf("validationText"), "");
    ASSERT_EQ(network.finals.size(), 1u) << "OK is single-shot and Cancel waits for it";
    EXPECT_TRUE(network.finals[0].replace);
    EXPECT_TRUE(shown("replaceProgressPopup"));
    network.finals[0].reply(authReply("acc-2", "sec-2", kDetails));

    EXPECT_EQ(store().getUserName(), "robin");
    EXPECT_EQ(store().getLocalID(), "acc-2");
    // The reply carries 3150, which is level 3, so level 4 shows that the account's progress was
    // not loaded over the guest's.
    EXPECT_EQ(store().getUserLvl(), 4) << "the guest's progress stays";
    // The notification goes out after a successful replace; loading the old profile, signing up
    // and failed replies leave this count at 0.
    EXPECT_EQ(network.replaces, 1);
    EXPECT_EQ(network.uids.back(), "acc-2");
    EXPECT_EQ(count("signedInLook"), 1);
    EXPECT_EQ(count("showBoostOffer"), 0) << "no boost on offer";
    EXPECT_FALSE(pages->usernameField());
    EXPECT_FALSE(shown("replaceProgressPopup") || dimmer->isVisible());
}

TEST(LoginPagesCases, ErrorRepliesCloseThePageAndStoreNothing) {
    struct Case {
        const char* name;
        bool replace;
        const char* page;
    };
    // Both ways of taking an existing account must end alike on an error, though they wait on
    // different pages and replace first needs its confirmation.
    for (const Case c : {Case{"load old", false, "profileExistPopup"}, Case{"replace", true, "replaceProgressPopup"}}) {
        LoginFixture f;
        f.build();
        f.toAccountAnswer(true, 10);
        if (c.replace) {
            f.tap("loadNew");
            f.type("confirm");
            f.tap("ok");
        } else {
            f.tap("loadOld");
        }
        ASSERT_EQ(f.network.finals.size(), 1u) << c.name;
        f.network.finals[0].reply(net::AuthReply::from({{"error", "no such account"}}));
        EXPECT_FALSE(f.store().getLocalID()) << c.name;
        EXPECT_TRUE(f.network.uids.empty()) << c.name;
        EXPECT_EQ(f.network.replaces, 0) << c.name;
        EXPECT_FALSE(f.shown(c.page) || f.shown("frame") || f.dimmer->isVisible()) << c.name;
        EXPECT_FALSE(f.pages->flags().any()) << c.name;
        EXPECT_FALSE(f.pages->usernameField()) << c.name;
        EXPECT_EQ(f.reloads.back(), true) << c.name;
    }
}

TEST_F(LoginPagesTest, CancelClosesTheReplacePageAndFreesEveryControl) {
    toAccountAnswer(true, 10);
    tap("loadNew");
    type("something");
    // Cancel works here because no OK request is under way, and the unfinished text in the field
    // doesn't matter.
    tap("cancel");
    EXPECT_FALSE(shown("replaceProgressPopup") || dimmer->isVisible() || shown("frame"));
    EXPECT_FALSE(pages->usernameField());
    EXPECT_FALSE(pages->flags().any());
    EXPECT_EQ(reloads.back(), true);
    EXPECT_TRUE(network.finals.empty());
    EXPECT_FALSE(store().getLocalID());

    // The pop-up opens again and a new sign-in runs.
    pages->open();
    tap("social");
    // The first attempt was made on the way to the replace page. A second one shows that the
    // social button's single-shot flag was cleared.
    EXPECT_EQ(network.attempts.size(), 2u);
}

TEST(LoginPagesCases, ProviderFailuresCloseThePopup) {
    struct Case {
        const char* name;
        bool social;
        // null stands for a failure that brings no details.
        json error;
        bool alerts;
    };
    const Case cases[] = {
        {"social", true, nullptr, false},
        {"google with an error", false, {{"isError", true}, {"errorMessage", "STATUS_CANCELED"}}, true},
        {"google, nothing to tell", false, nullptr, false},
    };
    for (const auto& c : cases) {
        LoginFixture f;
        f.build();
        f.pages->open();
        f.tap(c.social ? "social" : "google");
        ASSERT_EQ(f.network.attempts.size(), 1u) << c.name;
        f.network.attempts[0].fail(c.error);
        EXPECT_FALSE(f.dimmer->isVisible() || f.shown("frame") || f.shown("loginPopup")) << c.name;
        EXPECT_FALSE(f.pages->flags().any()) << c.name;
        EXPECT_EQ(f.count("onLeave"), 1) << c.name;
        EXPECT_EQ(f.reloads.back(), true) << c.name;
        // The assertion ends the test on a wrong count, so alerts[0] is read only when there is
        // one.
        ASSERT_EQ(f.alerts.size(), c.alerts ? 1u : 0u) << c.name;
        if (c.alerts) {
            EXPECT_EQ(f.alerts[0].title, "Warning");
            EXPECT_EQ(f.alerts[0].text, "Something bad happened! Please try again later");
            EXPECT_EQ(f.alerts[0].buttons, std::vector<std::string>{"ok"});
        }
        // The social path empties the map it installed; the Google path installs none.
        const std::vector<std::string> maps =
            c.social ? std::vector<std::string>{"ojl", "ojl", "empty"} : std::vector<std::string>{};
        // The press and the release of one tap each install "ojl", and the failure then installs
        // "empty".
        EXPECT_EQ(f.network.maps.changes, maps) << c.name;
    }
}

TEST_F(LoginPagesTest, TheProvidersGuardEachOther) {
    // Two fingers have to be down at once, so that both buttons are pressed before either is
    // released.
    input.setMultitouch(true);
    pages->open();
    touch.press(find("google"), 1);
    touch.press(find("social"), 2);
    // The first release wins: Google starts its sign-in and sets its flag, and the social release
    // then finds a sign-in running and starts none.
    touch.release(find("google"), 1);
    touch.release(find("social"), 2);
    ASSERT_EQ(network.attempts.size(), 1u);
    EXPECT_FALSE(network.attempts[0].social);
    EXPECT_EQ(network.maps.changes, (std::vector<std::string>{"ojl", "ojl"}))
        << "the social button installs its map on every touch even so";
    EXPECT_EQ(count("playClick"), 2);
    EXPECT_TRUE(pages->flags().google);
    EXPECT_FALSE(pages->flags().social);
}

TEST_F(LoginPagesTest, AReentryUnderTheSocialMapRestartsTheSignIn) {
    pages->open();
    tap("social");
    ASSERT_EQ(network.attempts.size(), 1u);
    // Stands for the app being entered again while the social map is installed. It restarts the
    // sign-in without another touch, so the flag of the first attempt must not block it.
    network.reenter();
    ASSERT_EQ(network.attempts.size(), 2u) << "the release action runs again";
    EXPECT_TRUE(network.attempts[1].social);
    EXPECT_EQ(network.cancels, 1) << "the first attempt is given up";
    EXPECT_TRUE(pages->flags().social);
    EXPECT_TRUE(dimmer->isVisible() && shown("frame"));
    EXPECT_EQ(count("onLeave"), 1);
    EXPECT_EQ(count("showSpinner"), 2);
    // The answers are given in the order of the attempts, so the stale one comes while the second
    // is still open and could be mistaken for it.
    network.attempts[0].done({false, 0});
    EXPECT_FALSE(shown("usernamePopup")) << "the given-up attempt's answer is ignored";
    network.attempts[1].done({false, 0});
    EXPECT_TRUE(shown("usernamePopup"));
    ASSERT_TRUE(pages->usernameField());
    // Two answers arrived, but only the live one may create a field.
    EXPECT_EQ(stage.root()->findAllByName("mainmenu.login.usernameField").size(), 1u);
}

TEST_F(LoginPagesTest, ControlsWithoutAConnectionAskForTheNotice) {
    // Opening needs no connection; it is the button's action that looks for one and asks for the
    // notice instead of signing in.
    network.connected = false;
    pages->open();
    tap("social");
    EXPECT_TRUE(network.attempts.empty());
    EXPECT_EQ(count("onLobbyDisconnect"), 1);
    EXPECT_EQ(network.disconnections, 1);

    // A second fixture loses its connection only after reaching the name page, which shows that
    // Done makes the same check as the provider buttons.
    LoginFixture f;
    f.build();
    f.toAccountAnswer(false);
    f.network.connected = false;
    f.type("robin");
    f.tap("done");
    EXPECT_TRUE(f.network.names.empty());
    EXPECT_EQ(f.network.disconnections, 1);
}

TEST(LoginPagesCases, ANeverAnsweredWaitClosesThePopupWithANotice) {
    struct Case {
        const char* name;
        // Brings a new fixture to the point where a request is out and nothing has answered it.
        std::function<void(LoginFixture&)> toWait;
    };
    const Case cases[] = {
        {"provider",
         [](LoginFixture& f) {
             f.pages->open();
             f.tap("social");
         }},
        {"name check",
         [](LoginFixture& f) {
             f.toAccountAnswer(false);
             f.type("robin");
             f.tap("done");
         }},
        {"sign-up",
         [](LoginFixture& f) {
             f.toAccountAnswer(false);
             f.type("robin");
             f.tap("done");
             // Ten of the fifteen seconds go by in the name check. The sign-up must start a wait
             // of its own: if the old one ran on, it would end after 5 more seconds, long before
             // the 14.9 checked below.
             f.rt.runFor(10000);
             f.network.nameReplies[0]({{"isExists", false}});
         }},
        {"load old",
         [](LoginFixture& f) {
             f.toAccountAnswer(true, 10);
             f.tap("loadOld");
         }},
        {"replace",
         [](LoginFixture& f) {
             f.toAccountAnswer(true, 10);
             f.tap("loadNew");
             f.type("confirm");
             f.tap("ok");
         }},
    };
    for (const auto& c : cases) {
        LoginFixture f;
        // Set before build(), like the other options of the fixture.
        f.timeoutMs = 15000;
        f.build();
        c.toWait(f);
        // Without a running wait the time-out checks would test nothing.
        ASSERT_TRUE(f.pages->waiting()) << c.name;
        f.rt.runFor(14900);
        EXPECT_TRUE(f.alerts.empty()) << c.name << ": not before the time-out";
        // 14900 and 200 make 15100 ms, so the notice must come within the 200 ms around the
        // 15-second limit.
        f.rt.runFor(200);
        ASSERT_EQ(f.alerts.size(), 1u) << c.name;
        EXPECT_EQ(f.alerts[0].title, "Warning");
        EXPECT_EQ(f.alerts[0].text, "Can't contact server right now. Please try again later!");
        EXPECT_FALSE(f.pages->flags().any()) << c.name;
        EXPECT_FALSE(f.dimmer->isVisible() || f.shown("frame")) << c.name;
        for (const char* page : {"loginPopup", "usernamePopup", "profileExistPopup", "replaceProgressPopup"})
            EXPECT_FALSE(f.shown(page)) << c.name << " " << page;
        EXPECT_FALSE(f.pages->usernameField()) << c.name;
        EXPECT_FALSE(f.dimmer->hasTouchListeners()) << c.name;
        EXPECT_EQ(f.reloads.back(), true) << c.name;
        // Giving up also cancels the sign-in at the network, once, whichever request was waiting.
        EXPECT_EQ(f.network.cancels, 1) << c.name;
        EXPECT_EQ(f.network.maps.changes.back(), "empty") << c.name;

        // A late answer changes nothing.
        if (!f.network.finals.empty()) f.network.finals.back().reply(authReply("late", "late", kDetails));
        // Each row went through a provider attempt, so its answer can be repeated here; it must
        // not open the name or the profile page again.
        if (!f.network.attempts.empty()) f.network.attempts.back().done({false, 0});
        EXPECT_FALSE(f.store().getLocalID()) << c.name;
        EXPECT_FALSE(f.shown("usernamePopup") || f.shown("profileExistPopup")) << c.name;
        EXPECT_TRUE(f.network.uids.empty()) << c.name;
    }
}
