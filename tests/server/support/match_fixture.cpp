/*
 * Reads state frames strictly, builds the test arena and turns recorded pushes into frames.
 * readFrame strips the brackets and moves a Cursor from left to right; the first fault ends the
 * read and leaves its reason in why. Recorder::frames passes each push with a string msg through
 * that reader, so a malformed frame fails the test that collects it. The map is built as JSON, and
 * fixtureArena sends it through the server's own loader.
 */
#include "support/match_fixture.h"

#include <gtest/gtest.h>

namespace matchtest {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A reading position in text that it refers to but does not own, so the text must outlive it.
// Positions in messages count from after the opening bracket. why may be null.
struct Cursor {
    const std::string& s;
    std::size_t at;
    std::string* why;

    bool fail(const std::string& what) {
        if (why) *why = what + " at " + std::to_string(at);
        return false;
    }
    // Reads exactly width digits, leading zeros included: "075" with width 3 gives 75. The
    // position moves only on success, so a failure is reported at the number's start; out may then
    // hold a partial value.
    bool number(std::size_t width, long long& out) {
        if (at + width > s.size()) return fail("text ends inside a number");
        out = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (!isDigit(s[at + i])) return fail("not a digit");
            out = out * 10 + (s[at + i] - '0');
        }
        at += width;
        return true;
    }
    // Coordinates are six digits without a point: "012345" is 123.45.
    bool hundredths(double& out) {
        long long v = 0;
        if (!number(6, v)) return false;
        out = v / 100.0;
        return true;
    }
};

}  // namespace

// Gives null when the letter has no block. The pointer is into blocks, so it is good only while
// the frame lives and blocks is not changed.
const Block* Frame::block(char letter) const {
    for (const Block& b : blocks)
        if (b.letter == letter) return &b;
    return nullptr;
}

std::optional<Frame> readFrame(const std::string& text, std::string* why) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        if (why) *why = "not framed by [ and ]";
        return std::nullopt;
    }
    const std::string body = text.substr(1, text.size() - 2);
    Cursor c{body, 0, why};
    Frame f;
    // The time stamp has no fixed width, so its digits are counted first and then read as one
    // number. The limit of 15 digits keeps it well inside a long long.
    std::size_t digits = 0;
    while (digits < body.size() && isDigit(body[digits])) ++digits;
    // The comma runs fail() for its message, drops its false and returns the empty optional. The
    // later checks use the same form.
    if (digits == 0 || digits > 15) return c.fail("no time stamp"), std::nullopt;
    if (!c.number(digits, f.ts)) return std::nullopt;
    if (c.at >= body.size() || body[c.at] != 'A') return c.fail("the first block is not A"), std::nullopt;

    while (c.at < body.size()) {
        Block b;
        b.letter = body[c.at++];
        if (b.letter < 'A' || b.letter > 'J') return c.fail("not a player letter"), std::nullopt;
        // Letters must strictly rise, which refuses duplicates as well as wrong order. Gaps are
        // allowed: A then C passes.
        if (!f.blocks.empty() && b.letter <= f.blocks.back().letter)
            return c.fail("letters out of order"), std::nullopt;
        long long v = 0;
        if (!c.hundredths(b.x) || !c.hundredths(b.y)) return std::nullopt;
        if (c.at >= body.size()) return c.fail("no movement code"), std::nullopt;
        b.code = body[c.at++];
        if (std::string("RL-MNO").find(b.code) == std::string::npos)
            return c.fail("unknown movement code"), std::nullopt;
        if (!c.number(3, v)) return std::nullopt;
        b.health = int(v);
        if (b.health > 100) return c.fail("health above 100"), std::nullopt;
        if (!c.number(2, v)) return std::nullopt;
        b.deaths = int(v);
        if (!c.number(2, v)) return std::nullopt;
        b.kills = int(v);
        // The kills before this are exactly two digits, so one more digit can only be the mark.
        // Without one the mark stays 0.
        if (c.at < body.size() && (isDigit(body[c.at]) || body[c.at] == 'Q')) b.mark = body[c.at++];
        // K and P lie outside the player letters A to J, so an event cannot be mistaken for the
        // next block. Any other character ends the events and goes back to the outer loop.
        while (c.at < body.size() && (body[c.at] == 'K' || body[c.at] == 'P')) {
            Event e;
            e.kind = body[c.at++];
            if (!c.number(2, v)) return std::nullopt;
            e.number = int(v);
            if (!c.hundredths(e.x) || !c.hundredths(e.y) || !c.number(3, v)) return std::nullopt;
            e.angle = int(v);
            if (e.angle != 0 && e.angle != 180) return c.fail("an angle other than 0 and 180"), std::nullopt;
            // A hit has one more digit than a shot, the victim: 19 characters against 18, counting
            // the kind.
            if (e.kind == 'P') {
                if (!c.number(1, v)) return std::nullopt;
                e.victim = int(v);
            }
            b.events.push_back(e);
        }
        f.blocks.push_back(std::move(b));
    }
    return f;
}

