#pragma once
// The TCP sockets of this process, found by their ports, so that a test can read back the options
// that the code which made them set (the sockets stay private to that code).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace testsupport {

inline std::optional<int> portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return std::nullopt;
}

// The descriptors of connected sockets whose own port is `local` (0: any) and whose peer's port is
// `peer` (0: any).
inline std::vector<int> connectedSockets(int local, int peer) {
    std::vector<int> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage own{}, other{};
        socklen_t ownLen = sizeof own, otherLen = sizeof other;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLen) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&other), &otherLen) != 0)
            continue;
        const auto ownPort = portOf(own), otherPort = portOf(other);
        if (!ownPort || !otherPort) continue;
        if ((local == 0 || *ownPort == local) && (peer == 0 || *otherPort == peer)) out.push_back(fd);
    }
    return out;
}

// TCP_NODELAY of a TCP socket; nothing when it cannot be read.
inline std::optional<bool> noDelay(int fd) {
    int on = 0;
    socklen_t len = sizeof on;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) != 0) return std::nullopt;
    return on != 0;
}

}  // namespace testsupport
