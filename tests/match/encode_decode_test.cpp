#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "match/encode_decode.h"
#include "support/log_capture.h"

using namespace match;
using nlohmann::json;

namespace {

// letter, x and y (6 digits), code, health (3), deaths (2), kills (2), then mark and events as given.
std::string block(char letter, std::string tail = "", char code = 'R', std::string x = "012345",
                  std::string y = "000150") {
    // Always 21 characters before the tail when x and y have six digits each. A mark or the first
    // event then sits at index 21.
    return std::string(1, letter) + x + y + code + "085" + "03" + "12" + tail;
}
// K, then 2, 6, 6 and 3 digits, 18 characters in all.
std::string shot(std::string number, std::string x, std::string y, std::string dir) {
    return "K" + number + x + y + dir;
}
// Same layout as a shot, but starting with P and with one more character for the victim. victim is
// a string so that a case can pass something other than a digit.
std::string hit(std::string number, std::string victim) { return "P" + number + "000100" + "000200" + "000" + victim; }
std::string frameText(std::string body, std::string ts = "1700000000123") { return "[" + ts + body + "]"; }

// Block letters and player digits are looked up separately: a block starting with D belongs to u4,
// and a killer or victim digit 3 names u4 too.
const std::map<std::string, std::string> kLetters{{"A", "u1"}, {"B", "u2"}, {"C", "u3"}, {"D", "u4"}};
const std::map<int, std::string> kDigits{{0, "u1"}, {1, "u2"}, {2, "u3"}, {3, "u4"}};

DecodedFrame decodeText(const std::string& text) { return EncodeDecode::decodeFrame(text, kLetters, kDigits); }

}  // namespace

TEST(EncodeDecodeTest, TwoBlocksWithoutEvents) {
    DecodedFrame f = decodeText(frameText(block('A') + block('B', "", 'L', "000100", "999999")));
    EXPECT_EQ(f.ts, "1700000000123");
    ASSERT_EQ(f.dataM.size(), 2u);
    // Coordinates become decimal text, while health, deaths and kills keep their leading zeros:
    // "085" stays "085". The unset optionals show that there is no jump and no mark.
    EXPECT_EQ(f.dataM.at("u1"),
              (PlayerFrameData{"123.45", "1.5", "R", std::nullopt, "085", "03", "12", std::nullopt, std::nullopt}));
    EXPECT_EQ(f.dataM.at("u2").x, "1");
    EXPECT_EQ(f.dataM.at("u2").y, "9999.99");
    EXPECT_EQ(f.dataM.at("u2").f, "L");
    EXPECT_TRUE(f.shootData.empty());
    EXPECT_TRUE(f.bulletData.empty());
}

// R, L and - are passed on as the movement with no jump. M, N and O are jumps: the movement
// becomes "-" and JS tells the kind.
TEST(EncodeDecodeTest, MovementAndJumpCodes) {
    struct Case {
        char code;
        const char* f;
        std::optional<std::string> js;
    };
    const Case cases[] = {{'R', "R", std::nullopt}, {'L', "L", std::nullopt}, {'-', "-", std::nullopt},
                          {'M', "-", "JU"},         {'N', "-", "JR"},         {'O', "-", "JL"}};
    for (const auto& c : cases) {
        DecodedFrame f = decodeText(frameText(block('A', "", c.code)));
        ASSERT_EQ(f.dataM.count("u1"), 1u) << c.code;
        EXPECT_EQ(f.dataM.at("u1").f, c.f) << c.code;
        EXPECT_EQ(f.dataM.at("u1").JS, c.js) << c.code;
    }
}

// Six digits count hundredths, and the text has neither leading nor trailing zeros: 000150 gives
// 1.5, 000100 gives 1 and 000005 gives 0.05. A direction only loses its leading zeros, so 090
// gives 90, and 000 still gives 0 and not an empty text.
TEST(EncodeDecodeTest, CoordinateAndDirectionTexts) {
    struct Case {
        const char* digits;
        const char* text;
    };
    const Case coords[] = {{"012345", "123.45"}, {"000100", "1"},    {"000150", "1.5"},
                           {"000000", "0"},      {"000005", "0.05"}, {"100000", "1000"}};
    for (const auto& c : coords) {
        // The same digits go into the player's x and both shot coordinates, which shows that they
        // follow one rule.
        DecodedFrame f = decodeText(frameText(block('A', shot("01", c.digits, c.digits, "000"), 'R', c.digits)));
        EXPECT_EQ(f.dataM.at("u1").x, c.text) << c.digits;
        EXPECT_EQ(f.shootData.at("u101").posX, c.text) << c.digits;
        EXPECT_EQ(f.shootData.at("u101").posY, c.text) << c.digits;
    }
    const Case dirs[] = {{"000", "0"}, {"180", "180"}, {"090", "90"}, {"005", "5"}};
    for (const auto& c : dirs) {
        DecodedFrame f = decodeText(frameText(block('A', shot("07", "000100", "000100", c.digits))));
        EXPECT_EQ(f.shootData.at("u107").a, c.text) << c.digits;
    }
}

