#pragma once
// Ten-answer clock calibrations and what the cluster rule makes of them, for every caller of the
// calibrator (the lobby before a match, the match after a reconnection). Answer k (from 0, in
// arrival order) has the round trip rtts[k] and the offset calibrationOffset(k), so the offset a
// cluster gives names its members.

#include <optional>
#include <ostream>
#include <vector>

namespace testsupport {

inline double calibrationOffset(int k) { return 1000 + 10 * k; }

struct CalibrationCase {
    const char* name;
    std::vector<double> rtts;
    std::optional<double> rtt;  // nothing: the calibration fails
    double offset = 0;
};

inline void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<CalibrationCase>& calibrationCases() {
    static const std::vector<CalibrationCase> cases = {
        {"baseOneWithTwoNeighbours", {40, 50, 60, 300, 310, 320, 330, 340, 350, 360}, 55, (1000 + 1010 + 1020) / 3.0},
        {"threeCloseThenFar", {50, 60, 65, 400, 410, 415, 420, 900, 950, 990}, 62.5, (1000 + 1010 + 1020) / 3.0},
        // No base up to the sixth has two later samples within 200 ms (the seventh, 820, would).
        {"noClusterByTheSixthBase", {40, 50, 300, 310, 560, 570, 820, 830, 990, 999}, std::nullopt},
        {"allMoreThanTwoHundredApart", {10, 260, 510, 760, 1010, 1260, 1510, 1760, 2010, 2260}, std::nullopt},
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
    return cases;
}

}  // namespace testsupport
