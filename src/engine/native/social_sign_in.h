#pragma once
// Stand-in for the phone's social-network sign-in plug-in: log-in with permissions (a person picks
// the made-up account in a drawn prompt, or a test scripts the outcome), the current access token,
// graph requests answered from the made-up profile, and the app-request dialog. Every answer comes
// as an event to the one listener, on a later frame. Tokens and e-mail addresses are never logged.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/native/sign_in_stand_in.h"

namespace engine::native {

struct SocialAccount {
    std::string id = "100000000000001";
    std::string firstName = "Robin";
    std::string name = "Robin Avery";
    std::string email = "robin.avery@example.invalid";
};

// One event of the plug-in. name "session" (phase "login", "loginCancelled" or "loginFailed"),
// "request" (response: the answer as JSON text) or "dialog" (didComplete: sent or not).
struct SocialEvent {
    std::string name;
    std::string phase;
    bool isError = false;
    std::optional<bool> didComplete;
    std::string response;
};

struct SocialAccessToken {
    std::string token;
    std::vector<std::string> grantedPermissions;
};

// A graph request: path ("me"), method ("GET") and parameters ({fields: "id,first_name,email"}).
struct SocialRequestArgs {
    std::string path;
    std::string method = "GET";
    nlohmann::json params = nlohmann::json::object();
};

class SocialSignIn : public SignInStandIn {
public:
    // Operation names for script().
    static constexpr const char* kLogin = "login";
    static constexpr const char* kRequest = "request";
    static constexpr const char* kDialog = "dialog";

    // appId: the social network's application id; without one every log-in fails.
    SocialSignIn(Runtime& runtime, std::string appId, SocialAccount account = {});

    void setListener(std::function<void(const SocialEvent&)> listener) { listener_ = std::move(listener); }
    void login(const std::vector<std::string>& permissions);
    void logout();
    // Answers "me" from the account (the fields asked for); anything else, or no token, is an error.
    void request(const SocialRequestArgs& args);
    void showDialog(const std::string& action, const nlohmann::json& options);
    std::optional<SocialAccessToken> getCurrentAccessToken() const { return token_; }

    const SocialAccount& account() const { return account_; }
    void setAccount(SocialAccount account) { account_ = std::move(account); }

private:
    void finishLogin(SignInOutcome outcome, std::vector<std::string> permissions);
    void emit(SocialEvent ev);
    nlohmann::json profileFields(const nlohmann::json& params) const;

    std::string appId_;
    SocialAccount account_;
    std::function<void(const SocialEvent&)> listener_;
    std::optional<SocialAccessToken> token_;
};

}  // namespace engine::native
