#pragma once
// The records of the sign-in: the body of the account lookup and of the sign-in request, and the
// two replies as the sign-in reads them.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace net {

// From the social network: sid, email, username (first name, else name), fbToken and loginType
// "f"; from game services: code. The sign-in request adds replace, or username and p.
struct SignInRecord {
    std::optional<std::string> sid, email, username, fbToken, loginType, code;
    std::optional<bool> replace;
    std::optional<std::string> p;

    // Only the fields that are set.
    nlohmann::json toJson() const;
};

// The account lookup's answer ("isConnectedUser"), for a reply that is not an error.
struct AccountLookup {
    bool login = false;  // the account exists
    std::optional<double> exp;
};

// The sign-in request's answer ("auth").
struct AuthReply {
    std::optional<std::string> uid, secid;
    nlohmann::json details;  // the entry reply's record; null when absent or not an object
    std::optional<std::string> error;

    static AuthReply from(const nlohmann::json& body);
    // An error, or a reply without the ids to store: nothing of it may be taken.
    bool failed() const { return error.has_value() || !uid || !secid; }
};

// A lookup reply that is not an object, says isError, or carries an error is a failure.
bool lookupFailed(const nlohmann::json& reply);

}  // namespace net
