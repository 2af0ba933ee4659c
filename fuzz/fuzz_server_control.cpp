// Requests to the control endpoint, with two open connections (one entered as the known player) for
// its actions to reach. Each input line is one request: its first byte picks the method and path,
// the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/control.h"
#include "server_fuzz_support.h"

namespace {

struct Target {
    const char* method;
    const char* target;
};

constexpr Target kTargets[] = {{"GET", "/switches"}, {"GET", "/status"},      {"POST", "/switches"},
                               {"POST", "/action"},  {"POST", "/player"},     {"POST", "/switches?x=1"},
                               {"GET", "/action"},   {"DELETE", "/switches"}, {"POST", "/nothing"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server_fuzz::Harness h;
    server::ControlEndpoint control(h.context);
    auto entered = h.readySession();
    entered->enter(server_fuzz::kUid);
    auto stranger = h.readySession();
    for (const auto line : server_fuzz::lines(data, size)) {
        if (line.empty()) continue;
        const Target& t = kTargets[static_cast<unsigned char>(line[0]) % std::size(kTargets)];
        const auto answer = control.answer({t.method, t.target, std::string(line.substr(1))});
        server_fuzz::check(answer.status == 200 || answer.status == 400 || answer.status == 404);
        server_fuzz::check(!server::parseCapped(answer.body).is_discarded());
        h.io.poll();
    }
    entered->ended();
    stranger->ended();
    h.io.poll();
    return 0;
}
