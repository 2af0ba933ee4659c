/*
 * Answers the control requests by turning JSON bodies into calls on the server context and the
 * player store. GET reads the switches or the status; POST changes switches, acts on connections
 * or edits a player. The helpers return false with a reason, which answer turns into a 400, and
 * success without data gives an empty object.
 */
#include "server/control.h"

#include "server/context.h"

namespace server {
namespace {

HttpAnswer jsonAnswer(int status, const json& body) { return {status, body.dump()}; }
HttpAnswer badRequest(const std::string& why) { return jsonAnswer(400, {{"error", why}}); }
HttpAnswer notFound() { return jsonAnswer(404, {{"error", "not found"}}); }

}  // namespace

HttpAnswer ControlEndpoint::answer(const HttpQuery& query) {
    const std::string path = targetPath(query);
    if (query.method == "GET" && path == "/switches") return jsonAnswer(200, context_.switches().toJson());
    if (query.method == "GET" && path == "/status") return jsonAnswer(200, context_.status());
    if (query.method != "POST") return notFound();
    const json body = parseCapped(query.body);
    // The body is parsed before the path is looked at, so a POST with broken JSON gets 400 even on
    // an unknown path.
    if (body.is_discarded()) return badRequest("body is not JSON");
    std::string error;
    if (path == "/switches")
        return context_.setSwitches(body, error) ? jsonAnswer(200, context_.switches().toJson()) : badRequest(error);
    if (path == "/action") return act(body, error) ? jsonAnswer(200, json::object()) : badRequest(error);
    if (path == "/player") return editPlayer(body, error) ? jsonAnswer(200, json::object()) : badRequest(error);
    return notFound();
}

// Checks the whole request before touching a connection, so a refused action has no effect on any
// of them.
bool ControlEndpoint::act(const json& action, std::string& error) {
    const std::string what = stringField(action, "do");
    if (what != "close" && what != "kick" && what != "push") {
        error = "unknown action";
        return false;
    }
    const std::string route = stringField(action, "route");
    if (what == "push" && (route.empty() || !action.contains("body"))) {
        error = "push needs route and body";
        return false;
    }
    const auto abrupt = action.find("abrupt");
    if (abrupt != action.end() && !abrupt->is_boolean()) {
        error = "abrupt must be true or false";
        return false;
    }
    // No uid means all connections. A uid with no open connection gives zero targets, and the
    // action still succeeds.
    const auto targets = context_.connections(stringField(action, "uid"));
    for (const auto& c : targets) {
        // Without "abrupt" the close is the orderly one; kick and push ignore the field once its
        // type is checked.
        if (what == "close") c->close(abrupt != action.end() && abrupt->get<bool>());
        else if (what == "kick") c->kick();
        else c->push(route, action["body"]);
    }
    context_.log().info("action " + what + " on " + std::to_string(targets.size()) + " connection(s)");
    return true;
}

// Edits a copy of the record and stores it once at the end, so a bad field halfway through leaves
// the stored player as it was.
bool ControlEndpoint::editPlayer(const json& request, std::string& error) {
    auto p = context_.store().find(stringField(request, "uid"));
    const auto set = request.is_object() ? request.find("set") : request.end();
    if (!p || set == request.end() || !set->is_object()) {
        error = "unknown uid or no set";
        return false;
    }
    for (auto it = set->begin(); it != set->end(); ++it) {
        const std::string& k = it.key();
        if (k == "chars" && it->is_string()) p->chars = it->get<std::string>();
        else if (k == "username" && it->is_string()) p->username = it->get<std::string>();
        else if (!it->is_number_integer()) {
            error = "bad field " + k;
            return false;
        } else if (k == "exp") p->exp = it->get<long long>();
        else if (k == "gems") p->gems = it->get<long long>();
        else if (k == "kills") p->kills = it->get<long long>();
        else if (k == "medals") p->medals = it->get<long long>();
        else if (k == "points") p->points = it->get<int>();
        else if (k == "boostGems") p->boostGems = it->get<long long>();
        else if (k == "boostXp") p->boostXp = it->get<long long>();
        else if (k == "boostGames") p->boostGames = it->get<long long>();
        else {
            error = "unknown field " + k;
            return false;
        }
    }
    if (!context_.store().update(*p)) {
        error = "cannot store";
        return false;
    }
    return true;
}

}  // namespace server
