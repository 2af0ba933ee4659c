#pragma once
// The stand-in game server: connector (and gate) WebSocket, test control, file store and probe port,
// all served on one thread by the io_context given to it.
#include <memory>
#include <string>

#include "json_util.h"
#include "options.h"
#include "player_store.h"

namespace boost::asio {
class io_context;
}

namespace krs {

class Server {
public:
    Server(boost::asio::io_context& io, Options opts, PlayerStore& store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds every listener that is switched on and writes the ports file.
    bool start(std::string& error);
    // Closes listeners and connections; run() of the io_context then returns.
    void stop();
    // {"ws", "gate", "control", "http", "https", "probe"} -> bound port, for the listeners that run.
    json ports() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace krs
