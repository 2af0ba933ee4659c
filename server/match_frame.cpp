/*
 * Writes one state frame as fixed-width text, optionally with a deliberate fault. writeFrame sorts
 * its own copy of the blocks, turns each into text through block, applies the fault to those texts
 * and joins them behind the time stamp. Fields have no separators, so a reader finds them by
 * position and the number helpers must keep exact widths.
 */
#include "server/match_frame.h"

#include <algorithm>
#include <cmath>

namespace server {
namespace {

// Writes exactly width digits by clamping first and then padding with zeros: at width 3, 7 becomes
// "007", 1234 becomes "999" and -5 becomes "000". The clamp also keeps the padding length from
// going below zero.
void digits(std::string& out, long long value, int width) {
    long long limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    value = std::clamp(value, 0LL, limit - 1);
    std::string text = std::to_string(value);
    out.append(static_cast<std::size_t>(width) - text.size(), '0');
    out += text;
}

// 12.34 becomes "001234", and 9999.99 is the largest value that fits. NaN and infinity are written
// as zero, since rounding them has no defined result.
void hundredths(std::string& out, double units) {
    digits(out, std::isfinite(units) ? std::llround(units * 100.0) : 0, 6);
}

void event(std::string& out, char kind, int number, double x, double y, int angle) {
    out += kind;
    digits(out, number, 2);
    hundredths(out, x);
    hundredths(out, y);
    digits(out, angle, 3);
}

std::string block(const FrameBlock& b) {
    std::string out(1, b.letter);
    hundredths(out, b.x);
    hundredths(out, b.y);
    out += b.code;
    digits(out, b.health, 3);
    digits(out, b.deaths, 2);
    digits(out, b.kills, 2);
    // The mark takes no room when it is absent, so what follows the kills may be a mark or already
    // an event.
    if (b.mark) out += b.mark;
    for (const FrameShot& s : b.shots) event(out, 'K', s.number, s.x, s.y, s.angle);
    for (const FrameHit& h : b.hits) {
        event(out, 'P', h.number, h.x, h.y, h.angle);
        digits(out, h.victim, 1);
    }
    return out;
}

// One letter, twelve digits of position, one code, then 3 + 2 + 2 digits: 1 + 12 + 1 + 7 = 21.
constexpr std::size_t kFixedBlock = 21;

}  // namespace

std::string writeFrame(long long stampMs, std::vector<FrameBlock> blocks, FrameFault fault) {
    std::sort(blocks.begin(), blocks.end(),
              [](const FrameBlock& a, const FrameBlock& b) { return a.letter < b.letter; });
    std::vector<std::string> texts;
    texts.reserve(blocks.size() + 1);
    for (const FrameBlock& b : blocks) texts.push_back(block(b));

    switch (fault) {
        case FrameFault::None: break;
        case FrameFault::UnknownLetter: {
            char unused = 0;
            for (char l = 'A'; l <= 'J' && !unused; ++l)
                if (std::none_of(blocks.begin(), blocks.end(), [l](const FrameBlock& b) { return b.letter == l; }))
                    unused = l;
            if (unused) {
                FrameBlock stray;
                stray.letter = unused;
                // Blocks stand in letter order, so the stray one goes where its letter belongs.
                auto at = std::find_if(blocks.begin(), blocks.end(),
                                       [unused](const FrameBlock& b) { return b.letter > unused; });
                // texts and blocks still match index for index here, so a position found in blocks
                // is valid in texts.
                texts.insert(texts.begin() + (at - blocks.begin()), block(stray));
            } else if (!texts.empty()) {
                // Index 13 is the code, after the letter at 0, x at 1 to 6 and y at 7 to 12.
                texts.back()[13] = 'X';
            }
            break;
        }
        case FrameFault::ShortBlock:
            // Ten characters remain: the letter, all of x and the first three digits of y.
            if (!texts.empty()) texts.back().resize(kFixedBlock / 2);
            break;
        case FrameFault::NoA:
            if (!blocks.empty() && blocks.front().letter == 'A') texts.erase(texts.begin());
            break;
    }

    std::string out = "[";
    out += std::to_string(std::max(0LL, stampMs));
    for (const std::string& t : texts) out += t;
    out += ']';
    return out;
}

// The empty name matches None and returns true; an unknown name returns false and leaves out
// untouched.
bool frameFaultFromName(const std::string& name, FrameFault& out) {
    for (FrameFault f : {FrameFault::None, FrameFault::UnknownLetter, FrameFault::ShortBlock, FrameFault::NoA})
        if (name == frameFaultName(f)) {
            out = f;
            return true;
        }
    return false;
}

const char* frameFaultName(FrameFault f) {
    switch (f) {
        case FrameFault::None: return "";
        case FrameFault::UnknownLetter: return "unknownLetter";
        case FrameFault::ShortBlock: return "shortBlock";
        case FrameFault::NoA: return "noA";
    }
    return "";
}

}  // namespace server
