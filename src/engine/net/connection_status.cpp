/*
 * Decides whether the machine counts as connected, either from a fixed answer in the settings or
 * by looking at the system's network interfaces at each call. No traffic is sent.
 */
#include "engine/net/connection_status.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace engine::net {

bool SystemConnectionStatus::isOnline() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool online = false;
    for (ifaddrs* i = list; i && !online; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        // Entries of other families, such as link-layer ones, do not count: an interface needs an
        // IP address.
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = i->ifa_flags;
        online = (flags & IFF_UP) && (flags & IFF_RUNNING) && (loopbackCounts_ || !(flags & IFF_LOOPBACK));
    }
    freeifaddrs(list);
    return online;
}

std::unique_ptr<ConnectionStatus> makeConnectionStatus(const Settings& settings, bool loopbackCounts) {
    const std::string mode = settings.getString("net.status");
    if (mode == "online") return std::make_unique<FixedConnectionStatus>(true);
    if (mode == "offline") return std::make_unique<FixedConnectionStatus>(false);
    // An unknown mode only warns and then behaves as auto.
    if (mode != "auto") log::warn("net", "net.status must be auto, online or offline; using auto");
    return std::make_unique<SystemConnectionStatus>(loopbackCounts);
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace engine::net
