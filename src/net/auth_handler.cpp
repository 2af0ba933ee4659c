#include "net/auth_handler.h"

#include <utility>

#include "engine/core/log.h"
#include "net/pomelo_networker.h"
#include "net/reply_fields.h"

namespace net {

AuthNetwork authNetworkOf(std::function<PomeloNetworker*()> networker) {
    AuthNetwork n;
    n.isConnected = [networker] {
        auto* cm = networker();
        return cm && cm->isConnected();
    };
    n.isConnectedUser = [networker](const nlohmann::json& record, AuthNetwork::Reply reply) {
        if (auto* cm = networker()) cm->isConnectedUser(record, std::move(reply));
    };
    n.auth = [networker](const nlohmann::json& record, AuthNetwork::Reply reply) {
        if (auto* cm = networker()) cm->auth(record, std::move(reply));
    };
    n.setCallbacks = [networker](ListenerMap map) {
        if (auto* cm = networker()) cm->setCallbacks(std::move(map));
    };
    n.setEmptyCallbacks = [networker] {
        if (auto* cm = networker()) cm->setEmptyCallbacks();
    };
    n.reenter = [networker] {
        if (auto* cm = networker()) cm->reenter();
    };
    return n;
}

// One attempt's two outcomes, single-shot together.
struct AuthHandler::Attempt {
    OnDone onDone;
    OnFail onFail;
    bool answered = false;

    void done(const AccountLookup& lookup) {
        if (answered) return;
        // Set before the callback runs, so that a callback leading back here cannot report a
        // second outcome.
        answered = true;
        if (onDone) onDone(lookup);
    }
    void fail(const nlohmann::json& failure) {
        if (answered) return;
        answered = true;
        if (onFail) onFail(failure);
    }
};

SignInProvider* AuthHandler::getHandler(int kind) const {
    if (kind == GOOGLE) return s_.googleHandler;
    if (kind == FACEBOOK) return s_.facebookHandler;
    return nullptr;
}

void AuthHandler::check(SignInProvider* handler, OnDone onDone, OnFail onFail) {
    auto attempt = std::make_shared<Attempt>(Attempt{std::move(onDone), std::move(onFail)});
    auto providerFailed = [this, attempt](const nlohmann::json& failure) {
        attempt->fail(failure);
        if (s_.showAlert) s_.showAlert(kWarningTitle, kWarningText, {"ok"});
    };
    // An unknown kind yields no handler and fails at once, before check() returns.
    if (!handler) return providerFailed(nullptr);
    handler->login(attempt_.guard([this, attempt](const SignInRecord& record) { onRecord(attempt, record); }),
                   attempt_.guard(providerFailed));
}

void AuthHandler::onRecord(const std::shared_ptr<Attempt>& attempt, const SignInRecord& record) {
    event_ = record;
    ++recordGeneration_;
    // The lookup comes before setCallbacks because it ends by emptying the callbacks and would
    // wipe the new ones. If it finds no connection it returns silently, and the listener set below
    // sends it later.
    lookup(attempt, record);
    // After the next re-entry the lookup is sent once more.
    ListenerMap map;
    map[pomelo_client_class::ON_JOIN_LOBBY] =
        attempt_.guard([this, attempt, record](const nlohmann::json&) { lookup(attempt, record); });
    if (s_.network.setCallbacks) s_.network.setCallbacks(std::move(map));
}

void AuthHandler::lookup(const std::shared_ptr<Attempt>& attempt, const SignInRecord& record) {
    if (!s_.network.isConnected || !s_.network.isConnected() || !s_.network.isConnectedUser) return;
    s_.network.isConnectedUser(record.toJson(), attempt_.guard([attempt](const nlohmann::json& reply) {
        if (lookupFailed(reply)) return attempt->fail(reply);
        attempt->done({isTrue(reply, "isExists"), numberField(reply, "exp")});
    }));
    if (s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
}

void AuthHandler::cancel() {
    attempt_.renew();
    if (!std::exchange(signInUnanswered_, false)) return;
    engine::log::warn("AuthHandler", "a sign-in request was given up unanswered: entering again with the kept ids");
    if (s_.network.reenter) s_.network.reenter();
}

void AuthHandler::continueLogin(bool replace, OnReply callback) {
    if (!event_) return;
    SignInRecord record = *event_;
    record.replace = replace;
    send(std::move(record), std::move(callback));
}

void AuthHandler::continueSignup(const std::string& username, OnReply callback) {
    if (!event_) return;
    SignInRecord record = *event_;
    record.username = username;
    // Every platform name other than exactly "android" counts as '2'.
    record.p.emplace(1, s_.platformName == "android" ? '1' : '2');
    send(std::move(record), std::move(callback));
}

void AuthHandler::send(SignInRecord record, OnReply callback) {
    if (!s_.network.isConnected || !s_.network.isConnected() || !s_.network.auth) return;
    const int generation = recordGeneration_;
    signInUnanswered_ = true;
    s_.network.auth(record.toJson(), attempt_.guard([this, generation, callback](const nlohmann::json& body) {
        signInUnanswered_ = false;
        const AuthReply reply = AuthReply::from(body);
        if (callback) callback(reply);
        // A record that a newer sign-in put in its place stays.
        if (recordGeneration_ == generation) event_.reset();
    }));
}

}  // namespace net
