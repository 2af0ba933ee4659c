// The two sign-in stand-ins: scripted outcomes, a person's answers through the presenter, answers
// on a later frame only, the made-up profile and the auth code.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/native/game_services_sign_in.h"
#include "engine/native/social_sign_in.h"

namespace n = engine::native;
using n::SignInOutcome;
using nlohmann::json;

namespace {

// Social log-in has one listener for all its events, set once in SetUp, while the game services
// take a listener with each call. The two vectors keep the answers in order of arrival, so tests
// can read them by index.
struct StandIn : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    n::SocialSignIn social{rt, "app-1"};
    n::GameServicesSignIn games{rt};
    std::vector<n::SocialEvent> events;
    std::vector<n::GameServicesEvent> gsEvents;

    void SetUp() override {
        social.setListener([this](const n::SocialEvent& e) { events.push_back(e); });
    }
    // Gives a fresh listener for one call; all of them write to the same vector, so answers to
    // separate calls line up in one sequence.
    n::GameServicesSignIn::Listener record() {
        return [this](const n::GameServicesEvent& e) { gsEvents.push_back(e); };
    }
};

}  // namespace

TEST_F(StandIn, SocialLogInOutcomesComeOnALaterFrame) {
    struct Case {
        SignInOutcome outcome;
        const char* phase;  // nullptr: no event at all
        bool isError, token;
    };
    const Case cases[] = {{SignInOutcome::Success, "login", false, true},
                          {SignInOutcome::Cancel, "loginCancelled", false, false},
                          {SignInOutcome::Error, "loginFailed", true, false},
                          {SignInOutcome::NoAnswer, nullptr, false, false}};
    for (const auto& c : cases) {
        // The success case comes first and leaves a token; without logging out, the cancelled and
        // failed cases would still find it.
        social.logout();
        events.clear();
        social.script(n::SocialSignIn::kLogin, c.outcome);
        social.login({"email", "user_friends"});
        // The listener must not be called before login has returned, so that a caller can finish
        // setting up its own state first.
        EXPECT_TRUE(events.empty()) << "never from inside the call";
        rt.runFrames(2);
        // No answer means just that: neither an error nor a cancellation turns up, and a caller
        // who waits for one waits on.
        ASSERT_EQ(events.size(), c.phase ? 1u : 0u) << int(c.outcome);
        if (c.phase) {
            EXPECT_EQ(events[0].name, "session");
            EXPECT_EQ(events[0].phase, c.phase);
            EXPECT_EQ(events[0].isError, c.isError);
        }
        EXPECT_EQ(social.getCurrentAccessToken().has_value(), c.token) << int(c.outcome);
    }
    EXPECT_EQ(social.promptsShown(), 0) << "scripted log-ins ask nobody";
}

TEST_F(StandIn, APersonAnswersThePrompt) {
    std::vector<n::SignInPrompt> prompts;
    std::function<void(int)> answer;
    // The answer callback is kept, so the test can press a button when it likes, frames later. A
    // new prompt replaces the callback of the one before.
    social.setPresenter([&](const n::SignInPrompt& p, std::function<void(int)> a) {
        prompts.push_back(p);
        answer = std::move(a);
    });
    social.login({"email"});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].text.find("Robin Avery"), std::string::npos) << prompts[0].text;
    EXPECT_EQ(prompts[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
    rt.runFrames(5);
    EXPECT_TRUE(events.empty()) << "waits for the person";
    // Buttons are numbered from 1, so 1 is Continue and 2 is Cancel.
    answer(1);
    answer(1);  // a second press of the same prompt
    rt.runFrames(2);
    // Exactly one event: the second press finds its prompt already answered and must not log in
    // again.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "login");

    // The second button cancels; without a presenter nobody can accept, so it is cancelled too.
    social.logout();
    social.login({"email"});
    answer(2);
    // The presenter is taken away after the second prompt was answered but before any frame has
    // run. Both results are still waiting and come in the order of the log-ins.
    social.setPresenter(nullptr);
    social.login({"email"});
    rt.runFrames(2);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].phase, "loginCancelled");
    EXPECT_EQ(events[2].phase, "loginCancelled");
}

