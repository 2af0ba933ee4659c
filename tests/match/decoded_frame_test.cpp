// A decoded frame kept from one state frame to the next, as the in-match receiver keeps it, and
// the tables' map-like reading.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "match/encode_decode.h"

using namespace match;

namespace {

// letter, x and y, code, health, deaths, kills, then mark and events as given.
std::string block(char letter, const std::string& tail = "", char code = 'R', const std::string& x = "012345") {
    // The fixed part is 21 characters: letter, 6 for x, 6 for y, code, 3 for health, 2 for deaths
    // and 2 for kills. The tail therefore starts at index 21, where a mark is looked for.
    return std::string(1, letter) + x + "000150" + code + "085" + "03" + "12" + tail;
}
// A shot is 18 characters: K, a two-digit number, two six-digit coordinates and a three-digit
// direction.
std::string shot(const std::string& number, const std::string& dir = "000") {
    return "K" + number + "000100" + "000200" + dir;
}
// A hit is 19 characters, the last being the victim's digit.
std::string hit(const std::string& number, char victim) { return "P" + number + "000100000200000" + victim; }
std::string frameText(const std::string& body, const std::string& ts = "1700000000123") {
    return "[" + ts + body + "]";
}

// Letters name the owner of a block, while digits name killers and victims. Digits count from 0,
// so '1' is u2.
const std::map<std::string, std::string> kLetters{{"A", "u1"}, {"B", "u2"}, {"C", "u3"}};
const std::map<int, std::string> kDigits{{0, "u1"}, {1, "u2"}, {2, "u3"}};

TEST(DecodedFrame, AReusedFrameKeepsNothingOfTheFrameBefore) {
    // Fills as much as possible, so that leftovers would show: A has a killer mark, a jump code, a
    // shot and a hit, B a respawn mark and a jump code, C a shot.
    const std::string full = frameText(block('A', "2" + shot("01") + hit("02", '1'), 'M') + block('B', "Q", 'N') +
                                       block('C', shot("07", "180")));
    const struct {
        const char* what;
        std::string text;
    } next[] = {
        {"fewer players, no marks or events", frameText(block('B', "", 'L', "000100"))},
        {"another time stamp", frameText(block('A'), "99")},
        {"no time stamp", frameText(block('B') + block('C'))},
        {"nothing", ""},
        {"the same frame again", full},
    };
    // A new object for each case, so that what it holds before the second decode comes from the
    // full frame alone.
    for (const auto& n : next) {
        DecodedFrame kept;
        EncodeDecode::decodeFrame(full, kLetters, kDigits, kept);
        ASSERT_EQ(kept.dataM.size(), 3u);
        EncodeDecode::decodeFrame(n.text, kLetters, kDigits, kept);
        // Decoding the same text into a new frame gives the expected result. Sizes are compared
        // before the entries, because the loops walk the fresh tables and would miss an extra
        // entry left in the kept one.
        const DecodedFrame fresh = EncodeDecode::decodeFrame(n.text, kLetters, kDigits);
        EXPECT_EQ(kept.ts, fresh.ts) << n.what;
        ASSERT_EQ(kept.dataM.size(), fresh.dataM.size()) << n.what;
        for (const auto& [id, d] : fresh.dataM) EXPECT_EQ(kept.dataM.at(id), d) << n.what << ": " << id;
        ASSERT_EQ(kept.shootData.size(), fresh.shootData.size()) << n.what;
        for (const auto& [bid, s] : fresh.shootData) EXPECT_EQ(kept.shootData.at(bid), s) << n.what;
        ASSERT_EQ(kept.bulletData.size(), fresh.bulletData.size()) << n.what;
        for (const auto& [bid, h] : fresh.bulletData) EXPECT_EQ(kept.bulletData.at(bid), h) << n.what;
    }
}

TEST(DecodedFrame, TwoLettersOfOneIdShareItsEntriesAsMapKeysWould) {
    // A damaged letter table: B and C both name u2. The later block wins, and their bullets of one
    // number are one bullet.
    const std::map<std::string, std::string> letters{{"A", "u1"}, {"B", "u2"}, {"C", "u2"}};
    // B yields u205 and u206, then C yields u205 again. Three shots leave two entries, and u205
    // has C's direction 180.
    const DecodedFrame f = EncodeDecode::decodeFrame(
        frameText(block('A') + block('B', shot("05") + shot("06")) + block('C', shot("05", "180"), 'L')), letters,
        kDigits);
    ASSERT_EQ(f.dataM.size(), 2u);
    EXPECT_EQ(f.dataM.at("u2").f, "L");
    ASSERT_EQ(f.shootData.size(), 2u);
    EXPECT_EQ(f.shootData.at("u205").a, "180");
    EXPECT_EQ(f.shootData.at("u206").pid, "u2");
}

TEST(DecodedFrame, TablesReadLikeMaps) {
    // The blocks come as A, C, B and the shots as 03, 01. Players are listed by letter all the
    // same, whereas shots keep the order of the text.
    const DecodedFrame f = EncodeDecode::decodeFrame(
        frameText(block('A', shot("03") + shot("01")) + block('C') + block('B')), kLetters, kDigits);
    std::vector<std::string> players, bullets;
    for (const auto& [id, d] : f.dataM) players.push_back(id);
    for (const auto& [bid, s] : f.shootData) bullets.push_back(bid + "=" + s.BID);
    EXPECT_EQ(players, (std::vector<std::string>{"u1", "u2", "u3"})) << "players in letter order";
    EXPECT_EQ(bullets, (std::vector<std::string>{"u103=u103", "u101=u101"})) << "shots in the frame's order";
    EXPECT_EQ(f.shootData.count("u102"), 0u);
    // As with std::map, at() throws for a missing key, where count() gives 0.
    EXPECT_THROW(f.shootData.at("u102"), std::out_of_range);
    EXPECT_TRUE(f.bulletData.empty());
    EXPECT_EQ(f.bulletData.begin(), f.bulletData.end());
}

}  // namespace
