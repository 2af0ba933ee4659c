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
//
// The decoder runs for every frame of a match, so decoding into a frame that is reused allocates
// nothing once its tables have grown to the match's size. Player ids in the decoded frame refer to
// the caller's letter and digit tables: the frame is valid while those tables stay unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/set_get_class.h"

namespace match {

// A short text of a decoded frame (a number, a code or the time stamp), held inline so that a
// frame is written without allocating; it reads as a std::string_view.
class FrameText {
public:
    static constexpr std::size_t kCapacity = 15;

    FrameText() = default;
    FrameText(const char* text) : FrameText(std::string_view(text)) {}
    FrameText(const std::string& text) : FrameText(std::string_view(text)) {}
    // Longer texts are cut at kCapacity: no field of a frame is longer.
    FrameText(std::string_view text) { assign(text); }
    void assign(std::string_view text) {
        size_ = static_cast<std::uint8_t>(text.size() < kCapacity ? text.size() : kCapacity);
        text.copy(chars_.data(), size_);
    }

    // Writes in place: fill gets room for kCapacity characters and returns how many it wrote.
    template <class Fill>
    void write(Fill fill) {
        const std::size_t n = fill(chars_.data());
        size_ = static_cast<std::uint8_t>(n < kCapacity ? n : kCapacity);
    }

    std::string_view view() const { return {chars_.data(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const { return chars_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool operator==(const FrameText& other) const { return view() == other.view(); }
    // Against any text: "1.5", a std::string, a std::string_view.
    template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, FrameText>) bool operator==(
        const Text& other) const {
        return view() == std::string_view(other);
    }
    friend std::ostream& operator<<(std::ostream& os, const FrameText& t) { return os << t.view(); }

private:
    std::array<char, kCapacity> chars_{};
    std::uint8_t size_ = 0;
};

struct PlayerFrameData {
    FrameText x, y;                          // "123.45"
    FrameText f;                             // "R", "L" or "-"
    std::optional<FrameText> JS;             // "JU", "JR", "JL" for a jump
    FrameText hl, dc, kc;                    // digits as received
    std::optional<std::string_view> killer;  // the killer's player id
    std::optional<bool> respawn;
    bool operator==(const PlayerFrameData&) const = default;
};

struct ShotData {
    std::string BID;       // the shooter's id and the bullet's number
    std::string_view pid;  // the shooter's player id
    FrameText a, ts, posX, posY;
    bool operator==(const ShotData&) const = default;
};

struct HitData {
    std::optional<std::string_view> vid;  // the victim's player id
    int r = 1;
    std::string_view pid;  // the shooter's player id
    bool operator==(const HitData&) const = default;
};

struct FrameTableWriter;  // the decoder's access

// The tables of a decoded frame read like maps from a text key to a record: at, count, size, empty,
// and iteration over (key, record) pairs. Emptied for the next frame, a table keeps its storage.
template <class Record>
class FrameTable {
    struct Entry {
        const std::string* id = nullptr;  // the key when it is a player id of the caller's tables
        std::string ownKey;               // else the key, unless the record carries it (a shot's BID)
        Record record;
        int slot = 0;  // the decoder's fixed index of the key
        const std::string& key() const {
            if constexpr (requires { record.BID; }) return record.BID;
            else return id ? *id : ownKey;
        }
        std::string& ownKeyText() {
            if constexpr (requires { record.BID; }) return record.BID;
            else return ownKey;
        }
    };

public:
    using value_type = std::pair<const std::string&, const Record&>;

    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    // Throws std::out_of_range for a key the frame does not give, as a map's at does.
    const Record& at(std::string_view key) const;

    class iterator {
    public:
        value_type operator*() const { return {entry_->key(), entry_->record}; }
        iterator& operator++() {
            ++entry_;
            return *this;
        }
        bool operator==(const iterator&) const = default;

    private:
        friend class FrameTable;
        explicit iterator(const Entry* entry) : entry_(entry) {}
        const Entry* entry_;
    };
    iterator begin() const { return iterator(entries_.data()); }
    iterator end() const { return iterator(entries_.data() + used_); }

private:
    friend struct FrameTableWriter;

    const Record* find(std::string_view key) const;
    void clear();
    // The record under slot: the one already there, else a new one at the end, named by id.
    Record& put(int slot, const std::string* id);
    // The same, named by prefix + suffix.
    Record& put(int slot, std::string_view prefix, std::string_view suffix);
    // Entries in the order of their slots.
    void sortBySlot();

    Record& add(int slot);

    std::vector<Entry> entries_;
    std::size_t used_ = 0;
    std::vector<std::int16_t> position_;  // slot -> entry, -1 for none
};

// An empty table stands for a key the frame gives nothing for. Players iterate in letter order,
// shots and hits in the order the frame first gives their bullets.
struct DecodedFrame {
    std::optional<FrameText> ts;
    FrameTable<PlayerFrameData> dataM;
    FrameTable<ShotData> shootData;
    FrameTable<HitData> bulletData;
};

extern template class FrameTable<PlayerFrameData>;
extern template class FrameTable<ShotData>;
extern template class FrameTable<HitData>;

class EncodeDecode {
public:
    using LetterTable = std::map<std::string, std::string>;  // "A".."J" -> player id
    using DigitTable = std::map<int, std::string>;           // 0..9 -> player id

    // Reads the letter and digit maps of the store at every decode; keeps nothing between calls.
    explicit EncodeDecode(frame::SetGetClass store) : store_(store) {}

    // A list of one decoded frame.
    std::vector<DecodedFrame> decode(std::string_view text) const;
    // The same into a frame the caller keeps from one state frame to the next.
    void decode(std::string_view text, DecodedFrame& out) const;

    // With explicit tables.
    static DecodedFrame decodeFrame(std::string_view text, const LetterTable& letters, const DigitTable& digits);
    static void decodeFrame(std::string_view text, const LetterTable& letters, const DigitTable& digits,
                            DecodedFrame& out);

    // "s" + the record's `a` (else its `dir`) + "e"; nothing when it has neither.
    static std::optional<std::string> encode(const nlohmann::json& record);

private:
    frame::SetGetClass store_;
};

}  // namespace match
