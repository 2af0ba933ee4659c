#include <gtest/gtest.h>

#include "server/json_util.h"
#include "server/match.h"
#include "server/options.h"
#include "server/switches.h"

namespace {

using server::json;

// A value may follow as the next argument or after an equals sign, and --use-dict takes none. The
// JSON given to --first-txt must come through as the same text, not parsed and rewritten.
TEST(Options, FlagsTakeValuesInBothForms) {
    server::Options o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(server::parseOptions({"--port", "0", "--heartbeat=3", "--timeout", "7", "--use-dict", "--data-dir",
                                      "/tmp/x", "--char-price", "250", "--first-txt", R"({"test":true})"},
                                     o, error, help))
        << error;
    EXPECT_FALSE(help);
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.heartbeat, 3);
    EXPECT_EQ(o.timeout, 7);
    EXPECT_TRUE(o.useDict);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    EXPECT_EQ(o.prices.charPrice, 250);
    EXPECT_EQ(o.firstTxt, R"({"test":true})");
    EXPECT_EQ(o.host, "127.0.0.1");  // loopback unless told otherwise
}

// Repeated --delay and --drop flags must add up instead of the last one winning, so both drop
// routes and both delays are expected in the result.
TEST(Options, SwitchFlagsBuildTheStartingSwitches) {
    server::Options o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(server::parseOptions(
        {"--refuse-upgrade", "--handshake-code", "501", "--delay", "a.b=250", "--delay", "*=5", "--drop", "x.y",
         "--drop", "x.z", "--file-status", "first.txt=503", "--pause-pushes", "3"},
        o, error, help))
        << error;
    server::Switches s;
    ASSERT_TRUE(s.apply(o.switches, error)) << error;
    EXPECT_TRUE(s.refuseUpgrade);
    EXPECT_EQ(s.handshakeCode, 501);
    EXPECT_EQ(s.delayFor("a.b"), 250);
    // No delay is set for "q", so the "*" entry answers with 5. The exact entry for "a.b" wins
    // over it above.
    EXPECT_EQ(s.delayFor("q"), 5);
    EXPECT_EQ(s.drop, (std::set<std::string>{"x.y", "x.z"}));
    EXPECT_EQ(s.fileStatus.at("first.txt"), 503);
    // The flag is in seconds and the switch in milliseconds: 3 becomes 3000.
    EXPECT_EQ(s.pausePushesMs, 3000);
}

TEST(Options, MatchFlagsAndMatchSwitches) {
    server::Options o;
    EXPECT_EQ(o.match.lengthSeconds, 300);
    EXPECT_EQ(server::matchSettings(o).countdownSeconds, 12) << "outlasts the client's clock calibration";
    EXPECT_EQ(o.match.assetsDir, KR_ASSET_DIR);
    std::string error;
    bool help = false;
    ASSERT_TRUE(server::parseOptions({"--match-seconds",
                                      "60",
                                      "--match-countdown",
                                      "4",
                                      "--kill-xp",
                                      "7",
                                      "--boost-xp",
                                      "9",
                                      "--seed",
                                      "12",
                                      "--assets-dir",
                                      "/a",
                                      "--late-frames",
                                      "300",
                                      "--malformed-frame",
                                      "noA",
                                      "--eog-with-data",
                                      "--repeat-kill-mark",
                                      "--drop-in-match",
                                      "2000"},
                                     o, error, help))
        << error;
    const server::MatchSettings m = server::matchSettings(o);
    EXPECT_EQ(m.lengthSeconds, 60);
    EXPECT_EQ(m.countdownSeconds, 4);
    EXPECT_EQ(m.killXp, 7);
    EXPECT_EQ(m.boostXp, 9);
    EXPECT_EQ(m.matchXp, 100);
    EXPECT_EQ(o.match.seed, 12);
    EXPECT_EQ(o.match.assetsDir, "/a");
    server::Switches s;
    ASSERT_TRUE(s.apply(o.switches, error)) << error;
    EXPECT_EQ(s.lateFramesMs, 300);
    EXPECT_EQ(s.malformedFrame, "noA");
    EXPECT_TRUE(s.eogWithData);
    EXPECT_TRUE(s.repeatKillMark);
    EXPECT_EQ(s.dropInMatchMs, 2000);
    server::Switches again;  // the switches' own JSON form applies back to the same
    ASSERT_TRUE(again.apply(s.toJson(), error)) << error;
    EXPECT_EQ(again.toJson(), s.toJson());

    for (const auto& args : std::vector<std::vector<std::string>>{{"--match-seconds", "0"},
                                                                  {"--match-countdown", "-1"},
                                                                  {"--seed", "-3"},
                                                                  {"--late-frames", "-1"},
                                                                  {"--malformed-frame", "garbled"}}) {
        server::Options bad;
        server::Switches t;
        const bool parsed = server::parseOptions(args, bad, error, help);
        EXPECT_FALSE(parsed && t.apply(bad.switches, error)) << args[0];
    }
}

