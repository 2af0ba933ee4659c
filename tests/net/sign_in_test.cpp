// The sign-in against the scripted provider stand-ins and a recorded connection manager: the
// lookup and its listener map, single-shot answers, provider failures, the social-network
// manager's one request at a time, the auth-code retries, and the final sign-in request.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "net/auth_handler.h"
#include "net/facebook_handler.h"
#include "net/facebook_manager.h"
#include "net/google_handler.h"
#include "net/google_manager.h"
#include "support/recorded_listener_map.h"

namespace n = engine::native;
using n::SignInOutcome;
using net::AuthHandler;
using nlohmann::json;

namespace {

// The connection manager as the sign-in sees it: what was sent, the replies to give, the map.
struct RecordedNetwork {
    bool connected = true;
    std::vector<json> lookups, auths;
    std::vector<net::AuthNetwork::Reply> lookupReplies, authReplies;
    testsupport::RecordedListenerMap maps;
    int freshEntries = 0;  // new connections asked for, entered with the stored ids

    net::AuthNetwork port() {
        net::AuthNetwork p;
        p.isConnected = [this] { return connected; };
        p.isConnectedUser = [this](const json& r, net::AuthNetwork::Reply cb) {
            lookups.push_back(r);
            lookupReplies.push_back(std::move(cb));
        };
        p.auth = [this](const json& r, net::AuthNetwork::Reply cb) {
            auths.push_back(r);
            authReplies.push_back(std::move(cb));
        };
        p.setCallbacks = [this](net::ListenerMap m) { maps.install(std::move(m)); };
        p.setEmptyCallbacks = [this] { maps.empty(); };
        p.reenter = [this] { ++freshEntries; };
        return p;
    }
    void reenter() { maps.reenter(); }
};

// The arguments of one showAlert call, in the order they were passed.
struct Alerted {
    std::string title, text;
    std::vector<std::string> buttons;
};

// The members form a chain: the providers run on rt, each manager reaches its provider through a
// function, each handler points at its manager, and auth points at the handlers. Declaration order
// follows that chain, because the later members take addresses of the earlier ones.
struct SignIn : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    n::SocialSignIn social{rt, "app-1"};
    n::GameServicesSignIn games{rt};
    net::facebookManager fbm{{&rt, [this] { return &social; }, false}};
    net::GoogleManager gm{{&rt, [this] { return &games; }}};
    net::FacebookHandler fbh{&fbm};
    net::GoogleHandler gh{&gm, "web-client"};
    RecordedNetwork network;
    std::vector<Alerted> alerts;
    std::string platform = "linux";
    std::unique_ptr<AuthHandler> auth;

    std::vector<net::AccountLookup> done;
    std::vector<json> failed;

    // The managers start counting when the fixture is built, so time has to pass here before a
    // test signs in. Without the wait, social requests would be dropped and a game-services log-in
    // would only initialise again, as two tests below show.
    void SetUp() override {
        makeAuth();
        rt.runFor(net::facebookManager::kPluginLoadDelayMs + 20);  // the plug-in loads; game services initialise
    }
    // Reads network and platform as they are now, so a test that changes the platform has to call
    // this again. The new handler replaces the old one together with its pending record.
    void makeAuth() {
        net::AuthHandlerServices s;
        s.network = network.port();
        s.googleHandler = &gh;
        s.facebookHandler = &fbh;
        s.showAlert = [this](const std::string& t, const std::string& x, const std::vector<std::string>& b) {
            alerts.push_back({t, x, b});
        };
        s.platformName = platform;
        auth = std::make_unique<AuthHandler>(std::move(s));
    }
    // Appends instead of setting a flag, so that a test can tell one answer from two; onFail does
    // the same for failures.
    AuthHandler::OnDone onDone() {
        return [this](const net::AccountLookup& l) { done.push_back(l); };
    }
    AuthHandler::OnFail onFail() {
        return [this](const json& f) { failed.push_back(f); };
    }
    // A social sign-in whose provider step succeeds, up to the lookup sent.
    void facebookUpToLookup() {
        // Only the log-in is scripted. The profile request that follows it succeeds without a
        // script, and four frames are enough for both steps and the sending of the lookup.
        social.script(n::SocialSignIn::kLogin, SignInOutcome::Success);
        auth->facebook(onDone(), onFail());
        rt.runFrames(4);
    }
};

}  // namespace