// Five calls give five events, in call order: a request without a token, the log-in, a good
// request, one for an unknown path and one scripted to fail.
TEST_F(StandIn, ProfileRequestNeedsATokenAndAnswersTheFieldsAskedFor) {
    const n::SocialRequestArgs me{"me", "GET", {{"fields", "id,first_name,email"}}};
    social.request(me);
    social.script(n::SocialSignIn::kLogin, SignInOutcome::Success);
    social.login({});
    rt.runFrames(2);
    social.request(me);
    social.request({"me/friends", "GET", json::object()});
    // The failure is scripted while the two requests above are still waiting for a frame, and the
    // first of them must succeed all the same. The outcome is thus settled when a request is made,
    // not when it is delivered.
    social.script(n::SocialSignIn::kRequest, SignInOutcome::Error);
    social.request(me);
    rt.runFrames(2);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(events[0].isError) << "no token yet";
    const json profile = json::parse(events[2].response);
    // Compared as a whole, so a field that was not asked for would fail the test just like a
    // missing one.
    EXPECT_EQ(profile,
              (json{{"id", "100000000000001"}, {"first_name", "Robin"}, {"email", "robin.avery@example.invalid"}}));
    EXPECT_FALSE(events[2].isError);
    EXPECT_TRUE(events[3].isError) << "unknown path";
    EXPECT_TRUE(events[4].isError) << "scripted failure";
}

TEST_F(StandIn, SocialLogInWithoutAnApplicationIdFails) {
    n::SocialSignIn noId{rt, ""};
    std::vector<n::SocialEvent> got;
    noId.setListener([&](const n::SocialEvent& e) { got.push_back(e); });
    noId.script(n::SocialSignIn::kLogin, SignInOutcome::Success);
    noId.login({});
    rt.runFrames(2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isError);
    EXPECT_FALSE(noId.getCurrentAccessToken());
}

// A code needs a connection, and a silent log-in needs an account chosen earlier through an
// interactive one. The calls are ordered to meet each state in turn, and the six events are read
// by index in that same order.
TEST_F(StandIn, GameServicesAuthCodeCarriesThePlayerIdOnlyWhenConnected) {
    games.getServerAuthCode("web-client", record());  // not signed in yet
    games.login(false, record());                     // silent: nobody chose the account yet
    rt.runFrames(2);
    games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
    games.login(true, record());
    rt.runFrames(2);
    EXPECT_TRUE(games.isConnected());
    games.getServerAuthCode("web-client", record());
    games.getServerAuthCode("", record());
    // Set after the earlier code requests were made, so it touches only the next one; the first of
    // them still returns a code.
    games.script(n::GameServicesSignIn::kAuthCode, SignInOutcome::ReconnectRequired);
    games.getServerAuthCode("web-client", record());
    rt.runFrames(2);
    ASSERT_EQ(gsEvents.size(), 6u);
    EXPECT_EQ(gsEvents[0].errorMessage, n::GameServicesSignIn::kReconnectRequired);
    EXPECT_TRUE(gsEvents[1].isError);
    EXPECT_FALSE(gsEvents[2].isError);
    EXPECT_FALSE(gsEvents[3].isError);
    // rfind with position 0 is a test for the prefix alone. The size check after it makes sure
    // that something follows the prefix.
    EXPECT_EQ(gsEvents[3].code.rfind("g5200117:", 0), 0u) << gsEvents[3].code;
    EXPECT_GT(gsEvents[3].code.size(), std::string("g5200117:").size());
    EXPECT_EQ(gsEvents[4].errorMessage, "STATUS_DEVELOPER_ERROR");
    EXPECT_EQ(gsEvents[5].errorMessage, n::GameServicesSignIn::kReconnectRequired);
    EXPECT_FALSE(games.isConnected()) << "a reconnect-required answer drops the connection";

    games.login(false, record());  // the account was chosen once: a silent log-in works now
    rt.runFrames(2);
    EXPECT_FALSE(gsEvents.back().isError);
}

TEST_F(StandIn, NoAnswerAfterTheStandInIsGone) {
    // Declared outside the block, because the listener refers to it and would write to it if an
    // answer still came.
    int answers = 0;
    {
        n::GameServicesSignIn gone{rt};
        // The answer would be due on a later frame, but the object is destroyed before one runs.
        // Its destruction has to drop the waiting answer, or the frames below would deliver it.
        gone.init([&](const n::GameServicesEvent&) { ++answers; });
    }
    rt.runFrames(3);
    EXPECT_EQ(answers, 0);
}