json fixtureMap() {
    auto typed = [](const char* type) {
        return json::array({{{"name", "type"}, {"type", "string"}, {"value", type}}});
    };
    auto rect = [&](const char* name, const char* type, int x, int y, int w, int h) {
        return json{{"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"properties", typed(type)}};
    };
    auto point = [](const char* name, int x, int y) {
        return json{{"name", name}, {"x", x}, {"y", y}, {"point", true}};
    };
    // Y grows downwards and a rectangle's x and y are its top left corner. The slope's points are
    // relative to its own position: they become (1900, 1024), (2028, 1024) and (2028, 896), so it
    // ends exactly at the plateau's top left corner. Moving either one breaks that join.
    json collision = json::array({
        rect("wallLeft", "side", 0, 0, 64, 1280),
        rect("wallRight", "side", 2496, 0, 64, 1280),
        rect("floor", "platform", 64, 1024, 2432, 16),
        rect("floorMass", "ground", 64, 1040, 2432, 240),
        rect("ledge", "platform", 640, 768, 512, 16),
        rect("block", "ground", 1600, 824, 128, 200),
        rect("roof", "ground", 320, 700, 200, 60),
        {{"name", "slope"},
         {"x", 1900},
         {"y", 1024},
         {"polygon", json::array({{{"x", 0}, {"y", 0}}, {{"x", 128}, {"y", 0}}, {{"x", 128}, {"y", -128}}})},
         {"properties", typed("slope")}},
        rect("plateau", "ground", 2028, 896, 272, 128),
        rect("decoration", "water", 100, 100, 50, 50),  // a type the match does not know
    });
    // Each spawn lies 115 above its surface: 1024 - 909, 768 - 653 and 896 - 781.
    json spawns = json::array({point("spawn1", 256, 909), point("spawn2", 896, 653), point("spawn3", 2150, 781)});
    // The size is given in tiles: 40 x 64 = 2560 wide and 20 x 64 = 1280 high.
    return {{"width", 40},
            {"height", 20},
            {"tilewidth", 64},
            {"tileheight", 64},
            {"layers", json::array({{{"name", "Ground"}, {"type", "tilelayer"}, {"data", json::array()}},
                                    {{"name", "Collision"}, {"type", "objectgroup"}, {"objects", collision}},
                                    {{"name", "SpawnPoints"}, {"type", "objectgroup"}, {"objects", spawns}},
                                    {{"name", "PlayerLayer"}, {"type", "objectgroup"}, {"objects", json::array()}}})}};
}

server::Arena fixtureArena() {
    std::string error;
    auto arena = server::Arena::fromJson(fixtureMap(), error);
    EXPECT_TRUE(arena) << error;
    // A failed load is already recorded above; the empty arena lets the test go on without reading
    // an empty optional.
    return arena ? *arena : server::Arena{};
}

std::vector<Frame> Recorder::frames() const {
    std::vector<Frame> out;
    for (const Push& p : pushes) {
        // Pushes without a string msg are not state frames and are skipped without failing.
        if (!p.body.contains("msg") || !p.body["msg"].is_string()) continue;
        std::string why;
        auto f = readFrame(p.body["msg"].get<std::string>(), &why);
        EXPECT_TRUE(f) << why << ": " << p.body["msg"];
        if (f) out.push_back(std::move(*f));
    }
    return out;
}

// Index 2 gives letter C, digit 2 and colour "c". Indexes 0 to 9 stay within the letters readFrame
// accepts.
server::MatchSeat seat(const std::string& uid, int index, bool bot) {
    server::MatchSeat s;
    s.uid = uid;
    s.username = uid;
    s.letter = static_cast<char>('A' + index);
    s.digit = index;
    s.colour = std::string(1, static_cast<char>('a' + index));
    s.bot = bot;
    return s;
}

}  // namespace matchtest
