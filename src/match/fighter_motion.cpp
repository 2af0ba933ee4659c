/*
 * Turns player records into buffered states, buffered states into a drawing position, and a
 * state's codes into animation changes. FighterState::of refuses records that cannot be placed,
 * StateBuffer::push keeps the newest ones, and interpolate finds the two neighbours around the
 * render time. applyCodes compares a state's codes with the flag its caller keeps, so a repeated
 * code does not start its animation again.
 */
#include "match/fighter_motion.h"

#include <algorithm>
#include <cmath>

namespace match {

MoveCode moveCodeOf(const std::optional<std::string>& f) {
    if (!f || f->size() != 1) return MoveCode::None;
    switch ((*f)[0]) {
        case 'R': return MoveCode::Right;
        case 'L': return MoveCode::Left;
        case '-': return MoveCode::Stop;
        default: return MoveCode::None;
    }
}

JumpCode jumpCodeOf(const std::optional<std::string>& js) {
    if (!js) return JumpCode::None;
    if (*js == "JU") return JumpCode::Up;
    if (*js == "JR") return JumpCode::Right;
    if (*js == "JL") return JumpCode::Left;
    return JumpCode::None;
}

std::optional<FighterState> FighterState::of(const frame::PlayerInfo& info) {
    if (!info.ts || !info.x || !info.y) return std::nullopt;
    // A NaN time would fail the comparison in interpolate and spoil its result.
    if (!std::isfinite(*info.ts) || !std::isfinite(*info.x) || !std::isfinite(*info.y)) return std::nullopt;
    return FighterState{*info.ts, *info.x, *info.y, moveCodeOf(info.f), jumpCodeOf(info.JS)};
}

void StateBuffer::push(const FighterState& s) {
    // Adding kCapacity - 1 steps back by one without taking an unsigned index below 0: from 0 it
    // goes to 20. In a full ring that slot holds the oldest state, which is overwritten.
    head_ = (head_ + kCapacity - 1) % kCapacity;
    ring_[head_] = s;
    size_ = std::min(size_ + 1, kCapacity);
}

std::optional<Interpolated> interpolate(const StateBuffer& buffer, double renderTime) {
    const std::size_t n = buffer.size();
    if (n < 2) return std::nullopt;
    std::size_t i = n - 1;  // the oldest, when no state is at or before the render time
    for (std::size_t k = 0; k < n; ++k) {
        if (buffer.at(k).ts <= renderTime) {
            i = k;
            break;
        }
    }
    const FighterState& a = buffer.at(i);
    const FighterState& b = buffer.at(i == 0 ? 0 : i - 1);
    const double span = b.ts - a.ts;
    // With a.ts 1000, b.ts 1050 and a render time of 1020, t is 0.4.
    const double t = span > 1 ? std::min(1.0, (renderTime - a.ts) / span) : 0.0;
    return Interpolated{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, &b};
}

bool isStaleState(double ageMs, double roundTripMs, std::size_t buffered) {
    return buffered > 2 && ageMs > std::max(roundTripMs, kRenderDelayMs);
}

CodeAction applyCodes(MovementFlag& flag, MoveCode f, JumpCode js, bool alive) {
    CodeAction out;
    if (!alive) return out;
    const bool jump = js != JumpCode::None;
    auto run = [&] {
        // Both run flags are set, so turning from right to left changes the facing without
        // restarting the run.
        flag = {1, 1, 0, 0};
        out.start = StartAnimation::Run;
    };
    switch (f) {
        case MoveCode::Right:
            out.face = Facing::Right;
            if (flag.mFR == 0 && !jump) run();
            break;
        case MoveCode::Left:
            out.face = Facing::Left;
            if (flag.mFL == 0 && !jump) run();
            break;
        case MoveCode::Stop:
            if (!jump && flag.mFS == 0) {
                flag = {0, 0, 1, 0};
                out.start = StartAnimation::Idle;
            }
            break;
        case MoveCode::None: break;
    }
    if (jump && flag.mFJ == 0) {
        flag = {0, 0, 0, 1};
        out.start = StartAnimation::Jump;
        out.leaveGround = true;
    }
    return out;
}

}  // namespace match
