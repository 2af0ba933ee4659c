/*
 * Turns sign-in data into a request body and replies back into checked values, so that callers
 * test a result and need not inspect raw JSON.
 */
#include "net/sign_in_record.h"

#include "net/reply_fields.h"

namespace net {

nlohmann::json SignInRecord::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    auto put = [&](const char* key, const std::optional<std::string>& v) {
        if (v) out[key] = *v;
    };
    put("sid", sid);
    put("email", email);
    put("username", username);
    put("fbToken", fbToken);
    put("loginType", loginType);
    put("code", code);
    if (replace) out["replace"] = *replace;
    put("p", p);
    return out;
}

AuthReply AuthReply::from(const nlohmann::json& body) {
    AuthReply r;
    if (!body.is_object()) {
        r.error = "the reply is not an object";
        return r;
    }
    r.uid = idText(body, "uid");
    r.secid = idText(body, "secid");
    // Otherwise details keeps its initial null.
    if (auto d = body.find("details"); d != body.end() && d->is_object()) r.details = *d;
    // A null error counts as none. One that is not text is kept as its JSON writing, so the number
    // 5 becomes "5" and failed() still sees it.
    if (auto e = body.find("error"); e != body.end() && !e->is_null())
        r.error = e->is_string() ? e->get<std::string>() : e->dump();
    return r;
}

bool lookupFailed(const nlohmann::json& reply) {
    if (!reply.is_object() || isTrue(reply, "isError")) return true;
    auto e = reply.find("error");
    return e != reply.end() && !e->is_null();
}

}  // namespace net
