/*
 * Turns timed server answers into one clock offset and one round trip. The owner marks a departure
 * with probeSent and hands the arrival to answer, which stores a sample for each of the first ten
 * and gives them to estimateClock on the eleventh. The functions in ping build and read the JSON
 * bodies and share no state with the calibrator.
 */
#include "net/clock_calibrator.h"

#include <algorithm>
#include <cmath>

namespace net {

std::optional<ClockEstimate> estimateClock(std::vector<PingSample> samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const PingSample& a, const PingSample& b) { return a.rtt < b.rtt; });
    const std::size_t lastBase = std::min<std::size_t>(ClockCalibrator::kLastBase, samples.size());
    for (std::size_t b = 0; b < lastBase; ++b) {
        // With rtts 50, 300, 310 and 320 the base 50 reaches to 250 and stands alone; the base 300
        // reaches to 500 and takes three samples, so the rtt is (310 + 320) / 2 = 315.
        const double limit = samples[b].rtt + ClockCalibrator::kClusterSpanMs;
        std::size_t end = b + 1;
        while (end < samples.size() && samples[end].rtt <= limit) ++end;
        if (end - b < static_cast<std::size_t>(ClockCalibrator::kClusterSize)) continue;
        double offsets = 0, rtts = 0;
        for (std::size_t i = b; i < end; ++i) offsets += samples[i].offset;
        for (std::size_t i = b + 1; i < end; ++i) rtts += samples[i].rtt;
        const double n = static_cast<double>(end - b);
        // n is at least kClusterSize here, so n - 1 cannot be zero.
        return ClockEstimate{offsets / n, rtts / (n - 1)};
    }
    return std::nullopt;
}

void ClockCalibrator::reset() {
    probeOut_ = false;
    answers_ = 0;
    samples_.clear();
    estimate_.reset();
}

void ClockCalibrator::probeSent(double nowMs) {
    sentMs_ = nowMs;
    probeOut_ = true;
}

ClockCalibrator::Outcome ClockCalibrator::answer(double t1, double nowMs) {
    // A t1 that is not finite leaves the probe waiting, so a later valid answer can still be
    // taken.
    if (!probeOut_ || !std::isfinite(t1)) return Outcome::Stray;
    probeOut_ = false;
    ++answers_;
    if (answers_ <= kSamples) {
        const double rtt = nowMs - sentMs_;
        // Sent at 1000 and answered at 1080 with t1 = 5040: the rtt is 80 and the offset 5040 + 40
        // - 1080 = 4000.
        samples_.push_back({rtt, t1 + rtt / 2 - nowMs, static_cast<char>('A' + answers_ - 1)});
        return Outcome::NextProbe;
    }
    estimate_ = estimateClock(samples_);
    // The samples stay readable, so another run needs reset() first.
    answers_ = 0;
    return estimate_ ? Outcome::Calibrated : Outcome::Failed;
}

namespace ping {

nlohmann::json probe(const std::string& pid, double ctimerMs) {
    return {{"rid", "EMNM"}, {"content", "NIL"}, {"pid", pid}, {"Ctimer", ctimerMs}, {"from", "ME"}, {"target", "*"}};
}

nlohmann::json result(const std::string& pid, double rttMs) {
    return {{"rid", "EMNM"}, {"rtt", rttMs}, {"pid", pid}, {"from", "ME"}, {"target", "*"}};
}

std::optional<Reply> readReply(const nlohmann::json& msg) {
    if (!msg.is_object()) return std::nullopt;
    auto t1 = msg.find("t1");
    auto uid = msg.find("uid");
    if (t1 == msg.end() || !t1->is_number() || uid == msg.end() || !uid->is_string()) return std::nullopt;
    const double t = t1->get<double>();
    if (!std::isfinite(t)) return std::nullopt;
    return Reply{t, uid->get<std::string>()};
}

}  // namespace ping

}  // namespace net
