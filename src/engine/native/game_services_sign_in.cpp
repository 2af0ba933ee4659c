/*
 * Answers each sign-in operation from its next scripted outcome if one is queued, and otherwise
 * from two flags kept here. A successful login sets both connected_ and chosen_, while logout
 * clears only connected_, so a later login without a prompt can still succeed. Auth codes need
 * connected_, so a login has to finish before one is requested.
 */
#include "engine/native/game_services_sign_in.h"

namespace engine::native {

GameServicesSignIn::GameServicesSignIn(Runtime& runtime, GameServicesAccount account)
    : SignInStandIn(runtime, "game-services sign-in"), account_(std::move(account)) {}

// Every outcome without a case of its own becomes an internal error, Success and NoAnswer
// included, so callers sort those two out first.
GameServicesEvent GameServicesSignIn::failure(const std::string& name, SignInOutcome outcome) {
    GameServicesEvent ev;
    ev.name = name;
    ev.isError = true;
    switch (outcome) {
        case SignInOutcome::Cancel: ev.errorMessage = "STATUS_CANCELED"; break;
        case SignInOutcome::ReconnectRequired: ev.errorMessage = kReconnectRequired; break;
        default: ev.errorMessage = "STATUS_INTERNAL_ERROR"; break;
    }
    return ev;
}

void GameServicesSignIn::answer(Listener listener, GameServicesEvent ev) {
    if (!listener) return;
    later([listener = std::move(listener), ev = std::move(ev)] { listener(ev); });
}

void GameServicesSignIn::init(Listener listener) {
    const auto scripted = nextScripted(kInit).value_or(SignInOutcome::Success);
    // The scripted entry is used up, but the listener is never called.
    if (scripted == SignInOutcome::NoAnswer) return;
    log(scripted == SignInOutcome::Success ? "initialised" : "initialisation failed");
    if (scripted != SignInOutcome::Success) return answer(std::move(listener), failure("init", scripted));
    answer(std::move(listener), {"init", false, "", ""});
}

void GameServicesSignIn::login(bool userInitiated, Listener listener) {
    if (auto scripted = nextScripted(kLogin)) {
        // The whole of finishLogin is deferred, not just the listener, so isConnected() keeps its
        // old value right after login returns.
        if (*scripted != SignInOutcome::NoAnswer) later([this, o = *scripted, listener] { finishLogin(o, listener); });
        return;
    }
    if (!userInitiated) {
        // chosen_ is read when the callback runs, so a choice completed in the meantime counts.
        later([this, listener] { finishLogin(chosen_ ? SignInOutcome::Success : SignInOutcome::Error, listener); });
        return;
    }
    log("sign-in shown for " + account_.name);
    ask({"Game services", "Sign in as " + account_.name + "?", {"Sign in", "Cancel"}}, [this, listener](bool accepted) {
        finishLogin(accepted ? SignInOutcome::Success : SignInOutcome::Cancel, listener);
    });
}

// Runs inside an already deferred callback, which is why it calls the listener directly and not
// through answer(). A failed login leaves connected_ as it was.
void GameServicesSignIn::finishLogin(SignInOutcome outcome, Listener listener) {
    if (outcome != SignInOutcome::Success) {
        log(outcome == SignInOutcome::Cancel ? "sign-in cancelled" : "sign-in failed");
        if (listener) listener(failure("login", outcome));
        return;
    }
    // Set before the listener runs, so the listener can ask for an auth code straight away.
    connected_ = chosen_ = true;
    log("signed in as " + account_.name);
    if (listener) listener({"login", false, "", ""});
}

void GameServicesSignIn::logout() {
    if (connected_) log("signed out");
    connected_ = false;
}

void GameServicesSignIn::getServerAuthCode(const std::string& serverClientId, Listener listener) {
    const auto scripted = nextScripted(kAuthCode);
    // An empty optional does not equal NoAnswer, so an unscripted request carries on to the checks
    // below.
    if (scripted == SignInOutcome::NoAnswer) return;
    if (scripted && *scripted != SignInOutcome::Success) {
        // The lost connection outlasts this request: later unscripted requests are refused the
        // same way until a login succeeds.
        if (*scripted == SignInOutcome::ReconnectRequired) connected_ = false;
        log("auth code refused: " + failure("", *scripted).errorMessage);
        return answer(std::move(listener), failure("serverAuthCode", *scripted));
    }
    GameServicesEvent ev{"serverAuthCode", false, "", ""};
    if (!connected_) {
        ev = failure("serverAuthCode", SignInOutcome::ReconnectRequired);
    } else if (serverClientId.empty()) {
        ev.isError = true;
        ev.errorMessage = "STATUS_DEVELOPER_ERROR";
    } else {
        // 12 random bytes give 24 hex digits, so the default account yields "g5200117:" followed
        // by 24 digits.
        ev.code = account_.playerId + ":" + randomHex(12);
    }
    log(ev.isError ? "auth code refused: " + ev.errorMessage : "auth code handed out for " + serverClientId);
    answer(std::move(listener), std::move(ev));
}

}  // namespace engine::native
