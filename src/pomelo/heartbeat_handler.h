#pragma once
// The heartbeat: each heartbeat from the server is answered after the agreed interval, and a
// time-out is raised ("prv_er" with "Time out error") when nothing at all has arrived for the
// time-out plus one second after an answer. Interval and time-out are read from the stored
// handshake reply once, at the first heartbeat in the handler's life.
//
// The timers belong to one socket: onOpen stops those left from a previous socket, so a stale
// answer never reaches the next server before its handshake and a stale check never times the
// new connection out; onClose stops them when the socket closes.

#include "pomelo/bytes.h"
#include "pomelo/package.h"
#include "pomelo/scheduler.h"

namespace pomelo {

class PomeloConfig;

class HeartbeatHandler {
public:
    static constexpr const char* SENDER = "se";

    HeartbeatHandler(PomeloConfig& config, Sender sender);
    ~HeartbeatHandler();
    HeartbeatHandler(const HeartbeatHandler&) = delete;
    HeartbeatHandler& operator=(const HeartbeatHandler&) = delete;

    void handle(const Bytes& body, const Package& package);
    // After every received frame with data: the deadline moves to now + time-out.
    void updateTimeout();
    void upadateHeartbeatVars();
    void sendMessage(const Bytes& bytes);
    // Stops both timers.
    void disconnect();
    void onOpen() { disconnect(); }
    void onClose() { disconnect(); }
    void clean();

    double getHeartbeatInterval() const { return heartbeatInterval_; }        // seconds; 0 = off
    double getHeartbeatTimeout() const { return heartbeatTimeout_; }          // seconds
    double getNextHeartbeatTimeout() const { return nextHeartbeatTimeout_; }  // engine ms
    bool isAnswerPending() const { return heartbeatId_ != 0; }
    bool isTimeoutCheckPending() const { return heartbeatTimeoutId_ != 0; }

private:
    void sendAnswer();
    void checkTimeout();
    double now() const;

    PomeloConfig* config_;
    Sender sender_;
    double heartbeatInterval_ = 0;
    double heartbeatTimeout_ = 0;
    double nextHeartbeatTimeout_ = 0;
    double gapThreshold_ = 1;  // seconds
    scheduler::Handle heartbeatId_ = 0;
    scheduler::Handle heartbeatTimeoutId_ = 0;
    scheduler scheduler_;
    bool onConnectCalled_ = false;
};

}  // namespace pomelo
