/*
 * Turns the answer to a small JSON download into a RemoteStatus; a failed transfer, a body over
 * the limits or one without a boolean test gives a default status, so callers can check available
 * before they trust the rest.
 */
#include "screens/remote_status.h"

#include "engine/core/json_guard.h"
#include "engine/core/log.h"

namespace screens {

namespace {
// The file holds two fields; anything much larger is not the status file.
constexpr engine::JsonLimits kLimits{.maxBytes = 64 * 1024, .maxDepth = 8};
}  // namespace

std::string statusFilePath(bool ios) { return ios ? "aa/ios.txt" : "aa/first.txt"; }

RemoteStatus readRemoteStatus(const engine::net::HttpResponse& response) {
    RemoteStatus s;
    if (response.isError || response.status != 200) return s;
    const engine::ParsedJson read = engine::parseJson(response.body, kLimits);
    const nlohmann::json* body = read.ok() ? &read.value : nullptr;
    if (!body || !body->is_object()) {
        engine::log::warn("status file", "the body is not a JSON object; taken as not available");
        return s;
    }
    auto test = body->find("test");
    if (test == body->end() || !test->is_boolean()) {
        engine::log::warn("status file", "no boolean test field; taken as not available");
        return s;
    }
    s.available = true;
    s.test = test->get<bool>();
    // A missing or non-numeric build does not spoil the status: it stays empty, and isNewerBuild()
    // then answers false.
    if (auto build = body->find("build"); build != body->end() && build->is_number()) s.build = build->get<double>();
    return s;
}

}  // namespace screens
