#pragma once
// The social network's provider step: the profile ("me": id, first name, e-mail) and the access
// token make the sign-in record.

#include "net/facebook_manager.h"
#include "net/sign_in_provider.h"

namespace net {

class FacebookHandler : public SignInProvider {
public:
    // The manager may be missing (an empty registry entry): every log-in then fails.
    explicit FacebookHandler(facebookManager* manager) : manager_(manager) {}
    void login(OnRecord onRecord, OnFail onFail) override;

    // The record of a graph answer; nothing when it failed or its response is not a JSON object.
    static std::optional<SignInRecord> recordOf(const SocialEvent& answer, const std::optional<std::string>& token);

private:
    facebookManager* manager_;
};

}  // namespace net
