#include "match/encode_decode.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace match {

// ---- the tables ----

template <class Record>
const Record* FrameTable<Record>::find(std::string_view key) const {
    for (std::size_t i = 0; i < used_; ++i)
        if (entries_[i].key() == key) return &entries_[i].record;
    return nullptr;
}

template <class Record>
const Record& FrameTable<Record>::at(std::string_view key) const {
    if (const Record* r = find(key)) return *r;
    throw std::out_of_range("no entry " + std::string(key) + " in the decoded frame");
}

template <class Record>
void FrameTable<Record>::clear() {
    for (std::size_t i = 0; i < used_; ++i) position_[static_cast<std::size_t>(entries_[i].slot)] = -1;
    used_ = 0;
}

template <class Record>
Record& FrameTable<Record>::add(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    if (s >= position_.size()) position_.resize(s + 1, -1);
    if (position_[s] >= 0) return entries_[static_cast<std::size_t>(position_[s])].record;
    if (used_ == entries_.size()) entries_.emplace_back();
    Entry& e = entries_[used_];
    e.slot = slot;
    position_[s] = static_cast<std::int16_t>(used_++);
    return e.record;
}

template <class Record>
Record& FrameTable<Record>::put(int slot, const std::string* id) {
    Record& r = add(slot);
    entries_[static_cast<std::size_t>(position_[static_cast<std::size_t>(slot)])].id = id;
    return r;
}

template <class Record>
Record& FrameTable<Record>::put(int slot, std::string_view prefix, std::string_view suffix) {
    Record& r = add(slot);
    Entry& e = entries_[static_cast<std::size_t>(position_[static_cast<std::size_t>(slot)])];
    e.id = nullptr;
    std::string& key = e.ownKeyText();
    key.assign(prefix);
    key.append(suffix);
    return r;
}

template <class Record>
void FrameTable<Record>::sortBySlot() {
    // At most ten entries: an insertion sort that swaps, so the strings keep their storage.
    for (std::size_t i = 1; i < used_; ++i)
        for (std::size_t j = i; j > 0 && entries_[j].slot < entries_[j - 1].slot; --j)
            std::swap(entries_[j], entries_[j - 1]);
    for (std::size_t i = 0; i < used_; ++i)
        position_[static_cast<std::size_t>(entries_[i].slot)] = static_cast<std::int16_t>(i);
}

template class FrameTable<PlayerFrameData>;
template class FrameTable<ShotData>;
template class FrameTable<HitData>;

struct FrameTableWriter {
    template <class Record>
    static void clear(FrameTable<Record>& t) {
        t.clear();
    }
    template <class Record>
    static Record& put(FrameTable<Record>& t, int slot, const std::string* id) {
        return t.put(slot, id);
    }
    template <class Record>
    static Record& put(FrameTable<Record>& t, int slot, std::string_view prefix, std::string_view suffix) {
        return t.put(slot, prefix, suffix);
    }
    template <class Record>
    static void sortBySlot(FrameTable<Record>& t) {
        t.sortBySlot();
    }
};

// ---- decoding ----

namespace {

constexpr const char* kWhere = "EncodeDecode";
constexpr std::size_t kLetters = 10;     // "A".."J"
constexpr std::size_t kFixedBlock = 21;  // letter through kills
constexpr std::size_t kShotLength = 18;
constexpr std::size_t kHitReadLength = 15;  // kind, bullet number and the two coordinates
constexpr std::size_t kMaxTimeStampDigits = 15;
constexpr int kBulletNumbers = 100;  // two digits

// What a frame lost, logged once per frame so a damaged stream does not flood the log. Only the
// first item is put into words.
struct Drops {
    int count = 0;
    std::string first;
    void add(std::string_view what, std::string_view whose) {
        if (count++ > 0) return;
        first.assign(what);
        first.append(whose);
    }
};

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Eight characters at once: every byte 0x30..0x39, so its high half is 3, and adding 6 to its low
// half does not carry into the high half.
bool eightDigits(std::uint64_t x) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0u, threes = 0x3030303030303030u, sixes = 0x0606060606060606u;
    return (x & high) == threes && ((x + sixes) & high) == threes;
}