TEST_F(SignIn, TheLookupAnswerDecidesLoginAndAnErrorFails) {
    struct Case {
        const char* name;
        json reply;
        bool fails, login;
        std::optional<double> exp;
    };
    // Only a true boolean in isExists means login, so "yes" counts as a new account. A missing exp
    // stays empty and does not become 0. Failure comes from a true isError, from an error entry,
    // or from a reply that is no object.
    const Case cases[] = {
        {"exists", {{"isError", false}, {"isExists", true}, {"exp", 3150}}, false, true, 3150},
        {"new", {{"isError", false}, {"isExists", false}, {"exp", 0}}, false, false, 0},
        {"exists not a boolean", {{"isExists", "yes"}}, false, false, std::nullopt},
        {"isError", {{"isError", true}}, true, false, std::nullopt},
        {"an error reply", {{"code", 500}, {"error", "broken body"}}, true, false, std::nullopt},
        {"not an object", "oops", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The network is cleared before the handler is rebuilt, so each row starts with no
        // recorded lookups and no pending record, and index 0 below is the row's own lookup.
        network = RecordedNetwork{};
        makeAuth();
        done.clear();
        failed.clear();
        facebookUpToLookup();
        ASSERT_EQ(network.lookups.size(), 1u) << c.name;
        network.lookupReplies[0](c.reply);
        if (c.fails) {
            ASSERT_EQ(failed.size(), 1u) << c.name;
            // The failure callback gets the reply unchanged, even when it is the bare text "oops".
            EXPECT_EQ(failed[0], c.reply) << c.name;
            EXPECT_TRUE(done.empty()) << c.name;
        } else {
            ASSERT_EQ(done.size(), 1u) << c.name;
            EXPECT_EQ(done[0].login, c.login) << c.name;
            EXPECT_EQ(done[0].exp, c.exp) << c.name;
        }
        EXPECT_TRUE(alerts.empty()) << c.name << ": the lookup's failure is the page's to show";
    }
}

TEST_F(SignIn, SocialRecordLookupAndItsListenerMap) {
    facebookUpToLookup();
    ASSERT_EQ(network.lookups.size(), 1u);
    // A copy, not a reference: the re-entry below appends to lookups, which may move its elements.
    const json r = network.lookups[0];
    EXPECT_EQ(r["sid"], "100000000000001");
    EXPECT_EQ(r["username"], "Robin");
    EXPECT_EQ(r["email"], "robin.avery@example.invalid");
    EXPECT_EQ(r["loginType"], "f");
    EXPECT_EQ(r["fbToken"], *fbm.getAccessToken());
    ASSERT_TRUE(auth->pendingRecord());
    // Sent, then an empty map, then the map that sends it once more after a re-entry.
    EXPECT_EQ(network.maps.changes, (std::vector<std::string>{"empty", "ojl"}));

    network.lookupReplies[0]({{"isError", false}, {"isExists", true}, {"exp", 10}});
    // The first answer has already been given, yet the installed map is still in place and sends
    // the lookup again. After that resend the map is emptied, so the lookup is repeated once and
    // not at every entry.
    network.reenter();
    ASSERT_EQ(network.lookups.size(), 2u) << "the re-entry sends the lookup again";
    EXPECT_EQ(network.lookups[1], r);
    EXPECT_EQ(network.maps.changes.back(), "empty");
    network.lookupReplies[1]({{"isError", true}});
    EXPECT_EQ(done.size(), 1u);
    EXPECT_TRUE(failed.empty()) << "a second reply changes nothing";
}

// Nothing goes out while the connection is not entered, so the map changes lack the "empty" that
// follows a lookup sent directly. The first change is already the map that sends the lookup on
// entry.
TEST_F(SignIn, NotEnteredWhenTheRecordArrivesTheReentrySendsIt) {
    network.connected = false;
    facebookUpToLookup();
    EXPECT_TRUE(network.lookups.empty());
    EXPECT_EQ(network.maps.changes, (std::vector<std::string>{"ojl"}));
    network.connected = true;
    network.reenter();
    ASSERT_EQ(network.lookups.size(), 1u);
    network.lookupReplies[0]({{"isExists", false}});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].login);
}

