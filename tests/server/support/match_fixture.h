#pragma once
// What the match tests share: a strict reader of state frames written apart from the server's writer,
// a small arena in the map file's form, and a recorder of the pushes a match broadcasts.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/match.h"

namespace matchtest {

using json = nlohmann::json;

struct Event {
    char kind = 'K';  // 'K' shot, 'P' hit
    int number = 0;
    double x = 0, y = 0;
    int angle = 0;
    int victim = -1;  // hits only
};

struct Block {
    char letter = 0;
    double x = 0, y = 0;
    char code = 0;
    int health = 0, deaths = 0, kills = 0;
    char mark = 0;  // 0, a digit or 'Q'
    std::vector<Event> events;
};

struct Frame {
    long long ts = 0;
    std::vector<Block> blocks;
    const Block* block(char letter) const;
};

// The frame as the format defines it, or nothing with the first fault in `why`: framing, time stamp,
// letters in order, widths, digits, codes, marks and event lengths are all checked.
std::optional<Frame> readFrame(const std::string& text, std::string* why = nullptr);

// An arena 2560 x 1280: side walls, a floor platform at y 1024 over a ground mass, a ledge 256 above
// the floor (x 640-1152), a block of ground 200 high (x 1600-1728), a roof of ground 264 above the
// floor (x 320-520, bottom 760), a slope up to a plateau of ground (top 896, x 2028-2300), and three
// spawn points: on the floor, the ledge and the plateau.
json fixtureMap();
server::Arena fixtureArena();

// Every push of a match, in order, with the manual clock's time it went out at.
struct Recorder : server::MatchOutput {
    struct Push {
        long long at = 0;
        json body;
    };
    void broadcast(const json& body) override { pushes.push_back({*clock, body}); }
    std::vector<Push> pushes;
    const long long* clock = nullptr;

    std::vector<Frame> frames() const;  // every state frame, read strictly (a bad one fails the test)
};

// A seat for the tests: letter from index, digit the same.
server::MatchSeat seat(const std::string& uid, int index, bool bot = false);

}  // namespace matchtest