template <class Word>
Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The N characters from p, all readable; read a word at a time (words may overlap).
template <std::size_t N>
bool allDigits(const char* p) {
    static_assert(N >= 1 && N <= 16);
    if constexpr (N >= 8) {
        return eightDigits(load<std::uint64_t>(p)) && eightDigits(load<std::uint64_t>(p + N - 8));
    } else if constexpr (N >= 4) {
        return eightDigits(load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + N - 4)} << 32);
    } else {
        bool ok = true;
        for (std::size_t i = 0; i < N; ++i) ok &= isDigit(p[i]);
        return ok;
    }
}
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

int twoDigits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// Six digits of hundredths as the shortest decimal text: 012345 -> 123.45, 000150 -> 1.5. The text
// is the digits themselves, without the whole part's leading zeros and the fraction's trailing ones.
void writeHundredths(const char* digits, FrameText& out) {
    out.write([digits](char* first) {
        std::size_t lead = 0;
        while (lead < 3 && digits[lead] == '0') ++lead;
        char* end = first;
        for (std::size_t i = lead; i < 4; ++i) *end++ = digits[i];
        if (digits[4] != '0' || digits[5] != '0') {
            *end++ = '.';
            *end++ = digits[4];
            if (digits[5] != '0') *end++ = digits[5];
        }
        return static_cast<std::size_t>(end - first);
    });
}

void writeWithoutLeadingZeros(std::string_view digits, FrameText& out) {
    const std::size_t first = digits.find_first_not_of('0');
    out.assign(first == std::string_view::npos ? std::string_view("0") : digits.substr(first));
}

// The caller's ids by letter and by digit, for one decode.
struct Ids {
    std::array<const std::string*, kLetters> byLetter{};
    std::array<const std::string*, 10> byDigit{};

    Ids(const EncodeDecode::LetterTable& letters, const EncodeDecode::DigitTable& digits) {
        // Keys that begin with "A".."J" sort together, from "A" on.
        static const std::string first(1, 'A');
        for (auto it = letters.lower_bound(first); it != letters.end() && it->first[0] < 'K'; ++it)
            if (it->first.size() == 1) byLetter[static_cast<std::size_t>(it->first[0] - 'A')] = &it->second;
        for (auto it = digits.lower_bound(0); it != digits.end() && it->first <= 9; ++it)
            byDigit[static_cast<std::size_t>(it->first)] = &it->second;
    }

    std::optional<std::string_view> digit(char c) const {
        if (!isDigit(c)) return std::nullopt;
        const std::string* id = byDigit[static_cast<std::size_t>(c - '0')];
        if (!id) return std::nullopt;
        return std::string_view(*id);
    }
};

// Movement codes: the jump each sets, if any; a code outside the table makes the block unreadable.
enum class Movement { Unknown, Plain, JumpUp, JumpRight, JumpLeft };

Movement movementOf(char code) {
    switch (code) {
        case 'R':
        case 'L':
        case '-': return Movement::Plain;
        case 'M': return Movement::JumpUp;
        case 'N': return Movement::JumpRight;
        case 'O': return Movement::JumpLeft;
        default: return Movement::Unknown;
    }
}

// Letter through kills: present, digits where digits belong, a known movement code.
bool fixedFieldsReadable(std::string_view block) {
    if (block.size() < kFixedBlock || movementOf(block[13]) == Movement::Unknown) return false;
    const char* p = block.data();
    return allDigits<12>(p + 1) && allDigits<7>(p + 14);
}