TEST_F(SignIn, AProviderFailureFailsOnceAndAlwaysWarns) {
    struct Case {
        const char* name;
        // Runs inside the loop, after both providers are logged out, so that the outcomes are
        // queued for this row alone.
        std::function<void()> script;
        int kind;
        // Whether the failure handed on is an object with isError set to true. The game-services
        // rows have it, the social rows don't.
        bool failureCarriesError;
    };
    const Case cases[] = {
        {"social log-in cancelled", [this] { social.script(n::SocialSignIn::kLogin, SignInOutcome::Cancel); },
         AuthHandler::FACEBOOK, false},
        {"social log-in failed", [this] { social.script(n::SocialSignIn::kLogin, SignInOutcome::Error); },
         AuthHandler::FACEBOOK, false},
        {"profile request failed",
         [this] {
             social.script(n::SocialSignIn::kLogin, SignInOutcome::Success);
             social.script(n::SocialSignIn::kRequest, SignInOutcome::Error);
         },
         AuthHandler::FACEBOOK, false},
        // The log-in's answer is followed by the auth code's own log-in, cancelled too.
        {"game services cancelled",
         [this] {
             games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Cancel);
             games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Cancel);
         },
         AuthHandler::GOOGLE, true},
        {"no auth code",
         [this] {
             games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
             games.script(n::GameServicesSignIn::kAuthCode, SignInOutcome::Error);
         },
         AuthHandler::GOOGLE, true},
    };
    for (const auto& c : cases) {
        // The profile row logs in successfully before it fails, so both providers are logged out
        // to give each row a log-in of its own.
        social.logout();
        games.logout();
        failed.clear();
        alerts.clear();
        c.script();
        auth->check(auth->getHandler(c.kind), onDone(), onFail());
        // Longer than the 2000 ms wait before the auth code is requested, so the game-services
        // rows reach their end too.
        rt.runFor(3000);
        ASSERT_EQ(failed.size(), 1u) << c.name;
        // The object check comes first because value() throws on json that is not an object.
        EXPECT_EQ(failed[0].is_object() && failed[0].value("isError", false), c.failureCarriesError) << c.name;
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_EQ(alerts[0].title, "Warning");
        EXPECT_EQ(alerts[0].text, "Can't contact server right now. Please try again later!");
        EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"ok"});
        // Unlike failed and alerts, done is not cleared between rows: it has to stay empty through
        // the whole table.
        EXPECT_TRUE(done.empty()) << c.name;
        EXPECT_TRUE(network.lookups.empty()) << c.name;
    }
    // A kind that is neither of the two providers gives a null handler.
    EXPECT_EQ(auth->getHandler(3), nullptr);
}

