#pragma once
// How a fighter follows the server: the short buffer of received states, the interpolation 150 ms
// behind the server clock, the stale rule of the local player's states and the machine that turns
// movement and jump codes into animations. Plain values and functions, free of display and
// physics, so that each rule can be checked on its own.

#include <array>
#include <cstddef>
#include <optional>

#include "frame/records.h"

namespace match {

// How far behind the server clock fighters are drawn, in ms.
inline constexpr double kRenderDelayMs = 150;

enum class MoveCode : unsigned char { None, Right, Left, Stop };  // none: the state carries no code
enum class JumpCode : unsigned char { None, Up, Right, Left };    // "JU", "JR", "JL"

MoveCode moveCodeOf(const std::optional<std::string>& f);
JumpCode jumpCodeOf(const std::optional<std::string>& js);

// One buffered state: where the server had the fighter, when, and with which codes.
struct FighterState {
    double ts = 0;  // server clock, ms
    double x = 0, y = 0;
    MoveCode f = MoveCode::None;
    JumpCode js = JumpCode::None;

    // Nothing when the record lacks its time or position (it cannot be placed).
    static std::optional<FighterState> of(const frame::PlayerInfo& info);
};

// The received states, newest first, at most 21. A push onto a full buffer first drops the oldest.
class StateBuffer {
public:
    static constexpr std::size_t kCapacity = 21;

    // at(0) is the newest.
    void push(const FighterState& s);
    void dropOldest() {
        if (size_ > 0) --size_;
    }
    const FighterState& at(std::size_t i) const { return ring_[(head_ + i) % kCapacity]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    std::array<FighterState, kCapacity> ring_{};
    std::size_t head_ = 0;  // index of the newest
    std::size_t size_ = 0;
};

// Where to draw a fighter at one render time.
struct Interpolated {
    double x = 0, y = 0;
    const FighterState* newer = nullptr;  // the state whose codes apply (b)
};

// Nothing with fewer than two states. The older state a is the newest one stamped at or before the
// render time (the oldest when none is); b is the state after it (a itself when a is the newest).
// t = (render time - a.ts) / (b.ts - a.ts), 0 when they lie 1 ms or less apart, capped at 1 but not
// raised to 0: a render time before the oldest state extends the line backwards.
std::optional<Interpolated> interpolate(const StateBuffer& buffer, double renderTime);

// A local state is stale when it is older than the larger of the round trip and 150 ms, once the
// buffer holds more than 2 states.
bool isStaleState(double ageMs, double roundTripMs, std::size_t buffered);

// Stale local states in a row. It asks for a reconnect from the 100th on, for as long as they keep
// coming, so a moment at which the reconnect could not start is not the last chance.
class StaleCounter {
public:
    static constexpr int kReconnectAt = 100;
    void stale() { ++count_; }
    void fresh() { count_ = 0; }
    void reset() { count_ = 0; }
    int count() const { return count_; }
    bool wantsReconnect() const { return count_ >= kReconnectAt; }

private:
    int count_ = 0;
};

// Which animation the state codes last started: run (mFR and mFL together), idle, jump.
struct MovementFlag {
    int mFR = 0, mFL = 0, mFS = 0, mFJ = 0;
    bool operator==(const MovementFlag&) const = default;
};

enum class Facing : unsigned char { Unchanged, Right, Left };
enum class StartAnimation : unsigned char { None, Run, Idle, Jump };

// What applying one state's codes asks of a fighter.
struct CodeAction {
    Facing face = Facing::Unchanged;  // flip the figure and set the next shot's direction
    StartAnimation start = StartAnimation::None;
    bool leaveGround = false;  // a jump started: onGround becomes false
    bool operator==(const CodeAction&) const = default;
};

// The code machine; a dead fighter's codes change nothing.
CodeAction applyCodes(MovementFlag& flag, MoveCode f, JumpCode js, bool alive);

}  // namespace match
