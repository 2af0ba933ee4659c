/*
 * Answers server heartbeats after a delay and watches for silence with a second timer. A heartbeat
 * schedules sendAnswer, which sends the reply, sets a deadline and schedules checkTimeout;
 * updateTimeout moves that deadline without touching the running timer. A handle of 0 means that
 * no such timer is pending, so both callbacks zero their own handle before doing anything else.
 * Intervals and delays are in seconds, while the deadline and now are in milliseconds.
 */
#include "pomelo/heartbeat_handler.h"

#include <cmath>

#include "pomelo/pomelo_config.h"

namespace pomelo {

namespace {

// A heartbeat value of the reply: a finite number of seconds, not negative.
std::optional<double> seconds(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

}  // namespace

HeartbeatHandler::HeartbeatHandler(PomeloConfig& config, Sender sender)
    : config_(&config), sender_(std::move(sender)), scheduler_(config.getScheduler()) {}

HeartbeatHandler::~HeartbeatHandler() { disconnect(); }

double HeartbeatHandler::now() const { return config_ ? config_->getRuntime().clock().engineMs() : 0; }

// The user record is read after sys and so wins when it holds a valid heartbeat. Without a
// time-out of its own, a heartbeat of 10 gives 30 seconds from sys but 50 from user. If neither
// has one, the interval stays 0 and handle answers nothing.
void HeartbeatHandler::upadateHeartbeatVars() {
    onConnectCalled_ = true;
    if (!config_) return;
    const auto& data = config_->getDictionary().getData();
    const auto sys = data.find("sys");
    if (sys != data.end()) {
        if (const auto interval = seconds(*sys, "heartbeat")) {
            heartbeatInterval_ = *interval;
            heartbeatTimeout_ = seconds(*sys, "timeout").value_or(3 * *interval);
        }
    }
    const auto user = data.find("user");
    if (user != data.end()) {
        if (const auto interval = seconds(*user, "heartbeat")) {
            heartbeatInterval_ = *interval;
            heartbeatTimeout_ = seconds(*user, "timeout").value_or(5 * *interval);
        }
    }
}

void HeartbeatHandler::handle(const Bytes&, const Package&) {
    if (!config_) return;
    if (!onConnectCalled_) upadateHeartbeatVars();
    if (heartbeatInterval_ == 0) return;
    // A heartbeat that comes while an answer is still waiting adds no second answer.
    if (heartbeatId_ != 0) return;
    // The server has just been heard, so the old check is dropped; sendAnswer starts a new one.
    if (heartbeatTimeoutId_ != 0) {
        scheduler_.unscheduleGlobal(heartbeatTimeoutId_);
        heartbeatTimeoutId_ = 0;
    }
    heartbeatId_ = scheduler_.performWithDelay([this] { sendAnswer(); }, heartbeatInterval_);
}

void HeartbeatHandler::sendAnswer() {
    heartbeatId_ = 0;
    nextHeartbeatTimeout_ = now() + heartbeatTimeout_ * 1000;
    heartbeatTimeoutId_ = scheduler_.performWithDelay([this] { checkTimeout(); }, heartbeatTimeout_);
    sendMessage(Package::encode(Package::TYPE_HEARTBEAT));
}

// Frames that keep arriving keep moving the deadline, so the check waits for them; it raises the
// error only once nothing has come for the time-out and the gap threshold after it.
void HeartbeatHandler::checkTimeout() {
    heartbeatTimeoutId_ = 0;
    if (!config_) return;
    const double t = now();
    const double gapMs = gapThreshold_ * 1000;
    // With a 30 s time-out and an answer at 0 ms, the deadline is 30000. A frame at 20000 moves it
    // to 50000, so the check at 30000 waits (50000 + 1000 - 30000) / 1000 = 21 s more.
    if (t - nextHeartbeatTimeout_ < gapMs) {
        heartbeatTimeoutId_ =
            scheduler_.performWithDelay([this] { checkTimeout(); }, (nextHeartbeatTimeout_ + gapMs - t) / 1000);
        return;
    }
    disconnect();
    config_->getEmitter().emit(PomeloConfig::ON::PRIVATE_ERROR, "Time out error");
}

void HeartbeatHandler::updateTimeout() {
    if (heartbeatTimeout_ != 0) nextHeartbeatTimeout_ = now() + heartbeatTimeout_ * 1000;
}

void HeartbeatHandler::sendMessage(const Bytes& bytes) {
    if (sender_) {
        // The call may lead to clean, which empties sender_; the local copy keeps the running
        // function alive.
        const Sender send = sender_;
        send(bytes);
    }
}

void HeartbeatHandler::disconnect() {
    scheduler_.unscheduleGlobal(heartbeatId_);
    scheduler_.unscheduleGlobal(heartbeatTimeoutId_);
    heartbeatId_ = 0;
    heartbeatTimeoutId_ = 0;
}

void HeartbeatHandler::clean() {
    disconnect();
    config_ = nullptr;
    sender_ = nullptr;
    heartbeatInterval_ = 0;
    heartbeatTimeout_ = 0;
}

}  // namespace pomelo