TEST_F(SignIn, GoogleRecordIsTheAuthCodeAskedFor2000MsAfterTheLogIn) {
    games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
    auth->google(onDone(), onFail());
    rt.runFrames(3);
    ASSERT_TRUE(games.isConnected());
    // Checks from both sides of the delay: 100 ms short of it no lookup may exist, and the 200 ms
    // that follow carry the clock past it.
    rt.runFor(net::GoogleManager::kAuthCodeDelayMs - 100);
    EXPECT_TRUE(network.lookups.empty()) << "not before 2000 ms";
    rt.runFor(200);
    ASSERT_EQ(network.lookups.size(), 1u);
    const json& r = network.lookups[0];
    // The record holds the code and nothing else; the name, email and token of a social record
    // have no counterpart here. The rfind call with position 0 tests for a prefix, since the rest
    // of the code is left open.
    EXPECT_EQ(r.size(), 1u) << r;
    EXPECT_EQ(r["code"].get<std::string>().rfind("g5200117:", 0), 0u);
}

TEST_F(SignIn, TheFourthReconnectRequiredInARunFails) {
    games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
    // The first request and three retries make four reconnect-required answers, and only the last
    // is reported. The log-ins add up the same way: one scripted above for the start and three
    // below for the retries.
    for (int i = 0; i < 4; ++i) games.script(n::GameServicesSignIn::kAuthCode, SignInOutcome::ReconnectRequired);
    for (int i = 0; i < 3; ++i) games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
    int codes = 0;
    std::vector<std::string> failures;
    gm.login(true, [&](const net::GameServicesEvent&) {
        // The code is requested from inside the log-in's answer. A retry logs in again by itself,
        // so this outer callback does not have to handle it.
        gm.getAuthCode(
            "web-client", [&](const net::GameServicesEvent&) { ++codes; },
            [&](const net::GameServicesEvent& e) { failures.push_back(e.errorMessage); });
    });
    rt.runFor(30000);
    // Three retries are used but just one failure is reported, so the first three reconnect
    // answers stay hidden from the caller.
    EXPECT_EQ(gm.retriesUsed(), 3);
    EXPECT_EQ(codes, 0);
    EXPECT_EQ(failures, std::vector<std::string>{n::GameServicesSignIn::kReconnectRequired});
    EXPECT_EQ(games.scripted(n::GameServicesSignIn::kLogin), 0u) << "each retry logs in again";

    // The count is the run's: the next reconnect-required fails at once, a code after it succeeds.
    games.script(n::GameServicesSignIn::kLogin, SignInOutcome::Success);
    games.script(n::GameServicesSignIn::kAuthCode, SignInOutcome::ReconnectRequired);
    // A new log-in does not reset the retry count. It still stands at three, so this single
    // reconnect-required answer raises the failures from one to two without another attempt.
    gm.login(true, [&](const net::GameServicesEvent&) {
        gm.getAuthCode(
            "web-client", [&](const net::GameServicesEvent&) { ++codes; },
            [&](const net::GameServicesEvent& e) { failures.push_back(e.errorMessage); });
    });
    rt.runFor(5000);
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(SignIn, GoogleLogInBeforeTheInitialisationOnlyInitialisesAgain) {
    // A provider of its own, because the fixture's has already been initialised in SetUp. It is
    // declared before the manager, whose function refers to it.
    n::GameServicesSignIn fresh{rt};
    // Scripted before the manager exists, since the manager starts its first initialisation
    // without being asked.
    fresh.script(n::GameServicesSignIn::kInit, SignInOutcome::Error);
    net::GoogleManager m{{&rt, [&] { return &fresh; }}};
    rt.runFrames(2);
    EXPECT_FALSE(m.initialised());
    int answers = 0;
    // This callback is lost: the log-in only starts the second initialisation, shows no prompt and
    // is not resumed afterwards. The caller has to log in again, as the next call does.
    m.login(true, [&](const net::GameServicesEvent&) { ++answers; });
    rt.runFrames(3);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(fresh.promptsShown(), 0);
    EXPECT_TRUE(m.initialised()) << "the second initialisation succeeded";
    m.login(true, [&](const net::GameServicesEvent&) { ++answers; });
    rt.runFrames(3);
    EXPECT_EQ(answers, 1);
}

TEST_F(SignIn, OneSocialRequestAtATimeAndOnlyTheLatestWaits) {
    social.script(n::SocialSignIn::kLogin, SignInOutcome::Success);
    std::vector<std::string> order;
    fbm.login([&](const net::SocialEvent&) { order.push_back("login"); });
    const n::SocialRequestArgs me{"me", "GET", {{"fields", "id"}}};
    // Waits behind the running log-in until the next request takes its place. Its callback is then
    // never run, neither with a result nor with an error.
    fbm.request(me, [&](const net::SocialEvent&) { order.push_back("dropped"); });
    fbm.request(me, [&](const net::SocialEvent& e) { order.push_back(e.isError ? "failed" : "later"); });
    EXPECT_EQ(fbm.currentProcess(), 1);
    EXPECT_TRUE(fbm.hasWaitingRequest());
    // When the log-in finishes, the waiting request starts by itself, and these frames cover both.
    rt.runFrames(4);
    EXPECT_EQ(order, (std::vector<std::string>{"login", "later"}));
    EXPECT_FALSE(fbm.currentProcess());

    // A failed graph request frees the manager for the next one.
    social.script(n::SocialSignIn::kRequest, SignInOutcome::Error);
    fbm.request(me, [&](const net::SocialEvent& e) { order.push_back(e.isError ? "failed" : "ok"); });
    rt.runFrames(2);
    // No outcome is scripted here, so the request succeeds; it could not if the failed one still
    // held the manager.
    fbm.request(me, [&](const net::SocialEvent& e) { order.push_back(e.isError ? "failed" : "ok"); });
    rt.runFrames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"login", "later", "failed", "ok"}));
}

