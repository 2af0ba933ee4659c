#pragma once
// The sign-in's coordinator, as the main menu's sign-in pages call it: a provider log-in gives a
// sign-in record, which is kept pending while the game server is asked whether the account exists
// (now, or once more after the next re-entry); the page's choice then sends the final sign-in
// request, whose reply drops the record.
//
// onDone and onFail of one attempt are single-shot together: once either has run, neither runs
// again for it. A provider failure always shows the "Warning" alert as well.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "net/pomelo_client_class.h"
#include "net/sign_in_provider.h"
#include "net/sign_in_record.h"

namespace net {

class PomeloNetworker;

// What the sign-in asks of the connection manager.
struct AuthNetwork {
    using Reply = std::function<void(const nlohmann::json&)>;
    std::function<bool()> isConnected;
    std::function<void(const nlohmann::json& record, Reply)> isConnectedUser;
    std::function<void(const nlohmann::json& record, Reply)> auth;
    std::function<void(ListenerMap)> setCallbacks;
    std::function<void()> setEmptyCallbacks;
    std::function<void()> reenter;  // a new connection, entered with the stored ids
};

// The port bound to the connection manager that the lookup finds when it is called.
AuthNetwork authNetworkOf(std::function<PomeloNetworker*()> networker);

using ShowAlert =
    std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons)>;

struct AuthHandlerServices {
    AuthNetwork network;
    SignInProvider* googleHandler = nullptr;    // kind 1
    SignInProvider* facebookHandler = nullptr;  // kind 2
    ShowAlert showAlert;
    std::string platformName;  // "android" signs up with p = "1", every other platform "2"
};

class AuthHandler {
public:
    static constexpr int GOOGLE = 1;
    static constexpr int FACEBOOK = 2;
    static constexpr const char* kWarningTitle = "Warning";
    static constexpr const char* kWarningText = "Can't contact server right now. Please try again later!";

    using OnDone = std::function<void(const AccountLookup&)>;
    // The failed lookup reply, or the provider's failure (null when it has nothing to tell).
    using OnFail = std::function<void(const nlohmann::json&)>;
    using OnReply = std::function<void(const AuthReply&)>;

    explicit AuthHandler(AuthHandlerServices services) : s_(std::move(services)) {}
    AuthHandler(const AuthHandler&) = delete;
    AuthHandler& operator=(const AuthHandler&) = delete;

    void facebook(OnDone onDone, OnFail onFail) { check(getHandler(FACEBOOK), std::move(onDone), std::move(onFail)); }
    void google(OnDone onDone, OnFail onFail) { check(getHandler(GOOGLE), std::move(onDone), std::move(onFail)); }
    void check(SignInProvider* handler, OnDone onDone, OnFail onFail);
    // With a pending record only, and only while entered (otherwise nothing is sent and the record
    // is kept): the record with replace, or with username and p, goes to "auth".
    void continueLogin(bool replace, OnReply callback);
    void continueSignup(const std::string& username, OnReply callback);
    SignInProvider* getHandler(int kind) const;
    // The caller gave the attempt up: what it still waits for goes quiet. A sign-in request left
    // unanswered may have bound the connection to the account on the server (now or after its
    // answer would have come), while the client keeps the guest's ids: the connection is entered
    // again with those, so both speak for the same profile whether that answer is late or lost.
    void cancel();

    const std::optional<SignInRecord>& pendingRecord() const { return event_; }

private:
    struct Attempt;
    void onRecord(const std::shared_ptr<Attempt>& attempt, const SignInRecord& record);
    void lookup(const std::shared_ptr<Attempt>& attempt, const SignInRecord& record);
    void send(SignInRecord record, OnReply callback);

    AuthHandlerServices s_;
    std::optional<SignInRecord> event_;
    int recordGeneration_ = 0;
    bool signInUnanswered_ = false;
    engine::Liveness attempt_;
};

}  // namespace net
