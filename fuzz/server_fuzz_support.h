#pragma once
// What the stand-in server's fuzz targets share: a real player store in a scratch directory (made
// anew every few thousand inputs, so it stays small), a server context around it, and a connection
// without a socket that checks every package it is given to write.
#include <unistd.h>

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/context.h"
#include "server/session.h"

namespace server_fuzz {

inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A known player, so that inputs can name its ids.
inline constexpr const char* kUid = "fuzzuid1";
inline constexpr const char* kSecid = "fuzzsecid1";

inline std::filesystem::path scratchDir() {
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return base / ("krandors-server-fuzz-" + std::to_string(::getpid()));
}

// The store of this process; every 2000 calls it starts again empty with only the known player. Its
// directory goes when the process ends normally.
inline server::PlayerStore& fuzzStore() {
    struct Scratch {
        ~Scratch() {
            store.reset();
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        }
        std::unique_ptr<server::PlayerStore> store;
        int uses = 0;
    };
    static Scratch scratch;
    if (!scratch.store || ++scratch.uses % 2000 == 0) {
        scratch.store.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratchDir(), ec);
        scratch.store = std::make_unique<server::PlayerStore>();
        std::string error;
        check(scratch.store->open(scratchDir().string(), error));
        server::Player p;
        p.uid = kUid;
        p.secid = kSecid;
        p.username = "fuzzer";
        p.gems = 1000;
        check(scratch.store->insert(p));
    }
    return *scratch.store;
}

// Server packages must be whole: type 1..5 and a 24-bit length that matches.
inline void checkServerPackage(const std::vector<std::uint8_t>& b) {
    check(b.size() >= 4);
    check(b[0] >= 1 && b[0] <= 5);
    const std::size_t n = (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    check(n == b.size() - 4);
}

class CheckingSession : public server::Session {
public:
    using Session::Session;
    std::size_t writes = 0;

protected:
    void write(std::shared_ptr<const server::wire::Bytes> package) override {
        checkServerPackage(*package);
        ++writes;
    }
    void shutdown(bool) override {}
};

// A context on the fuzz store with a discarding log; `useDict` lets compressed routes through.
struct Harness {
    explicit Harness(bool useDict = true) : context(io, optionsWith(useDict), fuzzStore(), [](const std::string&) {}) {}

    static server::Options optionsWith(bool useDict) {
        server::Options o;
        o.useDict = useDict;
        o.heartbeat = 1;
        return o;
    }

    // An open connection that has finished the handshake.
    std::shared_ptr<CheckingSession> readySession() {
        const int id = context.nextConnectionId();
        auto s = std::make_shared<CheckingSession>(context, id);
        context.addConnection(id, s);
        s->opened();
        static const std::string hs = R"({"sys":{"type":"js-websocket","version":"0.0.1"},"user":{}})";
        std::vector<std::uint8_t> frame = {1, 0, std::uint8_t(hs.size() >> 7), std::uint8_t(hs.size() & 0x7F)};
        frame.insert(frame.end(), hs.begin(), hs.end());
        frame.insert(frame.end(), {2, 0, 0, 0});
        s->received(frame, false);
        check(s->ready());
        return s;
    }

    boost::asio::io_context io;
    server::ServerContext context;
};

// The input cut at newlines.
inline std::vector<std::string_view> lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        out.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace server_fuzz
