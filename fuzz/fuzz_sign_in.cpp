// The sign-in on any server replies: AuthHandler with the two stand-in providers and a connection
// manager whose replies come from the input. Each input line is one step: its first byte picks it
// (a sign-in with a scripted provider outcome, a lookup or sign-in reply whose JSON text is the
// rest of the line, a re-entry, the final requests, the clock, a cancel, the connection), so the
// single-shot answers, the pending record and the re-entry map are reached in any order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/json_guard.h"
#include "engine/core/runtime.h"
#include "net/auth_handler.h"
#include "net/facebook_handler.h"
#include "net/facebook_manager.h"
#include "net/google_handler.h"
#include "net/google_manager.h"

namespace {

namespace n = engine::native;

// Cuts the input at newlines into at most 64 pieces and ignores what follows. The pieces are views
// into the input, not copies. An empty line stays as an empty piece, but a newline at the very end
// adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> out;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    while (!all.empty() && out.size() < 64) {
        const auto nl = all.find('\n');
        out.push_back(all.substr(0, nl));
        // Without this break, npos + 1 would wrap to 0, nothing would be removed, and the last
        // piece would repeat up to the cap.
        if (nl == std::string_view::npos) break;
        all.remove_prefix(nl + 1);
    }
    return out;
}

// Folds any byte into 0 to 4, so 7 gives 2.
n::SignInOutcome outcome(unsigned char b) { return static_cast<n::SignInOutcome>(b % 5); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    n::SocialSignIn social{rt, "app"};
    n::GameServicesSignIn games{rt};
    net::facebookManager fbm{{&rt, [&] { return &social; }, false}};
    net::GoogleManager gm{{&rt, [&] { return &games; }}};
    net::FacebookHandler fbh{&fbm};
    net::GoogleHandler gh{&gm, "web"};

    bool connected = true;
    net::ListenerMap map;
    // Replies are kept here instead of being answered at once. Steps 2 and 3 call the newest one
    // and leave it in place, so the same reply can be called twice, or after a cancel.
    std::vector<net::AuthNetwork::Reply> lookups, auths;
    net::AuthHandlerServices s;
    s.network.isConnected = [&] { return connected; };
    s.network.isConnectedUser = [&](const nlohmann::json&, net::AuthNetwork::Reply r) { lookups.push_back(r); };
    s.network.auth = [&](const nlohmann::json&, net::AuthNetwork::Reply r) { auths.push_back(r); };
    s.network.setCallbacks = [&](net::ListenerMap m) { map = std::move(m); };
    s.network.setEmptyCallbacks = [&] { map.clear(); };
    s.facebookHandler = &fbh;
    s.googleHandler = &gh;
    s.showAlert = [](const std::string&, const std::string&, const std::vector<std::string>&) {};
    net::AuthHandler auth(std::move(s));
    // Takes the clock 20 past the plugin load delay before the first step runs.
    rt.runFor(net::facebookManager::kPluginLoadDelayMs + 20);

    // Text that does not parse is passed on as a JSON string of the raw text, so every line yields
    // some reply.
    auto reply = [](std::string_view text) {
        auto parsed = engine::parseJson(text);
        return parsed.ok() ? std::move(parsed.value) : nlohmann::json(std::string(text));
    };
    auto onDone = [](const net::AccountLookup& l) { (void)l.exp.value_or(0); };
    // The failure may carry raw input bytes, and a plain dump throws on invalid UTF-8, hence the
    // replacing error handler.
    auto onFail = [](const nlohmann::json& f) {
        (void)f.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    auto onReply = [](const net::AuthReply& r) { (void)r.failed(); };

    for (const auto line : lines(data, size)) {
        if (line.empty()) continue;
        // The byte's code counts, not the digit it shows: '2' is 50 and picks step 0, while '0' is
        // 48 and picks step 8.
        const unsigned char op = static_cast<unsigned char>(line[0]) % 10;
        const std::string_view rest = line.substr(1);
        const unsigned char arg = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
        switch (op) {
            case 0:
                social.script(n::SocialSignIn::kLogin, outcome(arg));
                // One byte scripts both outcomes: 13 gives 13 % 5 = 3 for the login and (13 >> 3)
                // % 5 = 1 for the request.
                social.script(n::SocialSignIn::kRequest, outcome(arg >> 3));
                auth.facebook(onDone, onFail);
                break;
            case 1:
                games.script(n::GameServicesSignIn::kLogin, outcome(arg));
                games.script(n::GameServicesSignIn::kAuthCode, outcome(arg >> 3));
                auth.google(onDone, onFail);
                break;
            case 2:
                if (!lookups.empty()) {
                    // Called through a copy, because the handler may ask again during the call,
                    // and the push_back could move the vector's storage under the running
                    // function.
                    auto r = lookups.back();
                    r(reply(rest));
                }
                break;
            case 3:
                if (!auths.empty()) {
                    auto r = auths.back();
                    r(reply(rest));
                }
                break;
            case 4:
                if (auto it = map.find("ojl"); it != map.end()) {
                    // Copied for a like reason: the callback may lead to setCallbacks or
                    // setEmptyCallbacks, which would destroy the map's own entry while it runs.
                    auto fn = it->second;
                    fn(nlohmann::json::object());
                }
                break;
            case 5: auth.continueLogin(arg & 1, onReply); break;
            case 6: auth.continueSignup(std::string(rest), onReply); break;
            case 7: rt.runFor(100.0 * (arg % 64)); break;
            case 8: auth.cancel(); break;
            case 9: connected = !connected; break;
        }
    }
    // Lets timers still pending within this span fire while the locals that the callbacks capture
    // by reference are alive.
    rt.runFor(10000);
    return 0;
}
