// The clock calibrator: the cluster rule as the shared table of ten-answer runs, and the sampling it does
// for its owner (one answer per probe, the eleventh answer computes, a reset starts over).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "net/clock_calibrator.h"
#include "support/calibration_cases.h"

using net::ClockCalibrator;
using Outcome = ClockCalibrator::Outcome;

namespace {

// Feeds the calibrator made-up clock values, so no real time passes. A helper plays ten probes and
// answers plus an eleventh that triggers the computation, and hands back the outcome, estimate and
// samples in this record. The table-driven cases and the sample test both go through it, while the
// stray-answer and reset test drives a calibrator by hand. The last test covers the ping message
// bodies and which replies are refused.
struct CalibrationRun {
    Outcome outcome;
    std::optional<net::ClockEstimate> estimate;
    std::vector<net::PingSample> samples;
};

// Ten probes answered with these round-trip times (in this arrival order), the server stamping each
// answer half-way so that sample k's offset is offsets[k]; then the eleventh answer.
CalibrationRun calibrate(const std::vector<double>& rtts, const std::vector<double>& offsets) {
    ClockCalibrator c(ClockCalibrator::kLobbyProbeGapMs);
    double now = 1'000'000.0;  // small enough that every sum here is exact
    for (std::size_t k = 0; k < rtts.size(); ++k) {
        c.probeSent(now);
        now += rtts[k];
        // With a round trip of 40 and an offset of 5000, the first probe leaves at 1000000, its
        // answer arrives at 1000040 and carries 1005020, the midpoint plus the offset.
        const double t1 = now - rtts[k] / 2 + offsets[k];
        // EXPECT rather than ASSERT, because a gtest ASSERT needs a function that returns void.
        EXPECT_EQ(c.answer(t1, now), Outcome::NextProbe) << "answer " << k + 1;
        now += c.probeGapMs();
    }
    c.probeSent(now);
    now += 30;
    // Braces evaluate left to right, so the answer is processed before the estimate and samples
    // are read; keep the fields in this order. This answer's own offset would be 4015, but it only
    // triggers the computation and adds no sample.
    CalibrationRun r{c.answer(now + 4000, now), c.estimate(), c.samples()};
    EXPECT_EQ(c.answers(), 0) << "the eleventh answer starts the count over";
    return r;
}

class ClusterRule : public ::testing::TestWithParam<testsupport::CalibrationCase> {};

TEST_P(ClusterRule, OffsetIsTheClusterMeanAndRttTheMeanWithoutTheBase) {
    const testsupport::CalibrationCase& c = GetParam();
    std::vector<double> offsets;
    for (std::size_t k = 0; k < c.rtts.size(); ++k)
        offsets.push_back(testsupport::calibrationOffset(static_cast<int>(k)));
    const CalibrationRun r = calibrate(c.rtts, offsets);
    // A case without a round trip is one where calibration must fail and leave no estimate.
    if (!c.rtt) {
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_FALSE(r.estimate);
        return;
    }
    ASSERT_EQ(r.outcome, Outcome::Calibrated);
    ASSERT_TRUE(r.estimate);
    EXPECT_NEAR(r.estimate->rtt, *c.rtt, 1e-6);
    EXPECT_NEAR(r.estimate->offset, c.offset, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Examples, ClusterRule, ::testing::ValuesIn(testsupport::calibrationCases()),
                         [](const ::testing::TestParamInfo<testsupport::CalibrationCase>& info) {
                             // gtest accepts only letters, digits and underscores here, and each
                             // case name must be unique.
                             return std::string(info.param.name);
                         });

}  // namespace

TEST(ClockCalibrator, SamplesAreKeyedAToJWithRttFromTheProbeAndOffsetFromTheServerClock) {
    // Only the last sample is off, at -250.5. A plain mean of all ten would be 4474.95, so an
    // estimate of exactly 5000 shows that it was left out.
    const CalibrationRun r = calibrate({40, 50, 60, 300, 310, 320, 330, 340, 350, 360},
                                       {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, -250.5});
    ASSERT_EQ(r.samples.size(), 10u);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(r.samples[k].key, 'A' + k);
    EXPECT_DOUBLE_EQ(r.samples[3].rtt, 300);
    EXPECT_DOUBLE_EQ(r.samples[3].offset, 5000);
    EXPECT_DOUBLE_EQ(r.samples[9].offset, -250.5);
    ASSERT_TRUE(r.estimate);
    EXPECT_DOUBLE_EQ(r.estimate->offset, 5000);
}

TEST(ClockCalibrator, OneAnswerPerProbeCountsAndResetStartsOver) {
    ClockCalibrator c(ClockCalibrator::kMatchProbeGapMs);
    EXPECT_EQ(c.probeGapMs(), 300);
    EXPECT_EQ(c.answer(1000, 10), Outcome::Stray) << "no probe is out yet";
    c.probeSent(100);
    EXPECT_EQ(c.answer(1000, 140), Outcome::NextProbe);
    EXPECT_EQ(c.answer(1000, 150), Outcome::Stray) << "a repeated answer to the same probe";
    EXPECT_EQ(c.answers(), 1);
    c.probeSent(500);
    EXPECT_EQ(c.answer(std::numeric_limits<double>::quiet_NaN(), 520), Outcome::Stray);
    EXPECT_TRUE(c.probeOut()) << "a broken answer leaves the probe waiting";
    c.reset();
    EXPECT_EQ(c.answers(), 0);
    EXPECT_TRUE(c.samples().empty());
    // The probe sent at 500 was still waiting before the reset, so only the reset can make this
    // answer stray.
    EXPECT_EQ(c.answer(1000, 600), Outcome::Stray) << "after a reset an answer to an old probe is stray";
}

TEST(PingMessages, ProbeResultAndReply) {
    EXPECT_EQ(
        net::ping::probe("u7", 12.5),
        (nlohmann::json{
            {"rid", "EMNM"}, {"content", "NIL"}, {"pid", "u7"}, {"Ctimer", 12.5}, {"from", "ME"}, {"target", "*"}}));
    EXPECT_EQ(net::ping::result("u7", 55),
              (nlohmann::json{{"rid", "EMNM"}, {"rtt", 55}, {"pid", "u7"}, {"from", "ME"}, {"target", "*"}}));
    auto ok = net::ping::readReply({{"t1", 123.25}, {"uid", "u7"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->t1, 123.25);
    EXPECT_EQ(ok->uid, "u7");
    // In turn: a time stamp as text, no uid, a numeric uid, an array and null. Each must give an
    // empty result.
    for (const auto& bad : {nlohmann::json{{"t1", "123"}, {"uid", "u7"}}, nlohmann::json{{"t1", 1}},
                            nlohmann::json{{"t1", 1}, {"uid", 7}}, nlohmann::json::array(), nlohmann::json()})
        EXPECT_FALSE(net::ping::readReply(bad)) << bad.dump();
}
