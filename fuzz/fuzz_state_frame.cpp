// The state-frame decoder on any input: it must not crash, hang or read out of bounds, and what it
// keeps must still be well formed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "match/encode_decode.h"

namespace {

const std::map<std::string, std::string>& letters() {
    static const std::map<std::string, std::string> m{{"A", "p0"}, {"B", "p1"}, {"C", "p2"}, {"D", "p3"},
                                                      {"E", "p4"}, {"F", "p5"}, {"G", "p6"}, {"H", "p7"}};
    return m;
}

// 4 and 6 have no entry, so a frame can name a digit that finds no player. Every id here is also
// in letters(), which is why knownId searches that map alone.
const std::map<int, std::string>& digits() {
    static const std::map<int, std::string> m{{0, "p0"}, {1, "p1"}, {2, "p2"}, {3, "p3"}, {5, "p5"}, {7, "p7"}};
    return m;
}

bool knownId(std::string_view id) {
    for (const auto& [letter, known] : letters()) {
        if (known == id) return true;
    }
    return false;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // One frame reused across inputs, as the receiver keeps it: nothing of an earlier input may show.
    static match::DecodedFrame reused;
    match::EncodeDecode::decodeFrame(text, letters(), digits(), reused);
    const match::DecodedFrame fresh = match::EncodeDecode::decodeFrame(text, letters(), digits());
    // The sizes must match first: the loops below walk only the fresh frame, so an extra entry
    // left over in the reused one would show up only here. A key missing from the reused frame
    // makes at() throw, which ends the run as a failure too.
    check(reused.ts == fresh.ts && reused.dataM.size() == fresh.dataM.size() &&
          reused.shootData.size() == fresh.shootData.size() && reused.bulletData.size() == fresh.bulletData.size());
    for (const auto& [id, d] : fresh.dataM) check(reused.dataM.at(id) == d);
    for (const auto& [bid, s] : fresh.shootData) check(reused.shootData.at(bid) == s);
    for (const auto& [bid, h] : fresh.bulletData) check(reused.bulletData.at(bid) == h);
    const match::DecodedFrame& f = fresh;
    // A frame without a timestamp must carry nothing at all, and the checks below rely on one
    // being there.
    if (!f.ts) {
        check(f.dataM.empty() && f.shootData.empty() && f.bulletData.empty());
        return 0;
    }
    check(!f.ts->empty());
    for (const auto& [id, d] : f.dataM) {
        check(knownId(id));
        check(d.hl.size() == 3 && d.dc.size() == 2 && d.kc.size() == 2);
        // The killer is optional, but when present it must be one of the eight ids.
        check(!d.killer || knownId(*d.killer));
    }
    for (const auto& [bid, s] : f.shootData) {
        // A shot is filed under its own BID, which is the shooter's id and two more characters:
        // for p3, four characters that begin with "p3".
        check(bid == s.BID && knownId(s.pid) && bid.starts_with(s.pid) && bid.size() == s.pid.size() + 2);
        check(s.ts == *f.ts);
    }
    for (const auto& [bid, h] : f.bulletData) {
        // Hits follow the same key pattern, though the entry is checked only through its pid.
        check(knownId(h.pid) && bid.starts_with(h.pid) && bid.size() == h.pid.size() + 2 && h.r == 1);
        check(!h.vid || knownId(*h.vid));
    }
    return 0;
}