void readFixedFields(std::string_view block, PlayerFrameData& d) {
    const char* p = block.data();
    switch (movementOf(p[13])) {
        case Movement::JumpUp: d.JS = "JU"; break;
        case Movement::JumpRight: d.JS = "JR"; break;
        case Movement::JumpLeft: d.JS = "JL"; break;
        default: d.JS.reset(); break;
    }
    d.f.assign(d.JS ? std::string_view("-") : block.substr(13, 1));
    writeHundredths(p + 1, d.x);
    writeHundredths(p + 7, d.y);
    d.hl.assign(block.substr(14, 3));
    d.dc.assign(block.substr(17, 2));
    d.kc.assign(block.substr(19, 2));
    d.killer.reset();
    d.respawn.reset();
}

// The player's block, in the frame's tables: its letter's slot and its id.
struct Player {
    int slot;
    const std::string* id;
};

void readEvents(std::string_view events, Player who, const FrameText& ts, const Ids& ids, Drops& drops,
                FrameTable<ShotData>& shots, FrameTable<HitData>& hits) {
    std::size_t start = 0;
    while (start < events.size()) {
        // Each piece runs to the next kind letter; none stands among the digits of a good piece.
        const char* p = events.data() + start;
        const bool digitsAhead = events.size() - start >= kHitReadLength && allDigits<kHitReadLength - 1>(p + 1);
        std::size_t next = start + (digitsAhead ? kHitReadLength : 1);
        while (next < events.size() && events[next] != 'K' && events[next] != 'P') ++next;
        const std::string_view piece = events.substr(start, next - start);
        start = next;

        const bool shot = piece[0] == 'K';
        if (!digitsAhead || (shot && (piece.size() < kShotLength || !allDigits<3>(p + 15)))) {
            drops.add(shot ? "a shot of player " : "a hit of player ", *who.id);
            continue;
        }
        const std::string_view number = piece.substr(1, 2);
        const int slot = who.slot * kBulletNumbers + twoDigits(number);
        if (shot) {
            ShotData& s = FrameTableWriter::put(shots, slot, *who.id, number);
            s.pid = *who.id;
            writeWithoutLeadingZeros(piece.substr(15, 3), s.a);
            s.ts = ts;
            writeHundredths(p + 3, s.posX);
            writeHundredths(p + 9, s.posY);
        } else {
            HitData& h = FrameTableWriter::put(hits, slot, *who.id, number);
            h.pid = *who.id;
            h.r = 1;
            h.vid = piece.size() > 18 ? ids.digit(piece[18]) : std::nullopt;
        }
    }
}

// Writes a number of a record as the shot intent carries it: whole numbers without a fraction,
// others with up to 14 significant digits. Returns the end of what was written.
char* writeNumber(const nlohmann::json& v, char* first, char* last) {
    const double d = v.get<double>();
    if (const auto whole = engine::wholeNumber(d); whole && static_cast<double>(*whole) == d)
        return std::to_chars(first, last, *whole).ptr;
    return std::to_chars(first, last, d, std::chars_format::general, 14).ptr;
}

}  // namespace

std::vector<DecodedFrame> EncodeDecode::decode(std::string_view text) const {
    std::vector<DecodedFrame> list(1);
    decode(text, list.front());
    return list;
}

void EncodeDecode::decode(std::string_view text, DecodedFrame& out) const {
    decodeFrame(text, store_.getIndexs(), store_.getNumIndexs(), out);
}

DecodedFrame EncodeDecode::decodeFrame(std::string_view text, const LetterTable& letters, const DigitTable& digits) {
    DecodedFrame out;
    decodeFrame(text, letters, digits, out);
    return out;
}