// The character at index 21 decides. Q sets respawn, a digit is looked up as the killer, and K is
// already the first event and not a mark. With "2" the killer is u3; with "7", which the table
// lacks, killer stays unset.
TEST(EncodeDecodeTest, KillerAndRespawnMarks) {
    struct Case {
        const char* what;
        std::string tail;
        std::optional<std::string> killer;
        std::optional<bool> respawn;
        std::size_t shots;
    };
    const Case cases[] = {
        {"21 characters: no mark", "", std::nullopt, std::nullopt, 0},
        {"Q: just respawned", "Q", std::nullopt, true, 0},
        {"a digit: the killer", "2", "u3", std::nullopt, 0},
        {"a digit no player has", "7", std::nullopt, std::nullopt, 0},
        {"K at 22: no mark, one shot", shot("03", "000100", "000200", "180"), std::nullopt, std::nullopt, 1},
        {"a mark and then a shot", "1" + shot("03", "000100", "000200", "180"), "u2", std::nullopt, 1},
        {"another character is no mark", "Z", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        DecodedFrame f = decodeText(frameText(block('A') + block('B', c.tail)));
        ASSERT_EQ(f.dataM.count("u2"), 1u) << c.what;
        EXPECT_EQ(f.dataM.at("u2").killer, c.killer) << c.what;
        EXPECT_EQ(f.dataM.at("u2").respawn, c.respawn) << c.what;
        EXPECT_EQ(f.shootData.size(), c.shots) << c.what;
        // The mark is on B's block only, so A's player must not pick it up.
        EXPECT_EQ(f.dataM.at("u1").killer, std::nullopt) << c.what;
    }
}

TEST(EncodeDecodeTest, ShotsAndHitsBelongToTheirBlock) {
    // Letters skip one (A, B, D); each block's events go to its own player.
    std::string text = frameText(block('A', shot("01", "000100", "000200", "000") + hit("00", "3")) + block('B') +
                                 block('D', "0" + hit("05", "1") + shot("02", "123456", "000001", "180")));
    DecodedFrame f = decodeText(text);
    EXPECT_EQ(f.dataM.size(), 3u);
    EXPECT_EQ(f.dataM.at("u4").killer, "u1");

    ASSERT_EQ(f.shootData.size(), 2u);
    // A shot also carries the time stamp of its frame.
    EXPECT_EQ(f.shootData.at("u101"), (ShotData{"u101", "u1", "0", "1700000000123", "1", "2"}));
    EXPECT_EQ(f.shootData.at("u402"), (ShotData{"u402", "u4", "180", "1700000000123", "1234.56", "0.01"}));
    ASSERT_EQ(f.bulletData.size(), 2u);
    EXPECT_EQ(f.bulletData.at("u100"), (HitData{"u4", 1, "u1"}));
    EXPECT_EQ(f.bulletData.at("u405"), (HitData{"u2", 1, "u4"}));
}

// Two shots numbered 04 in one block share the key u104. The second replaces the first, so x is 9
// and the direction 180.
TEST(EncodeDecodeTest, LaterEntryUnderTheSameKeyWins) {
    DecodedFrame f = decodeText(
        frameText(block('A', shot("04", "000100", "000100", "000") + shot("04", "000900", "000100", "180"))));
    ASSERT_EQ(f.shootData.size(), 1u);
    EXPECT_EQ(f.shootData.at("u104").posX, "9");
    EXPECT_EQ(f.shootData.at("u104").a, "180");
}

// Damage is contained at the smallest part possible. A bad event loses only itself, and a bad
// field loses that player but not the other blocks. Without a readable time stamp or a block A
// nothing is returned.
TEST(EncodeDecodeTest, MalformedFramesKeepWhatCanBeRead) {
    const std::string goodB = block('B');
    struct Case {
        const char* what;
        std::string text;
        bool hasTs;
        std::vector<std::string> players;  // ids in dataM
        std::size_t shots, hits;
    };
    // Some results are less obvious. An unknown movement code drops the player but keeps the
    // shots. A hit cut off just before its victim has 18 characters and still counts, while one of
    // 8 does not. With the closing character missing, the last digit of the block is taken in its
    // place, which leaves 20 characters, one too few for a player.
    const Case cases[] = {
        {"a letter the map does not know",
         frameText(block('A') + block('E', shot("01", "000100", "000100", "000"))),
         true,
         {"u1"},
         0,
         0},
        {"a block shorter than 21", frameText(block('A') + "B0001", "99"), true, {"u1"}, 0, 0},
        {"non-digits in x", frameText(block('A', "", 'R', "01x345") + goodB), true, {"u2"}, 0, 0},
        {"non-digits in health", frameText("A012345000150R0a50312" + goodB), true, {"u2"}, 0, 0},
        {"an unknown movement code keeps that block's shots",
         frameText(block('A', "Q" + shot("01", "000100", "000100", "000"), 'X') + goodB),
         true,
         {"u2"},
         1,
         0},
        {"a truncated shot, the next event kept",
         frameText(block('A', "K01000" + hit("02", "1") + shot("03", "000100", "00x100", "000"))),
         true,
         {"u1"},
         0,
         1},
        {"a truncated hit", frameText(block('A', "P0100010")), true, {"u1"}, 0, 0},
        {"a hit that ends before its victim", frameText(block('A', "P01000100000200000")), true, {"u1"}, 0, 1},
        {"no letter A", frameText(block('B') + block('C')), false, {}, 0, 0},
        {"a time stamp that is not digits", frameText(block('A'), "17x0"), false, {}, 0, 0},
        {"an empty time stamp", frameText(block('A'), ""), false, {}, 0, 0},
        {"a time stamp far too long", frameText(block('A'), std::string(40, '9')), false, {}, 0, 0},
        {"blocks out of letter order", frameText(block('A') + block('C') + block('B')), true, {"u1", "u2", "u3"}, 0, 0},
        {"a letter twice: the second is trailing text",
         frameText(block('A') + block('B') + block('B', "Q")),
         true,
         {"u1", "u2"},
         0,
         0},
        {"the empty text", "", false, {}, 0, 0},
        {"one character", "[", false, {}, 0, 0},
        {"framing only", "[]", false, {}, 0, 0},
        {"the closing character missing", "[1700" + block('A'), true, {}, 0, 0},
    };
    for (const auto& c : cases) {
        DecodedFrame f = decodeText(c.text);
        EXPECT_EQ(f.ts.has_value(), c.hasTs) << c.what;
        std::vector<std::string> players;
        for (const auto& [id, d] : f.dataM) players.push_back(id);
        // Compares order as well as content: blocks sent as A, C, B must still list u1, u2, u3.
        EXPECT_EQ(players, c.players) << c.what;
        EXPECT_EQ(f.shootData.size(), c.shots) << c.what;
        EXPECT_EQ(f.bulletData.size(), c.hits) << c.what;
    }
    // A hit whose victim is not a digit keeps the hit without a victim.
    DecodedFrame f = decodeText(frameText(block('A', hit("09", "x"))));
    ASSERT_EQ(f.bulletData.count("u109"), 1u);
    EXPECT_EQ(f.bulletData.at("u109").vid, std::nullopt);
}

// The same fault in frame after frame (each with its own stamp) is one warning and its count.
TEST(EncodeDecodeTest, AFaultInEveryFrameIsOneWarningAndItsCount) {
    testsupport::LogCapture log;
    for (int i = 0; i < 50; ++i) decodeText(frameText(block('A') + "B0001", std::to_string(1700000000000 + 50 * i)));
    engine::log::flush();
    EXPECT_EQ(log.with({"dropped 1 unreadable item(s)"}).size(), 2u) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.with({"dropped 1 unreadable item(s)", "(repeated 49 times)"}).size(), 1u);
}

