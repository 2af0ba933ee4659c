#include "match/encode_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"

namespace match {
namespace {

constexpr const char* kWhere = "EncodeDecode";
constexpr std::size_t kFixedBlock = 21;  // letter through kills
constexpr std::size_t kShotLength = 18;
constexpr std::size_t kHitReadLength = 15;  // kind, bullet number and the two coordinates
constexpr std::size_t kMaxTimeStampDigits = 15;

// What a frame lost, logged once per frame so a damaged stream does not flood the log.
struct Drops {
    int count = 0;
    std::string first;
    void add(std::string what) {
        if (count++ == 0) first = std::move(what);
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// Six digits of hundredths as the shortest decimal text: 012345 -> 123.45, 000150 -> 1.5.
std::string hundredths(std::string_view digits) {
    long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    long whole = value / 100, frac = value % 100;
    char buf[32];
    if (frac == 0) {
        std::snprintf(buf, sizeof buf, "%ld", whole);
    } else if (frac % 10 == 0) {
        std::snprintf(buf, sizeof buf, "%ld.%ld", whole, frac / 10);
    } else {
        std::snprintf(buf, sizeof buf, "%ld.%02ld", whole, frac);
    }
    return buf;
}

std::string withoutLeadingZeros(std::string_view digits) {
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

std::optional<std::string> byDigit(char c, const std::map<int, std::string>& digits) {
    if (!isDigit(c)) return std::nullopt;
    auto it = digits.find(c - '0');
    if (it == digits.end()) return std::nullopt;
    return it->second;
}

std::optional<PlayerFrameData> readFixedFields(std::string_view block) {
    if (block.size() < kFixedBlock) return std::nullopt;
    std::string_view x = block.substr(1, 6), y = block.substr(7, 6), hl = block.substr(14, 3), dc = block.substr(17, 2),
                     kc = block.substr(19, 2);
    if (!allDigits(x) || !allDigits(y) || !allDigits(hl) || !allDigits(dc) || !allDigits(kc)) return std::nullopt;
    PlayerFrameData d;
    switch (block[13]) {
        case 'R':
        case 'L':
        case '-': d.f = std::string(1, block[13]); break;
        case 'M':
            d.f = "-";
            d.JS = "JU";
            break;
        case 'N':
            d.f = "-";
            d.JS = "JR";
            break;
        case 'O':
            d.f = "-";
            d.JS = "JL";
            break;
        default: return std::nullopt;
    }
    d.x = hundredths(x);
    d.y = hundredths(y);
    d.hl = std::string(hl);
    d.dc = std::string(dc);
    d.kc = std::string(kc);
    return d;
}

void readEvents(std::string_view events, const std::string& pid, const std::string& ts,
                const std::map<int, std::string>& digits, DecodedFrame& out, Drops& drops) {
    std::size_t start = 0;
    while (start < events.size()) {
        std::size_t next = events.find_first_of("KP", start + 1);
        std::string_view piece = events.substr(start, next == std::string_view::npos ? events.npos : next - start);
        start = next == std::string_view::npos ? events.size() : next;

        const bool shot = piece[0] == 'K';
        std::string_view number = piece.substr(1, 2);
        if (piece.size() < (shot ? kShotLength : kHitReadLength) || !allDigits(number) ||
            !allDigits(piece.substr(3, 6)) || !allDigits(piece.substr(9, 6)) ||
            (shot && !allDigits(piece.substr(15, 3)))) {
            drops.add(std::string(shot ? "a shot" : "a hit") + " of player " + pid);
            continue;
        }
        std::string bid = pid + std::string(number);
        if (shot) {
            out.shootData[bid] = ShotData{bid,
                                          pid,
                                          withoutLeadingZeros(piece.substr(15, 3)),
                                          ts,
                                          hundredths(piece.substr(3, 6)),
                                          hundredths(piece.substr(9, 6))};
        } else {
            HitData hit;
            hit.pid = pid;
            if (piece.size() > 18) hit.vid = byDigit(piece[18], digits);
            out.bulletData[bid] = std::move(hit);
        }
    }
}

std::string numberText(const nlohmann::json& v) {
    double d = v.get<double>();
    char buf[40];
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
    } else {
        std::snprintf(buf, sizeof buf, "%.14g", d);
    }
    return buf;
}

}  // namespace

std::vector<DecodedFrame> EncodeDecode::decode(std::string_view text) const {
    std::vector<DecodedFrame> list;
    list.push_back(decodeFrame(text, store_.getIndexs(), store_.getNumIndexs()));
    return list;
}

DecodedFrame EncodeDecode::decodeFrame(std::string_view text, const std::map<std::string, std::string>& letters,
                                       const std::map<int, std::string>& digits) {
    DecodedFrame out;
    // The framing characters are not read.
    std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view{};

    std::size_t firstA = body.find('A');
    if (firstA == std::string_view::npos || firstA > kMaxTimeStampDigits || !allDigits(body.substr(0, firstA))) {
        engine::log::warn(kWhere, "dropped a state frame without a readable time stamp");
        return out;
    }
    const std::string ts(body.substr(0, firstA));
    out.ts = ts;
    Drops drops;

    // Each letter's block runs to the next letter found, in the order they stand in the text.
    std::array<std::pair<std::size_t, char>, 10> found{};
    std::size_t count = 0;
    for (char letter = 'A'; letter <= 'J'; ++letter) {
        std::size_t at = body.find(letter, firstA);
        if (at != std::string_view::npos) found[count++] = {at, letter};
    }
    std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count));

    for (std::size_t k = 0; k < count; ++k) {
        const auto [at, letter] = found[k];
        const std::size_t end = k + 1 < count ? found[k + 1].first : body.size();
        std::string_view block = body.substr(at, end - at);

        auto who = letters.find(std::string(1, letter));
        if (who == letters.end()) {
            drops.add(std::string("the block of unknown letter ") + letter);
            continue;
        }
        const std::string& pid = who->second;

        if (auto fixed = readFixedFields(block)) {
            if (block.size() > kFixedBlock) {
                char mark = block[kFixedBlock];
                if (mark == 'Q') {
                    fixed->respawn = true;
                } else {
                    fixed->killer = byDigit(mark, digits);
                }
            }
            out.dataM[pid] = std::move(*fixed);
        } else {
            drops.add("the state of player " + pid);
        }

        if (block.size() > kFixedBlock) {
            std::size_t events = block.find_first_of("KP", kFixedBlock);
            if (events != std::string_view::npos) readEvents(block.substr(events), pid, ts, digits, out, drops);
        }
    }
    if (drops.count > 0) {
        engine::log::warn(kWhere, "state frame " + ts + ": dropped " + std::to_string(drops.count) +
                                      " unreadable item(s), first " + drops.first);
    }
    return out;
}

std::optional<std::string> EncodeDecode::encode(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    for (const char* key : {"a", "dir"}) {
        auto it = record.find(key);
        if (it == record.end()) continue;
        if (it->is_number()) return "s" + numberText(*it) + "e";
        if (it->is_string()) return "s" + it->get<std::string>() + "e";
    }
    return std::nullopt;
}

}  // namespace match
