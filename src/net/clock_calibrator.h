#pragma once
// Clock calibration against the server's clock from timed pings, shared by the lobby (probes 500 ms
// apart) and the match after a reconnection (300 ms apart). The calibrator keeps the samples and
// applies the cluster rule; its owner sends the probes and keeps the time between them.
//
// Each probe goes out one gap after the answer to the previous one. The answers to the first ten
// probes are the samples: rtt = now - the probe's send time, offset = t1 + rtt / 2 - now, where t1 is
// the server's clock in the answer and now the local wall clock. The eleventh answer starts the
// computation: the samples are sorted by rtt, and the first base, in that order and no later than the
// sixth, with at least two later samples whose rtt is at most the base's + 200 ms forms the cluster;
// the offset is the cluster's mean offset, the rtt the mean rtt of the cluster without its base.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace net {

struct PingSample {
    double rtt = 0;
    double offset = 0;
    char key = 'A';  // 'A' for the first answer .. 'J' for the tenth
};

struct ClockEstimate {
    double offset = 0;  // ms to add to the local clock to read the server's
    double rtt = 0;     // ms
};

// The cluster rule; nothing when no base up to the sixth has a cluster.
std::optional<ClockEstimate> estimateClock(std::vector<PingSample> samples);

class ClockCalibrator {
public:
    static constexpr int kSamples = 10;
    static constexpr int kLastBase = 6;
    static constexpr int kClusterSize = 3;  // the base and at least two more
    static constexpr double kClusterSpanMs = 200;
    static constexpr double kLobbyProbeGapMs = 500;
    static constexpr double kMatchProbeGapMs = 300;

    enum class Outcome {
        Stray,       // no probe was waiting for an answer (a late or repeated answer): dropped
        NextProbe,   // a sample was taken: the next probe goes out probeGapMs() from now
        Calibrated,  // estimate() holds the result
        Failed,      // no cluster: the calibration failed
    };

    explicit ClockCalibrator(double probeGapMs) : gapMs_(probeGapMs) {}

    double probeGapMs() const { return gapMs_; }
    // Starts over: no samples, no probe waiting.
    void reset();
    // A probe went out at wall time nowMs; its answer is the next one taken.
    void probeSent(double nowMs);
    bool probeOut() const { return probeOut_; }
    // An answer with the server's clock t1, received at wall time nowMs.
    Outcome answer(double t1, double nowMs);

    // Answers taken since the last reset.
    int answers() const { return answers_; }
    const std::vector<PingSample>& samples() const { return samples_; }
    const std::optional<ClockEstimate>& estimate() const { return estimate_; }

private:
    double gapMs_;
    double sentMs_ = 0;
    bool probeOut_ = false;
    int answers_ = 0;
    std::vector<PingSample> samples_;
    std::optional<ClockEstimate> estimate_;
};

// The ping notification and its answer.
namespace ping {

inline constexpr const char* kRoute = "connector.gameHandler.getPing";

// {rid "EMNM", content "NIL", pid, Ctimer, from "ME", target "*"}
nlohmann::json probe(const std::string& pid, double ctimerMs);
// {rid "EMNM", rtt, pid, from "ME", target "*"}, sent once after a calibration.
nlohmann::json result(const std::string& pid, double rttMs);

struct Reply {
    double t1 = 0;
    std::string uid;
};
// The answer {t1, uid} in a push's `msg`; nothing unless t1 is a number and uid a text.
std::optional<Reply> readReply(const nlohmann::json& msg);

}  // namespace ping

}  // namespace net
