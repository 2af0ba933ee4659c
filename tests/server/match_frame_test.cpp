/*
 * Pins down the text form of a state frame, character by character, and reads it back. Blocks go
 * through writeFrame, and the result is compared with a literal string or parsed again by the
 * fixture's reader. The text is a timestamp and the fighters' fixed-width blocks in one pair of
 * brackets, with no separators, so a field of the wrong width would shift everything after it. The
 * fault cases therefore also check whether the reader still accepts the damaged text.
 */
#include <gtest/gtest.h>

#include "server/match_frame.h"
#include "support/match_fixture.h"

namespace {

using server::FrameBlock;
using server::FrameFault;
using server::writeFrame;

std::vector<FrameBlock> twoPlayers() {
    const FrameBlock a{.letter = 'A', .x = 123.45, .y = 1933, .code = 'R', .health = 100, .kills = 3};
    const FrameBlock b{.letter = 'B',
                       .x = 5.5,
                       .y = 1.004,
                       .code = 'N',
                       .health = 85,
                       .deaths = 12,
                       .mark = '0',
                       .shots = {{7, 100, 1913, 180}},
                       .hits = {{6, 80.5, 1913, 180, 0}}};
    return {b, a};  // out of order on purpose
}

TEST(MatchFrame, BlocksInLetterOrderWithFixedWidthsMarksAndEvents) {
    // Coordinates are written in hundredths with six digits: 123.45 becomes 012345 and 1.004
    // becomes 000100. After the code come three digits of health and two each of deaths and kills,
    // so R1000003 is health 100, deaths 0, kills 3. Block B goes on with its mark, the shot as K
    // and the hit as P, whose last digit is the victim.
    EXPECT_EQ(writeFrame(1700000000123, twoPlayers()),
              "[1700000000123"
              "A012345193300R1000003"
              "B000550000100N0851200"
              "0"
              "K07010000191300180"
              "P060080501913001800"
              "]");

    FrameBlock q;
    q.letter = 'A';
    q.mark = 'Q';
    q.health = 0;
    EXPECT_EQ(writeFrame(5, {q}), "[5A000000000000-0000000Q]");
}

TEST(MatchFrame, ValuesOutsideTheirWidthsAreHeldAtTheEnds) {
    FrameBlock b;
    b.letter = 'C';
    b.x = -3;
    b.y = 12345.678;
    b.health = 100;
    b.deaths = 150;
    b.kills = 7;
    // The negative time and x become zeros, y would need seven digits and stops at 999999, and 150
    // deaths stop at 99, while 7 kills are merely padded.
    EXPECT_EQ(writeFrame(-20, {b}), "[0C000000999999-1009907]");
}

TEST(MatchFrame, AWrittenFrameReadsBackWithItsValues) {
    const auto f = matchtest::readFrame(writeFrame(987654, twoPlayers()));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ts, 987654);
    ASSERT_EQ(f->blocks.size(), 2u);
    const auto& b = f->blocks[1];
    EXPECT_EQ(b.letter, 'B');
    EXPECT_DOUBLE_EQ(b.x, 5.5);
    EXPECT_DOUBLE_EQ(b.y, 1.0);
    EXPECT_EQ(b.mark, '0');
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[0].kind, 'K');
    EXPECT_EQ(b.events[0].number, 7);
    EXPECT_EQ(b.events[0].angle, 180);
    EXPECT_EQ(b.events[1].kind, 'P');
    EXPECT_DOUBLE_EQ(b.events[1].x, 80.5);
    EXPECT_EQ(b.events[1].victim, 0);
}

TEST(MatchFrame, EachFaultBreaksTheFrameItsOwnWay) {
    struct Case {
        FrameFault fault;
        std::vector<char> letters;
        std::string expected;
        bool wellFormed;  // a stray block is well formed; only the letter map can tell it apart
    };
    const std::string blockA = "A000100000200-1000000", blockC = "C000300000400R1000000";
    const std::string stray = "B000000000000-1000000";
    // With A and C in play the stray block takes the free letter B and its place in the order; the
    // short block is the last one cut to ten characters.
    const Case cases[] = {
        {FrameFault::UnknownLetter, {'A', 'C'}, "[9" + blockA + stray + blockC + "]", true},
        {FrameFault::ShortBlock, {'A', 'C'}, "[9" + blockA + blockC.substr(0, 10) + "]", false},
        {FrameFault::NoA, {'A', 'C'}, "[9" + blockC + "]", false},
    };
    for (const Case& c : cases) {
        std::vector<FrameBlock> blocks;
        for (char l : c.letters) {
            FrameBlock b;
            b.letter = l;
            b.x = l == 'A' ? 1 : 3;
            b.y = l == 'A' ? 2 : 4;
            b.code = l == 'A' ? '-' : 'R';
            blocks.push_back(b);
        }
        const std::string text = writeFrame(9, blocks, c.fault);
        EXPECT_EQ(text, c.expected) << server::frameFaultName(c.fault);
        EXPECT_EQ(matchtest::readFrame(text).has_value(), c.wellFormed) << text;
    }

    std::vector<FrameBlock> full;  // all ten letters taken: the unknown letter is a movement code
    for (char l = 'A'; l <= 'J'; ++l) {
        FrameBlock b;
        b.letter = l;
        full.push_back(b);
    }
    const std::string text = writeFrame(9, full, FrameFault::UnknownLetter);
    // The last 22 characters are J's 21-character block and the closing bracket; the X stands
    // where the movement code belongs.
    EXPECT_EQ(text.substr(text.size() - 22), "J000000000000X1000000]");

    server::FrameFault f;
    for (const char* name : {"", "unknownLetter", "shortBlock", "noA"}) {
        ASSERT_TRUE(server::frameFaultFromName(name, f)) << name;
        EXPECT_STREQ(server::frameFaultName(f), name);
    }
    EXPECT_FALSE(server::frameFaultFromName("garbled", f));
}

}  // namespace
