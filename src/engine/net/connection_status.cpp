#include "engine/net/connection_status.h"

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
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = i->ifa_flags;
        online = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return online;
}

std::unique_ptr<ConnectionStatus> makeConnectionStatus(const Settings& settings) {
    const std::string mode = settings.getString("net.status");
    if (mode == "online") return std::make_unique<FixedConnectionStatus>(true);
    if (mode == "offline") return std::make_unique<FixedConnectionStatus>(false);
    if (mode != "auto") log::warn("net", "net.status must be auto, online or offline; using auto");
    return std::make_unique<SystemConnectionStatus>();
}

}  // namespace engine::net
