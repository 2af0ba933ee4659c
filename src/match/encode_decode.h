#pragma once
// The state-frame codec. A state frame is one compact text from the server:
//   <any char> <time stamp digits> <player blocks, letters "A".."J"> <any char>
// A player block is its letter, x and y (6 digits each, hundredths), a movement or jump code, health
// (3 digits), deaths and kills (2 digits each), an optional mark (a killer's digit, or "Q" for a
// respawn), then the shots ("K", 18 chars) and hits ("P", 19 chars) of that player's bullets.
// Numbers stay text; the in-match receiver converts them.
//
// A malformed frame never stops the match: a block whose letter the store does not know, or whose
// fixed fields are short or not digits, is dropped, and so is any shot or hit that cannot be read;
// the rest of the frame is kept. A frame without a readable time stamp (no "A", or anything but
// digits before it) decodes to an empty frame: its states could not be placed in time.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/set_get_class.h"

namespace match {

struct PlayerFrameData {
    std::string x, y;                   // "123.45"
    std::string f;                      // "R", "L" or "-"
    std::optional<std::string> JS;      // "JU", "JR", "JL" for a jump
    std::string hl, dc, kc;             // digits as received
    std::optional<std::string> killer;  // the killer's player id
    std::optional<bool> respawn;
    bool operator==(const PlayerFrameData&) const = default;
};

struct ShotData {
    std::string BID, pid, a, ts, posX, posY;
    bool operator==(const ShotData&) const = default;
};

struct HitData {
    std::optional<std::string> vid;
    int r = 1;
    std::string pid;
    bool operator==(const HitData&) const = default;
};

// An empty table stands for a key the frame gives nothing for.
struct DecodedFrame {
    std::optional<std::string> ts;
    std::map<std::string, PlayerFrameData> dataM;
    std::map<std::string, ShotData> shootData;
    std::map<std::string, HitData> bulletData;
};

class EncodeDecode {
public:
    // Reads the letter and digit maps of the store at every decode; keeps nothing between calls.
    explicit EncodeDecode(frame::SetGetClass store) : store_(store) {}

    // A list of one decoded frame.
    std::vector<DecodedFrame> decode(std::string_view text) const;
    // The same with explicit maps (letter -> player id, digit -> player id).
    static DecodedFrame decodeFrame(std::string_view text, const std::map<std::string, std::string>& letters,
                                    const std::map<int, std::string>& digits);

    // "s" + the record's `a` (else its `dir`) + "e"; nothing when it has neither.
    static std::optional<std::string> encode(const nlohmann::json& record);

private:
    frame::SetGetClass store_;
};

}  // namespace match