void EncodeDecode::decodeFrame(std::string_view text, const LetterTable& letters, const DigitTable& digits,
                               DecodedFrame& out) {
    out.ts.reset();
    FrameTableWriter::clear(out.dataM);
    FrameTableWriter::clear(out.shootData);
    FrameTableWriter::clear(out.bulletData);

    // The framing characters are not read.
    const std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view{};
    const std::size_t firstA = body.find('A');
    if (firstA == std::string_view::npos || firstA > kMaxTimeStampDigits || !allDigits(body.substr(0, firstA))) {
        engine::log::warn(kWhere, "dropped a state frame without a readable time stamp");
        return;
    }
    out.ts.emplace(body.substr(0, firstA));
    const FrameText& ts = *out.ts;
    const Ids ids(letters, digits);
    Drops drops;

    // Where each letter first stands, in the order they stand; each letter's block runs to the
    // next of them.
    std::array<std::pair<std::size_t, int>, kLetters> found{};
    std::size_t count = 0;
    for (std::size_t k = 0; k < kLetters; ++k) {
        const std::size_t at = k == 0 ? firstA : body.find(static_cast<char>('A' + k), firstA);
        if (at == std::string_view::npos) continue;
        std::size_t i = count++;
        for (; i > 0 && found[i - 1].first > at; --i) found[i] = found[i - 1];
        found[i] = {at, static_cast<int>(k)};
    }

    // Two letters the tables give the same id share that id's entries, as keys of a map would. Ids
    // mostly differ in length or last character, which are compared first.
    std::array<int, kLetters> slotOf{};
    std::array<std::size_t, kLetters> sketch{};
    for (std::size_t k = 0; k < kLetters; ++k) {
        slotOf[k] = static_cast<int>(k);
        const std::string* id = ids.byLetter[k];
        if (!id) continue;
        sketch[k] = id->size() << 8 | (id->empty() ? 0u : static_cast<unsigned char>(id->back()));
        for (std::size_t j = 0; j < k; ++j) {
            if (sketch[j] == sketch[k] && ids.byLetter[j] && *ids.byLetter[j] == *id) {
                slotOf[k] = static_cast<int>(j);
                break;
            }
        }
    }

    for (std::size_t n = 0; n < count; ++n) {
        const auto [at, k] = found[n];
        const std::size_t end = n + 1 < count ? found[n + 1].first : body.size();
        const std::string_view block = body.substr(at, end - at);
        const std::string* id = ids.byLetter[static_cast<std::size_t>(k)];
        if (!id) {
            const char letter = static_cast<char>('A' + k);
            drops.add("the block of unknown letter ", std::string_view(&letter, 1));
            continue;
        }
        const int slot = slotOf[static_cast<std::size_t>(k)];
        const Player who{slot, ids.byLetter[static_cast<std::size_t>(slot)]};

        if (fixedFieldsReadable(block)) {
            PlayerFrameData& d = FrameTableWriter::put(out.dataM, who.slot, who.id);
            readFixedFields(block, d);
            if (block.size() > kFixedBlock) {
                const char mark = block[kFixedBlock];
                if (mark == 'Q') d.respawn = true;
                else d.killer = ids.digit(mark);
            }
        } else {
            drops.add("the state of player ", *who.id);
        }

        if (block.size() > kFixedBlock) {
            std::size_t events = kFixedBlock;
            while (events < block.size() && block[events] != 'K' && block[events] != 'P') ++events;
            if (events < block.size())
                readEvents(block.substr(events), who, ts, ids, drops, out.shootData, out.bulletData);
        }
    }
    FrameTableWriter::sortBySlot(out.dataM);

    // Without the frame's stamp, so that a fault the server repeats frame after frame is one line
    // and its count.
    if (drops.count > 0) {
        engine::log::warn(kWhere, "dropped " + std::to_string(drops.count) +
                                      " unreadable item(s) of a state frame, first " + drops.first);
    }
}

std::optional<std::string> EncodeDecode::encode(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    for (const char* key : {"a", "dir"}) {
        auto it = record.find(key);
        if (it == record.end()) continue;
        if (it->is_number()) {
            char buf[40];
            buf[0] = 's';
            char* end = writeNumber(*it, buf + 1, buf + sizeof buf - 1);
            *end++ = 'e';
            return std::string(buf, end);
        }
        if (it->is_string()) {
            const auto& text = it->get_ref<const std::string&>();
            std::string out;
            out.reserve(text.size() + 2);
            out += 's';
            out += text;
            out += 'e';
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace match
