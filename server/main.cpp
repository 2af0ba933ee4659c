/*
 * Starts the server process and keeps it running until its event loop has no more work. Bad
 * options exit with 2, a store or server that cannot start with 1, and help or a normal stop with
 * 0.
 */
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio.hpp>

#include <iostream>

#include "server/options.h"
#include "server/player_store.h"
#include "server/server.h"

int main(int argc, char** argv) {
    server::Options opts;
    std::string error;
    bool help = false;
    if (!server::parseOptions(std::vector<std::string>(argv + 1, argv + argc), opts, error, help)) {
        std::cerr << "krandors-server: " << error << "\n\n" << server::helpText();
        return 2;
    }
    if (help) {
        std::cout << server::helpText();
        return 0;
    }
    server::PlayerStore store;
    if (!store.open(opts.dataDir, error)) {
        std::cerr << "krandors-server: " << error << "\n";
        return 1;
    }
    boost::asio::io_context io;
    server::Server server(io, opts, store);
    if (!server.start(error)) {
        std::cerr << "krandors-server: " << error << "\n";
        return 1;
    }
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](const boost::system::error_code& ec, int sig) {
        if (ec) return;
        std::cerr << "krandors-server: signal " << sig << ", stopping\n";
        server.stop();
    });
    // Printed only after start() succeeded; std::endl flushes it, so a waiting parent process sees
    // it before run() blocks.
    std::cout << "ready " << server.ports().dump() << std::endl;
    io.run();
    std::cerr << "krandors-server: stopped\n";
    return 0;
}
