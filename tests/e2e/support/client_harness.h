#pragma once
// The client's protocol stack headless on the real frame loop (system clock, the shared stack of
// tests/support), with every bus announcement recorded with its engine time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pomelo/pomelo_client.h"
#include "support/protocol_stack.h"

namespace e2e {

struct Heard {
    std::string name;
    nlohmann::json data;
    double atMs;
};

class ClientHarness : public testsupport::NetworkedStack<engine::SystemClock> {
public:
    explicit ClientHarness(engine::net::NetOptions netOptions = {}) : NetworkedStack(std::move(netOptions)) {}

    // A facade with listeners on the connection events and the given push routes.
    std::unique_ptr<pomelo::PomeloClient> makeClient(const std::string& host, int port, bool useGate = false,
                                                     std::vector<std::string> pushes = {"onChat"}) {
        pomelo::PomeloClient::Options o;
        o.host = host;
        o.port = port;
        o.useGate = useGate;
        std::vector<std::string> names = {"onc", "odis", "err"};
        names.insert(names.end(), pushes.begin(), pushes.end());
        for (const auto& n : names)
            o.listeners[n] = [this](const frame::BusEvent& ev) { heard.push_back({ev.name, ev.data, now()}); };
        return std::make_unique<pomelo::PomeloClient>(config, loop, o);
    }

    double now() const { return clock.engineMs(); }

    // Runs frames in real time until the condition holds (generous limit; never a timing check).
    bool runUntil(const std::function<bool()>& done, double seconds = 30) {
        const double end = now() + seconds * 1000;
        while (!done()) {
            if (now() > end) return false;
            runtime.stepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& h : heard) n += h.name == name;
        return n;
    }
    const Heard* nth(const std::string& name, int k) const {
        for (const auto& h : heard)
            if (h.name == name && k-- == 0) return &h;
        return nullptr;
    }
    bool waitFor(const std::string& name, int times = 1, double seconds = 30) {
        return runUntil([&] { return count(name) >= times; }, seconds);
    }

    std::vector<Heard> heard;
};

}  // namespace e2e