TEST(Options, BadCommandLinesAreRefused) {
    // The cases cover an unknown flag, missing and malformed values, numbers out of range such as
    // port 70000 (above 65535), a value for a flag that takes none, and --https-port without the
    // rest of what it needs.
    const std::vector<std::vector<std::string>> bad = {{"--nope"},
                                                       {"--port"},
                                                       {"--port", "70000"},
                                                       {"--port", "12ab"},
                                                       {"--heartbeat", "-1"},
                                                       {"--use-dict=yes"},
                                                       {"--https-port", "0"},
                                                       {"--https-port", "0", "--tls-cert", "c.pem"},
                                                       {"--delay", "a.b"},
                                                       {"--delay", "=5"},
                                                       {"--delay", "a=-1"},
                                                       {"--file-status", "first.txt=42"},
                                                       {"--pause-pushes", "601"},
                                                       {"--drop", ""}};
    for (const auto& args : bad) {
        server::Options o;
        std::string error;
        bool help = false;
        EXPECT_FALSE(server::parseOptions(args, o, error, help)) << args[0];
        // A refusal must also say why; an empty error would leave the user with nothing to act on.
        EXPECT_FALSE(error.empty());
    }
    server::Options o;
    std::string error;
    bool help = false;
    // The unknown flag after --help must not turn this into a failure: the call succeeds and sets
    // help, so a caller has to look at help as well as at the result.
    EXPECT_TRUE(server::parseOptions({"--port", "5", "--help", "--nope"}, o, error, help));
    EXPECT_TRUE(help);
    EXPECT_NE(server::helpText().find("--heartbeat"), std::string::npos);
}

// A patch is all or nothing. Fields it names are set and the rest keep their values, but one bad
// field must leave the whole object as it was.
TEST(Switches, PatchMergesOrChangesNothing) {
    server::Switches s;
    std::string error;
    ASSERT_TRUE(s.apply(json::parse(R"({"handshakeCode":501,"delay":{"*":100,"a.b":5},"drop":["x"]})"), error))
        << error;
    EXPECT_EQ(s.handshakeCode, 501);
    EXPECT_EQ(s.delayFor("a.b"), 5);
    EXPECT_EQ(s.delayFor("other"), 100);
    EXPECT_TRUE(s.matches(s.drop, "x"));
    EXPECT_FALSE(s.matches(s.drop, "y"));

    // The first patch puts a valid code before a bad field: the code must still be 200 afterwards,
    // so nothing may be stored before the whole patch is checked. The last value would become an
    // acceptable 200 if it were cut to 32 bits before its range check.
    const char* bad[] = {R"({"handshakeCode":501,"stopHeartbeats":"yes"})",
                         R"({"delay":{"a":-1}})",
                         R"({"unknown":1})",
                         R"([1])",
                         R"({"fileStatus":{"first.txt":1000}})",
                         R"({"fileStatus":{"first.txt":4294967496}})"};  // 2^32 + 200
    for (const char* b : bad) {
        server::Switches t;
        EXPECT_FALSE(t.apply(json::parse(b), error)) << b;
        EXPECT_EQ(t.handshakeCode, 200) << b;
        EXPECT_FALSE(t.stopHeartbeats) << b;
    }
}

// Text that is too long, too deep or malformed comes back as a discarded value, not as an
// exception, so callers test is_discarded().
TEST(JsonUtil, CapsAndSecretsInTheLog) {
    EXPECT_TRUE(server::parseCapped(R"({"a":[1,2]})").is_object());
    EXPECT_TRUE(server::parseCapped("{nope").is_discarded());
    // Well-formed JSON, but 40 arrays deep, so it is the default depth limit that refuses it.
    EXPECT_TRUE(server::parseCapped(std::string(40, '[') + std::string(40, ']')).is_discarded());
    EXPECT_TRUE(server::parseCapped(R"({"a":"[[[[[[[[[["})", 1000, 3).is_object());  // brackets in text do not count
    // Valid JSON of 101 characters against a cap of 50: padding counts towards the length.
    EXPECT_TRUE(server::parseCapped(std::string(100, ' ') + "1", 50).is_discarded());

    // The same value sits in a top-level field, in a nested object and under a third name, so
    // hiding it in only one of these places would fail. The uid must stay readable, or the log
    // line would be of no use.
    const std::string secret = "0123456789abcdef0123456789abcdef";
    const std::string line =
        server::summarize(json{{"uid", "u1"}, {"secid", secret}, {"options", {{"key", secret}}}, {"fbToken", secret}});
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_NE(line.find("u1"), std::string::npos);
    // A field of 1000 characters must be cut so that the whole summary stays within 170.
    EXPECT_LE(server::summarize(json{{"t", std::string(1000, 'x')}}).size(), 170u);
}

TEST(JsonUtil, IntFieldTakesWhatNamesACountAndFallsBackOtherwise) {
    // Fractions are cut towards zero, so -2.9 gives -2, and a string of digits counts as a number.
    // Values beyond a 64-bit integer, such as 1e19, must give the fallback, because converting
    // them would be undefined. True is not taken as 1.
    const std::pair<json, long long> cases[] = {
        {7, 7},      {2.9, 2},     {-2.9, -2}, {"12", 12}, {"x", -1},     {"99999999999999999999", -1},
        {1e300, -1}, {-1e300, -1}, {1e19, -1}, {true, -1}, {nullptr, -1}, {json::array(), -1},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(server::intField(json{{"n", value}}, "n", -1), expected) << value;
    // A value that is not an object has no fields, so it gives the fallback instead of throwing.
    EXPECT_EQ(server::intField(json::array(), "n", -1), -1);
}

}  // namespace
