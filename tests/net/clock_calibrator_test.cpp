// The clock calibrator: the cluster rule as a table of ten-answer runs, and the sampling it does
// for its owner (one answer per probe, the eleventh answer computes, a reset starts over).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "net/clock_calibrator.h"

using net::ClockCalibrator;
using Outcome = ClockCalibrator::Outcome;

namespace {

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
        const double t1 = now - rtts[k] / 2 + offsets[k];
        EXPECT_EQ(c.answer(t1, now), Outcome::NextProbe) << "answer " << k + 1;
        now += c.probeGapMs();
    }
    c.probeSent(now);
    now += 30;
    CalibrationRun r{c.answer(now + 4000, now), c.estimate(), c.samples()};
    EXPECT_EQ(c.answers(), 0) << "the eleventh answer starts the count over";
    return r;
}

struct Case {
    const char* name;
    std::vector<double> rtts;
    std::optional<double> rtt;  // nothing: the calibration fails
    double offset = 0;
};

// Sample k (in arrival order) has offset 1000 + 10 k, so a cluster's mean names its members.
double offsetOf(int k) { return 1000 + 10 * k; }

const Case kCases[] = {
    {"baseOneWithTwoNeighbours", {40, 50, 60, 300, 310, 320, 330, 340, 350, 360}, 55, (1000 + 1010 + 1020) / 3.0},
    // No base up to the sixth has two later samples within 200 ms (the seventh, 820, would).
    {"noClusterByTheSixthBase", {40, 50, 300, 310, 560, 570, 820, 830, 990, 999}, std::nullopt},
    {"onlyTheSeventhBaseHasACluster", {10, 260, 510, 760, 1010, 1260, 1510, 1520, 1530, 1540}, std::nullopt},
    {"theSixthBaseStillCounts",
     {10, 260, 510, 760, 1010, 1260, 1300, 1400, 2000, 2500},
     (1300 + 1400) / 2.0,
     (1050 + 1060 + 1070) / 3.0},
    {"exactlyTwoHundredAboveTheBaseIsIn",
     {100, 300, 300, 700, 900, 1100, 1300, 1500, 1700, 1900},
     300,
     (1000 + 1010 + 1020) / 3.0},
    {"justOverTwoHundredIsOut", {100, 300.5, 300.5, 700, 701, 1200, 1500, 1800, 2100, 2400}, std::nullopt},
    {"sortedByRttWhateverTheArrivalOrder",
     {360, 350, 60, 340, 50, 330, 40, 320, 310, 300},
     55,
     (1020 + 1040 + 1060) / 3.0},
    {"theClusterTakesEverySampleInTheSpan",
     {40, 45, 50, 55, 230, 240, 250, 600, 700, 800},
     (45 + 50 + 55 + 230 + 240) / 5.0,
     (1000 + 1010 + 1020 + 1030 + 1040 + 1050) / 6.0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClusterRule : public ::testing::TestWithParam<Case> {};

TEST_P(ClusterRule, OffsetIsTheClusterMeanAndRttTheMeanWithoutTheBase) {
    const Case& c = GetParam();
    std::vector<double> offsets;
    for (std::size_t k = 0; k < c.rtts.size(); ++k) offsets.push_back(offsetOf(static_cast<int>(k)));
    const CalibrationRun r = calibrate(c.rtts, offsets);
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

INSTANTIATE_TEST_SUITE_P(Examples, ClusterRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

TEST(ClockCalibrator, SamplesAreKeyedAToJWithRttFromTheProbeAndOffsetFromTheServerClock) {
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
    for (const auto& bad : {nlohmann::json{{"t1", "123"}, {"uid", "u7"}}, nlohmann::json{{"t1", 1}},
                            nlohmann::json{{"t1", 1}, {"uid", 7}}, nlohmann::json::array(), nlohmann::json()})
        EXPECT_FALSE(net::ping::readReply(bad)) << bad.dump();
}