TEST_F(SignIn, SocialRequestsWithoutThePlugInAreDropped) {
    // Made after SetUp has run, so its load delay starts only now and the log-in below comes too
    // early.
    net::facebookManager early{{&rt, [this] { return &social; }, false}};
    net::facebookManager simulator{{&rt, [this] { return &social; }, true}};
    int answers = 0;
    // Both callbacks raise the same counter, so 0 means that neither was called. The count is
    // still 0 after the plug-in has loaded, so the early log-in is dropped and not kept for later.
    early.login([&](const net::SocialEvent&) { ++answers; }, [&](const net::SocialEvent&) { ++answers; });
    rt.runFor(net::facebookManager::kPluginLoadDelayMs + 100);
    simulator.login([&](const net::SocialEvent&) { ++answers; }, [&](const net::SocialEvent&) { ++answers; });
    rt.runFrames(3);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(early.getFacebookPlugin(), &social) << "loaded 2000 ms after it was made";
    EXPECT_EQ(simulator.getFacebookPlugin(), nullptr);
}

TEST_F(SignIn, TheSignInRequestCarriesTheChoiceAndItsReplyDropsTheRecord) {
    struct Case {
        const char* platform;
        const char* p;
    };
    // Android alone gives "1"; ios and a platform that is neither both give "2".
    for (const Case c : {Case{"android", "1"}, Case{"ios", "2"}, Case{"linux", "2"}}) {
        platform = c.platform;
        network = RecordedNetwork{};
        makeAuth();
        facebookUpToLookup();
        // No reply is given in this loop, so the null callback is never needed and the record
        // stays pending. The last round's handler and record are the ones used below.
        auth->continueSignup("ab.c_9", nullptr);
        ASSERT_EQ(network.auths.size(), 1u) << c.platform;
        EXPECT_EQ(network.auths[0]["username"], "ab.c_9");
        EXPECT_EQ(network.auths[0]["p"], c.p) << c.platform;
        EXPECT_FALSE(network.auths[0].contains("replace"));
    }

    std::vector<net::AuthReply> replies;
    auto keep = [&](const net::AuthReply& r) { replies.push_back(r); };
    network.connected = false;
    // The call returns without sending and without using up the record, so the same choice can be
    // repeated once the connection is entered.
    auth->continueLogin(true, keep);
    EXPECT_EQ(network.auths.size(), 1u) << "nothing is sent while not entered";
    EXPECT_TRUE(auth->pendingRecord()) << "and the record is kept";
    network.connected = true;
    auth->continueLogin(true, keep);
    ASSERT_EQ(network.auths.size(), 2u);
    // The argument of continueLogin travels as replace, an entry that the sign-up request leaves
    // out entirely. The sid beside it comes from the record made for the lookup.
    EXPECT_EQ(network.auths[1]["replace"], true);
    EXPECT_EQ(network.auths[1]["sid"], "100000000000001");
    // Index 1, because entry 0 belongs to the sign-up that was never answered. The reply is a
    // refusal, and it drops the pending record all the same.
    network.authReplies[1]({{"error", "no such account"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].failed());
    EXPECT_FALSE(auth->pendingRecord());
    auth->continueLogin(false, keep);
    EXPECT_EQ(network.auths.size(), 2u) << "without a pending record nothing happens";
}

TEST(AuthReply, OnlyAReplyWithBothIdsAndNoErrorCounts) {
    struct Case {
        json body;
        bool failed;
    };
    // Both ids are required, and a number serves as well as a text. An error entry fails the reply
    // whatever its type, so 3 counts like "taken", while details may be missing.
    const Case cases[] = {
        {{{"uid", "u1"}, {"secid", "s1"}, {"details", {{"username", "ann"}}}}, false},
        {{{"uid", 12}, {"secid", "s1"}}, false},
        {{{"uid", "u1"}, {"secid", "s1"}, {"error", "taken"}}, true},
        {{{"uid", "u1"}, {"secid", "s1"}, {"error", 3}}, true},
        {{{"uid", "u1"}}, true},
        {json::object(), true},
        {"text", true},
    };
    for (const auto& c : cases) EXPECT_EQ(net::AuthReply::from(c.body).failed(), c.failed) << c.body;
    EXPECT_EQ(net::AuthReply::from({{"uid", 12}, {"secid", "s"}}).uid, "12");
}

TEST_F(SignIn, GivingUpAnUnansweredSignInRequestEntersAFreshConnection) {
    using Choice = std::function<void(AuthHandler&, const AuthHandler::OnReply&)>;
    struct Case {
        const char* name;
        Choice choice;  // none: given up while the lookup is under way
        bool answered;
        int freshEntries;
    };
    const Case cases[] = {
        {"during the lookup", nullptr, false, 0},
        {"load old", [](AuthHandler& a, const AuthHandler::OnReply& r) { a.continueLogin(false, r); }, false, 1},
        {"replace", [](AuthHandler& a, const AuthHandler::OnReply& r) { a.continueLogin(true, r); }, false, 1},
        {"sign-up", [](AuthHandler& a, const AuthHandler::OnReply& r) { a.continueSignup("robin", r); }, false, 1},
        {"answered", [](AuthHandler& a, const AuthHandler::OnReply& r) { a.continueLogin(false, r); }, true, 0},
    };
    for (const auto& c : cases) {
        network = RecordedNetwork{};
        makeAuth();
        facebookUpToLookup();
        std::vector<net::AuthReply> replies;
        if (c.choice) {
            network.lookupReplies[0]({{"isExists", true}});
            c.choice(*auth, [&](const net::AuthReply& r) { replies.push_back(r); });
        }
        if (c.answered) network.authReplies.at(0)({{"uid", "u1"}, {"secid", "s1"}});
        auth->cancel();
        auth->cancel();
        EXPECT_EQ(network.freshEntries, c.freshEntries) << c.name;
        // An answer that comes after all is not read.
        if (!c.answered && !network.authReplies.empty()) network.authReplies[0]({{"uid", "late"}, {"secid", "late"}});
        EXPECT_EQ(replies.size(), c.answered ? 1u : 0u) << c.name;
    }
}
