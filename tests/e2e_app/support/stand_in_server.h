#pragma once
// The stand-in game server and file store as a child process on free loopback ports, stopped by
// its process id. The player database lives in a directory the test keeps, so a restart (stop,
// then start again) finds every player it had.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e_app {

class StandInServer {
public:
    explicit StandInServer(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}
    ~StandInServer() { stop(); }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Starts it with the connector, control endpoint, HTTP file store and probe on free ports;
    // extraArgs go last. False (with the log) when it does not come up.
    bool start(const std::vector<std::string>& extraArgs = {});
    void stop();
    bool running() const { return pid_ > 0; }

    int port(const std::string& kind) const;  // "ws", "control", "http", "probe"
    // The control endpoint; null when it did not answer.
    nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    nlohmann::json setSwitches(const nlohmann::json& switches) { return control("POST", "/switches", switches); }
    nlohmann::json status() { return control("GET", "/status"); }
    // How many packages of the route it has received since it started.
    int received(const std::string& route);
    std::string log() const;

private:
    std::filesystem::path dataDir_;
    pid_t pid_ = -1;
    nlohmann::json ports_;
    int runs_ = 0;
};

}  // namespace e2e_app
