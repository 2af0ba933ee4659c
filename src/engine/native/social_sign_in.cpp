/*
 * Plays the part of a social network: a log-in, request or dialog follows its scripted outcome if
 * there is one, and otherwise asks the person or answers from account_. Results pass through the
 * base's later or ask and end in emit, which calls the one listener. token_ links the operations:
 * finishLogin stores it, logout clears it, and a request needs it to succeed.
 */
#include "engine/native/social_sign_in.h"

#include <sstream>

namespace engine::native {

namespace {

std::string joinedList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

SocialSignIn::SocialSignIn(Runtime& runtime, std::string appId, SocialAccount account)
    : SignInStandIn(runtime, "social sign-in"), appId_(std::move(appId)), account_(std::move(account)) {}

void SocialSignIn::login(const std::vector<std::string>& permissions) {
    log("log-in asked for " + (permissions.empty() ? std::string("no permissions") : joinedList(permissions)));
    if (auto scripted = nextScripted(kLogin)) {
        // permissions is captured by value, since the caller's list may be gone when the callback
        // runs.
        if (*scripted != SignInOutcome::NoAnswer)
            later([this, o = *scripted, permissions] { finishLogin(o, permissions); });
        return;
    }
    SignInPrompt prompt;
    prompt.title = "Social network";
    prompt.text = "Continue as " + account_.name + "\n(" + account_.email + ")?\nAsked for: " + joinedList(permissions);
    prompt.buttons = {"Continue", "Cancel"};
    ask(prompt, [this, permissions](bool accepted) {
        finishLogin(accepted ? SignInOutcome::Success : SignInOutcome::Cancel, permissions);
    });
}

// token_ changes only on success, so a session from an earlier log-in outlives a cancelled or
// failed one. It is stored before emit, so the listener can already read it with
// getCurrentAccessToken.
void SocialSignIn::finishLogin(SignInOutcome outcome, std::vector<std::string> permissions) {
    SocialEvent ev;
    ev.name = "session";
    // Checked here and not in login, so that a scripted success fails too without an application
    // id, while a cancellation stays a cancellation.
    if (outcome == SignInOutcome::Success && appId_.empty()) {
        log("log-in failed: no application id is set");
        outcome = SignInOutcome::Error;
    }
    switch (outcome) {
        case SignInOutcome::Success:
            token_ = SocialAccessToken{randomHex(24), std::move(permissions)};
            ev.phase = "login";
            log("signed in as " + account_.name);
            break;
        case SignInOutcome::Cancel:
            ev.phase = "loginCancelled";
            log("log-in cancelled");
            break;
        default:
            ev.phase = "loginFailed";
            ev.isError = true;
            ev.response = "the log-in failed";
            log("log-in failed");
            break;
    }
    emit(std::move(ev));
}

void SocialSignIn::logout() {
    if (token_) log("signed out");
    token_.reset();
}

// Without a "fields" string only the id is returned. Otherwise the names are split at commas and
// unknown ones skipped: "id,shoe,email" gives id and email, and a list with no known name gives an
// empty object.
nlohmann::json SocialSignIn::profileFields(const nlohmann::json& params) const {
    const nlohmann::json all = {
        {"id", account_.id}, {"first_name", account_.firstName}, {"name", account_.name}, {"email", account_.email}};
    const auto fields = params.is_object() ? params.find("fields") : params.end();
    if (!params.is_object() || fields == params.end() || !fields->is_string()) return {{"id", account_.id}};
    nlohmann::json out = nlohmann::json::object();
    std::istringstream in(fields->get<std::string>());
    std::string f;
    while (std::getline(in, f, ','))
        if (all.contains(f)) out[f] = all[f];
    return out;
}

void SocialSignIn::request(const SocialRequestArgs& args) {
    log("graph request " + args.method + " " + args.path);
    const auto scripted = nextScripted(kRequest);
    if (scripted == SignInOutcome::NoAnswer) return;
    SocialEvent ev;
    ev.name = "request";
    // A scripted Success falls through to the token and path checks, so it can still end as an
    // error.
    if (scripted && *scripted != SignInOutcome::Success) {
        ev.isError = true;
        ev.response = R"({"error":"the request failed"})";
    } else if (!token_) {
        ev.isError = true;
        ev.response = R"({"error":"no access token"})";
    } else if (args.path != "me" || args.method != "GET") {
        ev.isError = true;
        ev.response = R"({"error":"unknown path"})";
    } else {
        ev.response = profileFields(args.params).dump();
    }
    if (ev.isError) log("graph request failed");
    // The answer is fixed at the time of the call: a logout or setAccount before the later frame
    // does not change it.
    later([this, ev = std::move(ev)] { emit(ev); });
}

void SocialSignIn::showDialog(const std::string& action, const nlohmann::json& options) {
    log("dialog \"" + action + "\"");
    // Shared by the scripted and the prompted path. Any outcome but success arrives as didComplete
    // false, with an empty response and isError unset.
    auto finish = [this, action](bool sent) {
        SocialEvent ev;
        ev.name = "dialog";
        ev.didComplete = sent;
        if (sent) ev.response = nlohmann::json{{"action", action}, {"request", randomHex(8)}}.dump();
        log(std::string("dialog \"") + action + "\" " + (sent ? "sent" : "closed"));
        emit(std::move(ev));
    };
    if (auto scripted = nextScripted(kDialog)) {
        if (*scripted != SignInOutcome::NoAnswer)
            later([finish, sent = *scripted == SignInOutcome::Success] { finish(sent); });
        return;
    }
    std::string message;
    if (options.is_object() && options.contains("message") && options["message"].is_string())
        message = options["message"].get<std::string>();
    ask({"Social network", "Send \"" + action + "\" to your friends?\n" + message, {"Send", "Cancel"}}, finish);
}

// Without a listener the event is dropped, not kept for one set later.
void SocialSignIn::emit(SocialEvent ev) {
    if (!listener_) return;
    auto listener = listener_;  // the listener may set another one
    listener(ev);
}

}  // namespace engine::native
