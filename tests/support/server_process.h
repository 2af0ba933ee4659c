#pragma once
// The stand-in game server as a child process on free loopback ports, stopped by its process id.
// Its data directory outlives a stop, so a restart finds every player it had.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

struct ServerLayout {
    // Listeners that get a free port besides the connector and the control endpoint ("http" -> --http-port 0).
    std::vector<std::string> listeners;
    // The player database's folder inside the data directory.
    std::string database = "db";
};

class ServerProcess {
public:
    explicit ServerProcess(std::filesystem::path dataDir, ServerLayout layout = {});
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // extraArgs go last. False (with the log) when it is already running or does not come up.
    bool start(const std::vector<std::string>& extraArgs = {});
    // SIGTERM, then waits; the exit status (-1 when it had to be killed or was not running).
    int stop();
    // SIGKILL, as a crash: its connections end without a closing handshake.
    void crash();
    // Starts again on the ports of the last run, where its clients look for it.
    bool startOnTheSamePorts(const std::vector<std::string>& extraArgs = {});
    bool restart(const std::vector<std::string>& extraArgs = {});
    bool running() const { return pid_ > 0; }

    int port(const std::string& kind) const;  // "ws", "control", "gate", "http", "https", "probe"; -1 if none
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // The control endpoint; null when it did not answer.
    nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    nlohmann::json setSwitches(const nlohmann::json& switches) { return control("POST", "/switches", switches); }
    nlohmann::json action(const nlohmann::json& what) { return control("POST", "/action", what); }
    nlohmann::json status() { return control("GET", "/status"); }
    // How many packages of the route it has received since it started.
    int received(const std::string& route);
    std::string log() const;

private:
    std::filesystem::path dataDir_;
    ServerLayout layout_;
    pid_t pid_ = -1;
    nlohmann::json ports_;
    int runs_ = 0;
};

}  // namespace testsupport
