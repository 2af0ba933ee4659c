#pragma once
// Small servers for the network tests, on 127.0.0.1 at a free port, each in threads of its own;
// the destructor stops them. Plain or TLS (when a certificate and key are given).
//
// WsPeer answers every WebSocket message by its text:
//   "close:N"   closes with status N;       "binary:X"  sends X in a binary frame;
//   "big:N"     sends N bytes of text;      "drop"      cuts the TCP connection, no closing handshake;
//   "quiet"     sends nothing;              anything else is echoed in a frame of its own type.
// HttpPeer answers GET requests from a table of path -> (status, body); other paths get 404.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

struct PeerOptions {
    std::string certFile;  // TLS when both are set
    std::string keyFile;
    bool refuseUpgrade = false;  // answer the upgrade request with 403
    bool echo = true;            // false: WsPeer answers no plain message
};

class Peer {
public:
    virtual ~Peer();
    int port() const { return port_; }
    int connections() const { return connections_.load(); }

protected:
    explicit Peer(PeerOptions options);
    void start();
    void stop();
    virtual void serve(int fd) = 0;  // one accepted connection, on its own thread
    PeerOptions options_;

private:
    void acceptLoop();
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};

class WsPeer final : public Peer {
public:
    struct Received {
        std::string data;
        bool text = false;
    };
    explicit WsPeer(PeerOptions options = {});
    ~WsPeer() override;
    std::vector<Received> received() const;
    std::vector<int> closeCodes() const;  // close codes of the clients' closing handshakes
    std::vector<std::string> hostHeaders() const;

private:
    void serve(int fd) override;
    template <class Stream>
    void session(Stream& ws, int fd);
    mutable std::mutex dataMu_;
    std::vector<Received> received_;
    std::vector<int> closeCodes_;
    std::vector<std::string> hosts_;
};

class HttpPeer final : public Peer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    explicit HttpPeer(std::map<std::string, Answer> routes, PeerOptions options = {});
    ~HttpPeer() override;
    int requests() const { return requests_.load(); }

private:
    void serve(int fd) override;
    template <class Stream>
    void answer(Stream& stream);
    std::map<std::string, Answer> routes_;
    std::atomic<int> requests_{0};
};

}  // namespace testnet
