// Request bodies through the route modules on a real player store. Each input line is one request:
// its first byte picks the route (every route of the route dictionary, and the gate query), the rest
// is the body's JSON text. The lines share one connection, so sequences (entry, auth, replaceData,
// purchases) are reached; a set top bit of the first line's first byte enters it as the known player.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server_fuzz_support.h"

namespace {

using server_fuzz::check;

struct Peer : server::Peer {
    void push(const std::string& route, const server::json& body) override {
        check(!route.empty());
        (void)body.dump(-1, ' ', false, server::json::error_handler_t::replace);
    }
};

std::vector<std::string> allRoutes(const server::RouteDictionary& dict) {
    std::vector<std::string> routes = {"gate.gateHandler.queryEntry"};
    for (std::uint16_t code = 1; const std::string* r = dict.route(code); ++code) routes.push_back(*r);
    return routes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server_fuzz::Harness h;
    static const std::vector<std::string> routes = allRoutes(h.context.dictionary());
    Peer peer;
    if (size > 0 && (data[0] & 0x80)) peer.enter(server_fuzz::kUid);
    for (const auto line : server_fuzz::lines(data, size)) {
        if (line.empty()) continue;
        const std::string& route = routes[static_cast<unsigned char>(line[0] & 0x7F) % routes.size()];
        const server::json body = server::parseCapped(line.substr(1));
        if (body.is_discarded()) continue;
        if (auto reply = h.context.dispatch(route, body, peer))
            (void)reply->dump(-1, ' ', false, server::json::error_handler_t::replace);
    }
    h.context.closed(peer);
    h.io.poll();
    return 0;
}
