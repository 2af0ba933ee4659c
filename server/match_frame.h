#pragma once
// The compact text of one state frame, as the server writes it:
//
//   "[" time-stamp block... "]"
//
// The time stamp is the server clock in milliseconds. One block per player, in letter order:
//
//   letter x(6) y(6) code health(3) deaths(2) kills(2) [mark] events...
//
// x and y in hundredths of a map unit; code "R", "L", "-" standing or running, "M", "N", "O" in the
// air going straight, right, left; the mark a killer's digit or "Q" (just respawned); events "K"
// shots (number(2) x(6) y(6) angle(3)) and "P" hits (number(2) x(6) y(6) angle(3) victim digit).
#include <string>
#include <vector>

namespace server {

struct FrameShot {
    int number = 0;  // 00..99, the shooter's own count
    double x = 0, y = 0;
    int angle = 0;  // 0 (right) or 180 (left)
};

struct FrameHit {
    int number = 0;  // the bullet's number, as in its shot
    double x = 0, y = 0;
    int angle = 0;
    int victim = 0;  // the victim's digit
};

struct FrameBlock {
    char letter = 'A';
    double x = 0, y = 0;
    char code = '-';
    int health = 100;
    int deaths = 0, kills = 0;
    char mark = 0;  // 0 for none, a digit or 'Q'
    std::vector<FrameShot> shots;
    std::vector<FrameHit> hits;
};

// Faults a test can ask for; a correct frame is written with None.
enum class FrameFault {
    None,
    UnknownLetter,  // one more block, of a letter no player has (or an unknown code when all ten are taken)
    ShortBlock,     // the last block cut short of its fixed fields
    NoA,            // the frame without the letter "A" (the first block left out)
};

// The frame text; blocks are written in letter order whatever order they come in.
std::string writeFrame(long long stampMs, std::vector<FrameBlock> blocks, FrameFault fault = FrameFault::None);

// "unknownLetter", "shortBlock", "noA" (and "" for None) as the switches name them.
bool frameFaultFromName(const std::string& name, FrameFault& out);
const char* frameFaultName(FrameFault f);

}  // namespace server
