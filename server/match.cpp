#include "server/match.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "server/entry_module.h"
#include "server/options.h"
#include "server/player_store.h"

namespace server {
namespace {

constexpr int kMaxSeats = 10;
constexpr int kMinResultsDelayMs = 100;
constexpr int kShotWaitMs = 150;         // a shot asked for while the gun reloads is kept this long
constexpr double kSpawnElbowRoom = 300;  // a respawn point this close to a live fighter is avoided

std::optional<int> shotAngle(const json& body) {
    // Exactly one string element is accepted; any other shape counts as malformed.
    if (!body.is_array() || body.size() != 1 || !body[0].is_string()) return std::nullopt;
    const std::string& s = body[0].get_ref<const std::string&>();
    if (s == "s0e") return 0;
    if (s == "s180e") return 180;
    return std::nullopt;
}

// For positive steps and values from zero up: 505 with step 10 gives 514 / 10 * 10 = 510.
int roundUpTo(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

MatchSettings matchSettings(const Options& opts) {
    MatchSettings s;
    s.lengthSeconds = opts.match.lengthSeconds;
    s.countdownSeconds = opts.match.countdownSeconds;
    s.matchXp = opts.match.matchXp;
    s.killXp = opts.match.killXp;
    s.boostGems = opts.prices.boostGems;
    s.boostXp = opts.prices.boostXp;
    return s;
}

Match::Match(MatchSetup setup, Arena arena, MatchSettings settings, MatchOutput& out, PlayerStore* store,
             std::uint64_t seed)
    : setup_(std::move(setup)), arena_(std::move(arena)), settings_(settings), out_(out), store_(store), random_(seed) {
    // The frame length grows to the next divisor of 1000, so 30 becomes 40. Whole seconds then
    // always fall on a frame.
    settings_.frameMs = std::clamp(settings_.frameMs, 10, 1000);
    while (1000 % settings_.frameMs != 0) ++settings_.frameMs;
    // The step shrinks until it divides the frame: with a 40 ms frame, 15 becomes 10. tick() tests
    // for exact multiples of a second and of a frame, which would be missed if the step did not
    // divide them.
    settings_.stepMs = std::clamp(settings_.stepMs, 1, settings_.frameMs);
    while (settings_.frameMs % settings_.stepMs != 0) --settings_.stepMs;
    settings_.countdownSeconds = std::max(0, settings_.countdownSeconds);
    settings_.lengthSeconds = std::max(1, settings_.lengthSeconds);
    // Rounding to whole steps puts the results time exactly on a tick.
    settings_.resultsDelayMs = roundUpTo(std::max(kMinResultsDelayMs, settings_.resultsDelayMs), settings_.stepMs);

    std::set<std::string> uids;
    std::set<char> letters;
    std::set<int> digits;
    std::vector<MatchSeat> kept;
    for (MatchSeat& seat : setup_.seats) {
        // Frames and marks name a fighter only by letter or digit, so each must be in range and
        // belong to one seat.
        const bool fits = seat.letter >= 'A' && seat.letter <= 'J' && seat.digit >= 0 && seat.digit <= 9 &&
                          !seat.uid.empty() && int(kept.size()) < kMaxSeats;
        if (!fits || !uids.insert(seat.uid).second || !letters.insert(seat.letter).second ||
            !digits.insert(seat.digit).second) {
            out_.log("match " + setup_.rid + ": seat " + seat.uid + " left out (letter, digit or uid taken)");
            continue;
        }
        kept.push_back(std::move(seat));
    }
    setup_.seats = std::move(kept);

    const auto& spawns = arena_.spawns();
    for (std::size_t i = 0; i < setup_.seats.size(); ++i) {
        Fighter f;
        f.seat = setup_.seats[i];
        f.params = fighterParams(f.seat.skin, f.seat.stats);
        // Seats beyond the number of spawn points wrap round: with three points, the fourth seat
        // gets the first one again.
        f.spawn = f.seat.spawn.value_or(spawns.empty() ? Point{} : spawns[i % spawns.size()]);
        f.body.x = f.spawn.x;
        f.body.y = f.spawn.y;
        f.brain.wander = random_.chance(0.5) ? 1 : -1;
        fighters_.push_back(std::move(f));
    }
}

long long Match::playStart() const { return startMs_ + 1000LL * settings_.countdownSeconds; }
long long Match::endTime() const { return playStart() + 1000LL * settings_.lengthSeconds; }
long long Match::resultsTime() const { return endTime() + settings_.resultsDelayMs; }

void Match::start(long long nowMs) {
    if (phase_ != Phase::Waiting) return;
    startMs_ = nowMs;
    // Setting the clock one step back makes the advance() below run a tick at nowMs itself, which
    // sends the first countdown value and frame.
    doneUntil_ = nowMs - settings_.stepMs;
    phase_ = Phase::Countdown;
    out_.log("match " + setup_.rid + " on " + setup_.mapId + " with " + std::to_string(fighters_.size()) +
             " fighters starts");
    advance(nowMs);
}

void Match::advance(long long nowMs) {
    if (phase_ == Phase::Waiting) return;
    // A late call catches up step by step rather than in one large jump. With doneUntil_ at 100, a
    // step of 10 and now at 135, it runs 110, 120 and 130; the remaining 5 ms wait for the next
    // call.
    while (phase_ != Phase::Finished && doneUntil_ + settings_.stepMs <= nowMs) {
        const long long t = doneUntil_ + settings_.stepMs;
        tick(t);
        doneUntil_ = t;
    }
}

std::optional<long long> Match::nextDueMs() const {
    if (phase_ == Phase::Waiting || phase_ == Phase::Finished) return std::nullopt;
    if (phase_ == Phase::Ending) return resultsTime();
    const long long rel = doneUntil_ - startMs_;
    // Gives the first frame boundary after the last finished tick: 60 ms into the match with 50 ms
    // frames, that is 100 ms.
    return startMs_ + (rel / settings_.frameMs + 1) * settings_.frameMs;
}

void Match::tick(long long t) {
    now_ = t;
    const long long rel = t - startMs_;
    // Play is switched on further down in the tick at playStart(), so the first movement comes one
    // step later, after wtm 0 has gone out.
    if (phase_ == Phase::Playing && t > playStart()) step(t);

    if (rel % 1000 == 0 && phase_ != Phase::Ending) {
        const long long second = rel / 1000;
        const long long countdown = settings_.countdownSeconds;
        if (second <= countdown) out_.broadcast({{"wtm", countdown - second}});
        if (second == countdown) phase_ = Phase::Playing;
        // At the second where the countdown ends, both wtm 0 and the full tm are sent, in that
        // order.
        if (second >= countdown && second <= countdown + settings_.lengthSeconds)
            out_.broadcast({{"tm", countdown + settings_.lengthSeconds - second}});
    }
    if (rel % settings_.frameMs == 0 && t <= endTime()) writeFrame(t);

    // This follows the tm and frame pushes, so tm 0 and the last frame precede EOG.
    if (t == endTime()) {
        phase_ = Phase::Ending;
        bullets_.clear();
        out_.log("match " + setup_.rid + " ends");
        if (faults_.eogWithData) {
            out_.broadcast({{"EOG", true}, {"data", results()}});
            phase_ = Phase::Finished;
        } else {
            out_.broadcast({{"EOG", true}});
        }
    } else if (phase_ == Phase::Ending && t >= resultsTime()) {
        out_.broadcast({{"data", results()}});
        phase_ = Phase::Finished;
    }
}

void Match::step(long long t) {
    // Bots decide once per frame, not once per step, and before the fighters move, so their
    // choices take effect in this same step.
    if ((t - startMs_) % settings_.frameMs == 0) think();
    const double dt = settings_.stepMs / 1000.0;
    const Physics& ph = settings_.physics;
    for (std::size_t i = 0; i < fighters_.size(); ++i) {
        Fighter& f = fighters_[i];
        // Respawning precedes movement, so a fighter that comes back can move and shoot in the
        // same step.
        if (!f.alive && t >= f.respawnAt) respawn(f);
        if (f.alive) {
            f.body.vx = f.move * f.params.runSpeed;
            if (f.jumpWanted && f.body.onGround) {
                // y grows downwards, so a jump is a negative speed.
                f.body.vy = -ph.jumpSpeed;
                f.body.onGround = false;
            }
            // The wish is dropped even when the fighter was in the air; a jump asked for in flight
            // is not saved for the landing.
            f.jumpWanted = false;
        } else {
            f.body.vx = 0;
        }
        // Dead fighters are moved too, with no sideways speed, so a body killed in mid-air still
        // falls.
        f.blocked = moveBody(arena_, ph, f.body, dt).blocked;
        if (f.body.y - ph.halfHeight > arena_.height() + 1000) {
            out_.log("match " + setup_.rid + ": " + f.seat.uid + " fell out of the arena, put back at its spawn");
            f.body = Body{f.spawn.x, f.spawn.y};
        }
        // A shot asked for at 1000 while the gun is ready again at 1140 is fired; if the gun is
        // ready only at 1160, the wish has expired.
        if (f.shotWanted && t - f.shotAskedAt > kShotWaitMs) f.shotWanted.reset();
        if (f.alive && f.shotWanted && t >= f.nextShotAt) {
            shoot(i, *f.shotWanted);
            f.nextShotAt = t + f.params.fireIntervalMs;
            f.shotWanted.reset();
        }
    }
    // Bullets fly after all fighters have moved, so hits use this step's positions and a new
    // bullet already travels in the step that fired it.
    fly(dt);
}

void Match::think() {
    for (Fighter& f : fighters_) {
        if (!f.seat.bot || !f.alive) continue;
        BotSight sight;
        sight.me = f.body;
        sight.params = f.params;
        sight.blocked = f.blocked;
        for (const Fighter& o : fighters_)
            if (&o != &f && o.alive) sight.others.push_back({o.body.x, o.body.y});
        const BotChoice c = decideBot(arena_, settings_.physics, sight, f.brain, random_);
        f.move = c.move;
        // Keeps a jump that is already pending; a bot's choice not to jump does not cancel it.
        f.jumpWanted = f.jumpWanted || c.jump;
        if (c.shootAngle) {
            f.shotWanted = *c.shootAngle;
            f.shotAskedAt = now_;
        }
    }
}

void Match::shoot(std::size_t i, int angle) {
    Fighter& f = fighters_[i];
    const int number = f.nextBullet;
    // Bullet numbers run from 0 to 99 and then start again, separately for each fighter.
    f.nextBullet = (f.nextBullet + 1) % 100;
    const double x = f.body.x, y = f.body.y - settings_.physics.muzzleLift;
    // The shot is recorded twice: here for the next frame, and in bullets_ for the simulation.
    f.shots.push_back({number, x, y, angle});
    bullets_.push_back({i, number, x, y, angle == 180 ? -1 : 1, double(f.params.bulletRange)});
}

void Match::fly(double dt) {
    const Physics& ph = settings_.physics;
    for (std::size_t k = 0; k < bullets_.size();) {
        Bullet& b = bullets_[k];
        // The last stretch is cut to the remaining range: at speed 1000 and a 10 ms step a bullet
        // covers 10, but only 4 if 4 is left.
        const double len = std::min(fighters_[b.shooter].params.bulletSpeed * dt, b.left);
        std::optional<double> toVictim;
        std::size_t victim = 0;
        for (std::size_t j = 0; j < fighters_.size(); ++j) {
            const Fighter& v = fighters_[j];
            if (j == b.shooter || !v.alive) continue;
            const auto d = bulletReaches(ph, b.x, b.y, b.dir, len, v.body.x, v.body.y);
            // The nearest fighter on the path is hit; at equal distance the one seated first keeps
            // the hit.
            if (d && (!toVictim || *d < *toVictim)) {
                toVictim = d;
                victim = j;
            }
        }
        const auto toWall = bulletContact(arena_, ph, b.x, b.y, b.dir, len);
        bool gone = false;
        // A fighter at the same distance as the wall is still hit.
        if (toVictim && (!toWall || *toVictim <= *toWall)) {
            hit(b.shooter, victim, b, b.x + b.dir * *toVictim);
            gone = true;
        } else if (toWall) {
            gone = true;
        } else {
            b.x += b.dir * len;
            b.left -= len;
            gone = b.left <= 0;
        }
        // Erasing moves the next bullet into slot k, so k advances only when the bullet stays.
        if (gone) bullets_.erase(bullets_.begin() + static_cast<std::ptrdiff_t>(k));
        else ++k;
    }
}

void Match::hit(std::size_t shooter, std::size_t victim, const Bullet& b, double x) {
    Fighter& s = fighters_[shooter];
    Fighter& v = fighters_[victim];
    // Toughness divides the damage: 20 against toughness 2 takes 10. The floor of 0.1 avoids a
    // division by zero and limits the factor to ten.
    v.health -= s.params.damage / std::max(0.1, v.params.toughness);
    s.hits.push_back({b.number, x, b.y, b.dir < 0 ? 180 : 0, v.seat.digit});
    if (v.health > 0) return;
    v.health = 0;
    v.alive = false;
    v.deaths += 1;
    s.kills += 1;
    v.respawnAt = now_ + settings_.respawnMs;
    // Wishes are cleared at death so that the fighter does not act on old ones when it returns.
    v.move = 0;
    v.jumpWanted = false;
    v.shotWanted.reset();
    const char killer = static_cast<char>('0' + s.seat.digit);
    v.marks.push_back(killer);
    if (faults_.repeatKillMark) v.marks.push_back(killer);
    out_.log("match " + setup_.rid + ": " + s.seat.uid + " killed " + v.seat.uid);
}

void Match::respawn(Fighter& f) {
    const auto& spawns = arena_.spawns();
    std::vector<Point> clear;
    for (const Point& p : spawns) {
        const bool crowded = std::any_of(fighters_.begin(), fighters_.end(), [&](const Fighter& o) {
            return &o != &f && o.alive && std::hypot(o.body.x - p.x, o.body.y - p.y) < kSpawnElbowRoom;
        });
        if (!crowded) clear.push_back(p);
    }
    // When every point is crowded the choice falls back to all of them, and an arena without
    // points uses the fighter's own start.
    const auto& from = clear.empty() ? spawns : clear;
    const Point at = from.empty() ? f.spawn : from[random_.below(from.size())];
    f.body = Body{at.x, at.y};
    f.health = 100;
    f.alive = true;
    f.move = 0;
    f.nextShotAt = 0;
    // Queued behind a killer digit that has not been sent yet, so the death is shown before the
    // return.
    f.marks.push_back('Q');
}

void Match::writeFrame(long long t) {
    std::vector<FrameBlock> blocks;
    blocks.reserve(fighters_.size());
    for (Fighter& f : fighters_) {
        FrameBlock b;
        b.letter = f.seat.letter;
        b.x = f.body.x;
        b.y = f.body.y;
        if (!f.body.onGround) b.code = f.body.vx > 0 ? 'N' : f.body.vx < 0 ? 'O' : 'M';
        else b.code = !f.alive || f.move == 0 ? '-' : f.move > 0 ? 'R' : 'L';
        // Rounding up keeps a living fighter at 1 or more: health 0.4 is sent as 1, and 0 is left
        // for the dead.
        b.health = f.alive ? std::clamp(static_cast<int>(std::ceil(f.health)), 1, 100) : 0;
        b.deaths = f.deaths;
        b.kills = f.kills;
        // A frame carries one mark per fighter; further marks wait for later frames.
        if (!f.marks.empty()) {
            b.mark = f.marks.front();
            f.marks.pop_front();
        }
        b.shots = std::move(f.shots);
        b.hits = std::move(f.hits);
        // A moved-from vector has no specified content, so it is emptied before new shots are
        // collected.
        f.shots.clear();
        f.hits.clear();
        blocks.push_back(std::move(b));
    }
    const FrameFault fault = malformNext_;
    // Cleared at once, so the fault spoils a single frame.
    malformNext_ = FrameFault::None;
    out_.broadcast({{"msg", server::writeFrame(t - faults_.lateMs, std::move(blocks), fault)}});
}

// This also stores the gains through resultOf(), so it must run once per match; tick() moves to
// Finished straight after each call.
json Match::results() {
    std::vector<std::size_t> order(fighters_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const Fighter &x = fighters_[a], &y = fighters_[b];
        // More kills come first, then fewer deaths; the stable sort leaves full ties in seat
        // order. The first entry wins only with at least one kill.
        return x.kills != y.kills ? x.kills > y.kills : x.deaths < y.deaths;
    });
    json data = json::object();
    for (std::size_t i = 0; i < fighters_.size(); ++i) {
        const Fighter& f = fighters_[i];
        const bool winner = !order.empty() && order.front() == i && f.kills > 0;
        data[f.seat.uid] = resultOf(f, winner);
    }
    return data;
}

json Match::resultOf(const Fighter& f, bool winner) {
    // With 100 for the match and 50 per kill, three kills give 250.
    const long long gained = settings_.matchXp + static_cast<long long>(settings_.killXp) * f.kills;
    std::optional<Player> p;
    if (!f.seat.bot && store_) p = store_->find(f.seat.uid);
    // Bots, and players without a stored profile, get a result made from this match alone, and
    // nothing is saved.
    if (!p) {
        return {{"points", 0},
                {"profile",
                 {{"chars", json::array({f.seat.skin}).dump()},
                  {"exp", gained},
                  {"gems", 0},
                  {"kills", f.kills},
                  {"medals", winner ? 1 : 0}}},
                {"boost", {{"gems", 0}, {"xp", 0}, {"games", 0}}}};
    }
    // The level is taken before the experience is added, as each level gained is worth one point.
    const int before = levelOf(p->exp);
    p->exp += gained;
    p->points += std::max(0, levelOf(p->exp) - before);
    p->kills += f.kills;
    if (winner) p->medals += 1;
    p->boostGems = settings_.boostGems;
    p->boostXp = settings_.boostXp;
    p->boostGames = 1;
    if (!store_->update(*p)) out_.log("match " + setup_.rid + ": cannot store the result of " + f.seat.uid);
    return {{"points", p->points},
            {"profile",
             {{"chars", p->chars}, {"exp", p->exp}, {"gems", p->gems}, {"kills", p->kills}, {"medals", p->medals}}},
            {"boost", {{"gems", p->boostGems}, {"xp", p->boostXp}, {"games", p->boostGames}}}};
}

bool Match::intent(const std::string& uid, const std::string& name, const json& body) {
    Fighter* f = find(uid);
    if (!f) return false;
    std::optional<int> angle;
    if (name == "shoot") {
        angle = shotAngle(body);
        if (!angle) return false;
    } else if (name != "moveRight" && name != "moveLeft" && name != "stop" && name != "jump") {
        return false;
    }
    // Checked after the validation above, so a malformed intent is refused in any phase, while a
    // valid one that comes too early or from a dead fighter counts as taken but does nothing.
    if (phase_ != Phase::Playing || !f->alive) return true;
    if (name == "moveRight") f->move = 1;
    else if (name == "moveLeft") f->move = -1;
    else if (name == "stop") f->move = 0;
    else if (name == "jump") f->jumpWanted = true;
    else {
        f->shotWanted = *angle;
        f->shotAskedAt = doneUntil_;  // intents come between ticks
    }
    return true;
}

void Match::connectionLost(const std::string& uid) {
    if (Fighter* f = find(uid)) {
        f->move = 0;
        f->jumpWanted = false;
        f->shotWanted.reset();
    }
}

bool Match::hasSeat(const std::string& uid) const { return find(uid) != nullptr; }

int Match::rejoinSeconds(long long nowMs) const {
    switch (phase_) {
        case Phase::Waiting: return settings_.countdownSeconds + settings_.lengthSeconds;
        case Phase::Countdown:
        // Rounds up to whole seconds: 1001 ms left gives 2, and 1 ms still gives 1.
        case Phase::Playing: return static_cast<int>(std::max(0LL, (endTime() - nowMs + 999) / 1000));
        case Phase::Ending: return 0;
        case Phase::Finished: return -1;
    }
    return -1;
}

json Match::startData() const {
    json data = {{"mid", "1"}, {"rid", setup_.rid}};
    for (const Fighter& f : fighters_) {
        // The letter is wrapped in a string because the JSON library would store a plain char as a
        // number.
        data[f.seat.uid] = {{"i", std::string(1, f.seat.letter)},
                            {"n", f.seat.digit},
                            {"username", f.seat.username},
                            {"s", f.seat.skin},
                            {"c", f.seat.colour},
                            {"x", f.spawn.x},
                            {"y", f.spawn.y},
                            {"bS", f.params.bulletSpeed},
                            {"bR", f.params.bulletRange},
                            {"m", setup_.mapId}};
    }
    return data;
}

std::vector<Match::FighterState> Match::fighters() const {
    std::vector<FighterState> out;
    for (const Fighter& f : fighters_)
        out.push_back({f.seat.uid, f.seat.letter, f.body, f.health, f.alive, f.deaths, f.kills, f.seat.bot});
    return out;
}

Match::Fighter* Match::find(const std::string& uid) {
    for (Fighter& f : fighters_)
        if (f.seat.uid == uid) return &f;
    return nullptr;
}

const Match::Fighter* Match::find(const std::string& uid) const {
    for (const Fighter& f : fighters_)
        if (f.seat.uid == uid) return &f;
    return nullptr;
}

}  // namespace server
