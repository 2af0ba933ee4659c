/*
 * Asks the manager for the player's profile and turns the answer into a sign-in record, or reports
 * a failure with null. login sends the request, and its callback passes the answer and the token
 * to recordOf, which does the parsing.
 */
#include "net/facebook_handler.h"

#include "engine/core/json_guard.h"

namespace net {

namespace {

std::optional<std::string> textField(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // An id may come as a number: 12345 becomes "12345". A fraction, a null or an object counts as
    // missing.
    if (it->is_number_integer()) return it->dump();
    return std::nullopt;
}

}  // namespace

std::optional<SignInRecord> FacebookHandler::recordOf(const SocialEvent& answer,
                                                      const std::optional<std::string>& token) {
    if (answer.isError) return std::nullopt;
    const auto parsed = engine::parseJson(answer.response);
    if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
    const nlohmann::json& profile = parsed.value;
    SignInRecord r;
    r.sid = textField(profile, "id");
    r.email = textField(profile, "email");
    r.username = textField(profile, "first_name");
    if (!r.username) r.username = textField(profile, "name");
    r.fbToken = token;
    r.loginType.emplace(1, 'f');
    return r;
}

void FacebookHandler::login(OnRecord onRecord, OnFail onFail) {
    if (!manager_) {
        if (onFail) onFail(nullptr);
        return;
    }
    engine::native::SocialRequestArgs me{"me", "GET", {{"fields", "id,first_name,email"}}};
    // The answer comes from the manager, so the manager is there to ask for the token.
    manager_->request(std::move(me), [manager = manager_, onRecord, onFail](const SocialEvent& answer) {
        // The token is read now and not before the request, because the manager may have had to
        // log in first. The callback holds the manager but not this handler.
        auto record = recordOf(answer, manager->getAccessToken());
        if (!record) {
            if (onFail) onFail(nullptr);
            return;
        }
        if (onRecord) onRecord(*record);
    });
}

}  // namespace net
