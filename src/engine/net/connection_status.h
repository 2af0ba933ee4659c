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

// Online when a non-loopback interface is up and running with an address.
class SystemConnectionStatus final : public ConnectionStatus {
public:
    bool isOnline() const override;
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
std::unique_ptr<ConnectionStatus> makeConnectionStatus(const Settings& settings);

}  // namespace engine::net
