#pragma once
// The stand-in game server as a child process on free loopback ports, stopped by its process id.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

class ServerProcess {
public:
    // extraArgs go after the loopback host, free ports, data directory and ports file.
    explicit ServerProcess(std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return pid_ > 0; }
    int port(const std::string& kind) const;  // "ws", "gate", "control", "http", "https", "probe"
    int wsPort() const { return port("ws"); }
    void stop();

    // The control endpoint; nothing (null) when it did not answer.
    nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    nlohmann::json setSwitches(const nlohmann::json& switches) { return control("POST", "/switches", switches); }
    nlohmann::json action(const nlohmann::json& what) { return control("POST", "/action", what); }
    nlohmann::json status() { return control("GET", "/status"); }
    // How many packages of the route the server has received.
    int received(const std::string& route);
    std::string log() const;

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    nlohmann::json ports_;
};

}  // namespace e2e
