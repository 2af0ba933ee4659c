#pragma once
// The stand-in game server: connector (and gate) WebSocket, test control, file store and probe port,
// all served on one thread by the io_context given to it.
#include <memory>
#include <string>

#include "server/json_util.h"
#include "server/options.h"
#include "server/player_store.h"

namespace boost::asio {
class io_context;
}

namespace server {

class Server {
public:
    Server(boost::asio::io_context& io, Options options, PlayerStore& store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds every listener that is switched on and writes the ports file.
    bool start(std::string& error);
    // Closes listeners and connections; run() of the io_context then returns.
    void stop();
    // {"ws", "gate", "control", "http", "https", "probe"} -> bound port, for the listeners that run.
    json ports() const;

private:
    struct Listeners;

    bool readStartFiles(std::string& error);
    bool writePortsFile(std::string& error) const;

    std::unique_ptr<Listeners> listeners_;
};

}  // namespace server