// The same text is decoded before and after the store learns its players, so the codec must look
// at the store's current tables at each call and not at a copy from its construction.
TEST(EncodeDecodeTest, DecodeReadsTheMapsOfTheStore) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    std::string tmpl = (std::filesystem::temp_directory_path() / "kr-codec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    {
        engine::storage::Preference pref{tmpl};
        frame::SetGetState state{rt.timers(), pref};
        frame::SetGetClass store{state};
        EncodeDecode codec{store};
        const std::string text = frameText(block('A', "1") + block('B'));

        auto before = codec.decode(text);
        // The result is a list with one frame even when no player could be matched.
        ASSERT_EQ(before.size(), 1u);
        EXPECT_TRUE(before[0].dataM.empty()) << "no player is known yet";

        // The letter picks the block and the number is the digit used in marks. A's mark "1"
        // therefore names p8, who has number 1, and not p7, who has number 4.
        store.setIndexs(std::string("p7"), std::string("A"), 4);
        store.setIndexs(std::string("p8"), std::string("B"), 1);
        auto after = codec.decode(text);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].dataM.size(), 2u);
        EXPECT_EQ(after[0].dataM.at("p7").killer, "p8");
    }
    std::filesystem::remove_all(tmpl);
}

// The angle a comes before dir when both are given, so 90.5 with L gives s90.5e. A null angle
// counts as absent and dir is used, but 0 is a real angle and gives s0e. A record with neither, or
// one that is not an object, gives no text.
TEST(EncodeDecodeTest, EncodeTheShotIntent) {
    struct Case {
        json record;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{{"a", 0}}, "s0e"},
        {{{"a", 180}}, "s180e"},
        {{{"dir", "R"}}, "sRe"},
        {{{"a", 90.5}, {"dir", "L"}}, "s90.5e"},
        {{{"a", nullptr}, {"dir", "L"}}, "sLe"},
        {json::object(), std::nullopt},
        {json::array({0}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeDecode::encode(c.record), c.text) << c.record.dump();
}
