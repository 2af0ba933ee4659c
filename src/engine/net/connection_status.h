#pragma once
// Whether the machine has a network connection at all (the phone's connection status).

#include <memory>
#include <string>

namespace engine {
class Settings;
}

namespace engine::net {

class ConnectionStatus {
public:
    virtual ~ConnectionStatus() = default;
    virtual bool isOnline() const = 0;
};

// Online when a non-loopback interface is up and running with an address; with loopbackCounts
// (a server on this machine) the loopback interface is connection enough.
class SystemConnectionStatus final : public ConnectionStatus {
public:
    explicit SystemConnectionStatus(bool loopbackCounts = false) : loopbackCounts_(loopbackCounts) {}
    bool isOnline() const override;

private:
    bool loopbackCounts_;
};

// What tests and sandboxes set by hand.
class FixedConnectionStatus final : public ConnectionStatus {
public:
    explicit FixedConnectionStatus(bool online = true) : online_(online) {}
    void set(bool online) { online_ = online; }
    bool isOnline() const override { return online_; }

private:
    bool online_;
};

// Setting net.status: "auto" (the default: the system's interfaces), "online" or "offline".
// loopbackCounts as for SystemConnectionStatus.
std::unique_ptr<ConnectionStatus> makeConnectionStatus(const Settings& settings, bool loopbackCounts = false);

// "localhost", 127.0.0.0/8 or ::1: a host on this machine.
bool isLoopbackHost(const std::string& host);

}  // namespace engine::net
