/*
 * Groups players into rooms and takes each room from its countdown through its match to its
 * closing, using only the times the caller passes in. join seats a player, advance plays the ticks
 * and bot fills that are due, and a tick at 0 with enough members hands the seats to the match
 * host. From then on the room forwards routes and time to its match, until the match can no longer
 * be rejoined. nextDueMs tells the caller when advance is needed next. Closing a room destroys it,
 * so references to it end there.
 */
#include "server/rooms.h"

#include <algorithm>
#include <limits>

namespace server {

namespace {

const char* const kSkins[] = {"r2", "r1", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
// startMatch indexes this by seat position, so it needs at least as many entries as the largest
// room size the constructor allows, which is 10.
const char* const kColours[] = {"r", "o", "y", "g", "t", "a", "b", "p", "v", "m"};
const char* const kBotNames[] = {"Ada", "Brix", "Cole", "Dax", "Echo", "Fenn", "Gale",  "Hex",  "Iva",  "Jinx",
                                 "Kit", "Lux",  "Moss", "Nox", "Onyx", "Pike", "Quill", "Rook", "Sage", "Tarn"};
constexpr const char* kStatNames[] = {"damage", "speed", "health", "distance", "respawn"};
constexpr long long kSecond = 1000;
// Stands in for the bot time once the bots have come, so that std::min picks the next tick.
constexpr long long kNever = std::numeric_limits<long long>::max();

}  // namespace

// Also the RoomOutput given to the match host, so a match's broadcasts and log lines arrive here.
// Rooms are held by unique_ptr, so a room keeps its address when rooms_ grows or shrinks around
// it.
struct Rooms::Room : RoomOutput {
    struct Member {
        Player player;
        bool bot = false;
        bool away = false;  // left the started room's match; a rejoin brings the player back
    };

    Room(Rooms& owner, std::string id) : rooms(owner), rid(std::move(id)) {}

    void broadcast(const json& body) override {
        for (const auto& m : members)
            if (!m.bot && !m.away) rooms.members_.pushTo(m.player.uid, "onChat", body);
    }
    void log(const std::string& line) override { rooms.members_.log(line); }

    // The pointer goes into the members vector and is good only until a member is added or
    // removed.
    Member* member(const std::string& uid) {
        for (auto& m : members)
            if (m.player.uid == uid) return &m;
        return nullptr;
    }
    int people() const {
        return static_cast<int>(std::count_if(members.begin(), members.end(), [](const Member& m) { return !m.bot; }));
    }
    int bots() const { return static_cast<int>(members.size()) - people(); }
    json users() const {
        json list = json::array();
        for (const auto& m : members) list.push_back({{"name", m.player.uid}, {"details", {{"char", m.player.skin}}}});
        return list;
    }

    Rooms& rooms;
    std::string rid;
    std::vector<Member> members;  // in join order
    long long nextTickAt = 0;
    int t = 0;  // the countdown the next tick pushes
    // Fixed when the room opens; later joins do not move it.
    long long botsAt = 0;
    // Set at the first fill even if no bot fitted, so a room is filled at most once.
    bool botsCame = false;
    bool started = false;
    std::string mapId;
    // Null until the room starts. started is set only after this is, so code checks started before
    // it uses the match.
    std::unique_ptr<StartedMatch> match;
    // Kept from the start, so a player who rejoins gets the same data as those who were there.
    json startData;
    long long lastAdvance = 0;
};

Rooms::Rooms(RoomSettings settings, MatchHost& host, RoomMembers& members, std::uint64_t seed)
    : settings_(settings), host_(host), members_(members), random_(seed) {
    // The size is clamped first because the next limits depend on it. At least one seat stays free
    // of bots: a size of 12, a minimum of 0 and 15 bots become 10, 1 and 9.
    settings_.size = std::clamp(settings_.size, 1, 10);
    settings_.minPlayers = std::clamp(settings_.minPlayers, 1, settings_.size);
    settings_.countdownSeconds = std::max(0, settings_.countdownSeconds);
    settings_.bots = std::clamp(settings_.bots, 0, settings_.size - 1);
    settings_.botWaitSeconds = std::max(0, settings_.botWaitSeconds);
}

Rooms::~Rooms() = default;

// Adds ten hex digits from the seeded generator, so the same seed and the same order of calls give
// the same ids.
std::string Rooms::newId(const char* prefix) {
    static const char* hex = "0123456789abcdef";
    std::string id = prefix;
    for (int i = 0; i < 10; ++i) id += hex[random_() % 16];
    return id;
}

Rooms::Room* Rooms::find(const std::string& rid) {
    for (auto& r : rooms_)
        if (r->rid == rid) return r.get();
    return nullptr;
}

const Rooms::Room* Rooms::find(const std::string& rid) const {
    for (const auto& r : rooms_)
        if (r->rid == rid) return r.get();
    return nullptr;
}

// With waiting true this finds a room that has not started, with false one that has. A player sits
// in at most one waiting room, as join checks for one first, but may still be a member of several
// started ones.
Rooms::Room* Rooms::roomOf(const std::string& uid, bool waiting) {
    for (auto& r : rooms_)
        if (r->started != waiting && r->member(uid)) return r.get();
    return nullptr;
}

void Rooms::say(Room& room, const std::string& route, const json& body, const std::string& except) {
    for (const auto& m : room.members)
        if (!m.bot && !m.away && m.player.uid != except) members_.pushTo(m.player.uid, route, body);
}

// ---- joining and leaving ----

Rooms::Room& Rooms::open(long long nowMs) {
    rooms_.push_back(std::make_unique<Room>(*this, newId("R")));
    Room& r = *rooms_.back();
    // The first tick is due at once, so the first player sees the full countdown number without
    // waiting a second.
    r.nextTickAt = nowMs;
    r.t = settings_.countdownSeconds;
    r.botsAt = nowMs + settings_.botWaitSeconds * kSecond;
    r.lastAdvance = nowMs;
    members_.log("room " + r.rid + ": opened (" + std::to_string(settings_.size) + " seats, starts with " +
                 std::to_string(settings_.minPlayers) + ", counts down from " +
                 std::to_string(settings_.countdownSeconds) + " s)");
    return r;
}

json Rooms::join(const Player& player, const std::string& rid, long long nowMs) {
    if (!rid.empty()) {
        // A rejoin needs the room id, a seat in that room and a match that still accepts it. If
        // one is lacking, the request falls through and is treated as a new join.
        if (Room* r = find(rid); r && r->started && r->member(player.uid) && r->match->rejoinSeconds(nowMs) >= 0) {
            r->member(player.uid)->away = false;
            members_.log("room " + r->rid + ": " + player.uid + " rejoins the match");
            return {{"mid", "1"}, {"users", {{"msg", r->startData}}}};
        }
    }
    // Keeps a repeated request from taking a second seat. The member keeps the skin, name and
    // stats of the first request.
    if (Room* r = roomOf(player.uid, true)) {
        members_.log("room " + r->rid + ": " + player.uid + " asks again and stays");
        return {{"users", r->users()}, {"min", settings_.minPlayers}};
    }
    Room* room = nullptr;
    for (auto& r : rooms_)
        if (!r->started && static_cast<int>(r->members.size()) < settings_.size) {
            room = r.get();
            break;
        }
    if (!room) room = &open(nowMs);
    room->members.push_back({player, false, false});
    members_.log("room " + room->rid + ": " + player.uid + " joins with " + player.skin + " (" +
                 std::to_string(room->members.size()) + " of " + std::to_string(settings_.size) + ")");
    // The new player is left out because the reply already lists everyone in the room.
    say(*room, "onActorJoin", {{"name", player.uid}, {"details", {{"char", player.skin}}}}, player.uid);
    return {{"users", room->users()}, {"min", settings_.minPlayers}};
}

// May destroy the room: bots alone do not keep it open. The caller must not touch the room
// afterwards.
void Rooms::removeWaiting(Room& room, const std::string& uid, const char* why) {
    auto it = std::find_if(room.members.begin(), room.members.end(),
                           [&](const Room::Member& m) { return m.player.uid == uid; });
    if (it == room.members.end()) return;
    room.members.erase(it);
    members_.log("room " + room.rid + ": " + uid + " " + why + " (" + std::to_string(room.members.size()) + " of " +
                 std::to_string(settings_.size) + ")");
    say(room, "onActorLeave", {{"name", uid}});
    if (room.people() == 0) close(room.rid, "no one is left");
}

// In a started room the player is only marked away and the match is not told, unlike in
// connectionLost. The seat remains, so a rejoin can clear the mark.
void Rooms::leave(const std::string& uid, long long) {
    if (Room* r = roomOf(uid, true)) {
        removeWaiting(*r, uid, "leaves");
        return;
    }
    for (auto& r : rooms_) {
        auto* m = r->started ? r->member(uid) : nullptr;
        if (m && !m->away) {
            m->away = true;
            members_.log("room " + r->rid + ": " + uid + " leaves the match");
        }
    }
}

void Rooms::connectionLost(const std::string& uid, long long) {
    if (Room* r = roomOf(uid, true)) {
        removeWaiting(*r, uid, "is gone (connection lost)");
        return;
    }
    for (auto& r : rooms_)
        if (auto* m = r->started ? r->member(uid) : nullptr) {
            m->away = true;  // until the player comes back on another connection
            r->match->connectionLost(uid);
            members_.log("room " + r->rid + ": " + uid + "'s connection is lost; the seat stays");
        }
}

// Needs no room id: it takes the first started room that has the player and whose match can still
// be rejoined. Other rooms keep the player away.
bool Rooms::reconnect(const std::string& uid, long long nowMs) {
    for (auto& r : rooms_) {
        auto* m = r->started ? r->member(uid) : nullptr;
        if (!m || r->match->rejoinSeconds(nowMs) < 0) continue;
        m->away = false;
        members_.log("room " + r->rid + ": " + uid + " is back in the match");
        return true;
    }
    return false;
}

// A player may have seats in several started rooms. Those marked away are skipped, and the first
// match that accepts the route ends the search.
bool Rooms::matchRoute(const std::string& uid, const std::string& route, const json& body) {
    for (auto& r : rooms_) {
        const auto* m = r->started ? r->member(uid) : nullptr;
        if (m && !m->away && r->match->handle(uid, route, body)) return true;
    }
    return false;
}

// Callers may pass the room's own rid, which dies with the erase, so the log line has to come
// before it.
void Rooms::close(const std::string& rid, const char* why) {
    auto it = std::find_if(rooms_.begin(), rooms_.end(), [&](const auto& r) { return r->rid == rid; });
    if (it == rooms_.end()) return;
    members_.log("room " + rid + ": closed (" + why + ")");
    rooms_.erase(it);
}

// ---- time ----

void Rooms::tick(Room& room, long long at) {
    say(room, "onChat", {{"t", room.t}});
    // Counts from the moment the tick was due, not from the caller's clock, so a late advance does
    // not shift the rhythm. Called at 2500 ms, it still plays the ticks of 1000 and 2000.
    room.nextTickAt = at + kSecond;
    // A countdown of 2 in a room opened at 0 ms pushes 2, 1 and 0 at 0, 1000 and 2000 ms. Only the
    // tick that pushed 0 goes on to start the match or begin again.
    if (room.t > 0) {
        --room.t;
        return;
    }
    if (static_cast<int>(room.members.size()) >= settings_.minPlayers) {
        // A failed start closes the room, so nothing may use it after this call.
        startMatch(room, at);
        return;
    }
    members_.log("room " + room.rid + ": " + std::to_string(room.members.size()) + " of " +
                 std::to_string(settings_.minPlayers) + " players at 0: the countdown starts over");
    room.t = settings_.countdownSeconds;
}

void Rooms::fillWithBots(Room& room) {
    // Must be set before the early return below: otherwise a full room's bot time would stay due
    // and the loop in advance would never end.
    room.botsCame = true;
    const int seats = settings_.size - static_cast<int>(room.members.size());
    // Limited by both free seats and the bot quota: 10 seats with 3 people and a quota of 9 give
    // min(7, 9) = 7 bots.
    const int n = std::min(seats, settings_.bots - room.bots());
    if (n <= 0) return;
    json list = json::array();
    for (int i = 0; i < n; ++i) {
        Player bot;
        bot.uid = newId("bot-");
        // A name no one in the room has yet (there are more names than seats).
        const std::size_t first = random_() % std::size(kBotNames);
        for (std::size_t k = 0; k < std::size(kBotNames); ++k) {
            const char* name = kBotNames[(first + k) % std::size(kBotNames)];
            const bool taken = std::any_of(room.members.begin(), room.members.end(),
                                           [&](const auto& m) { return m.player.username == name; });
            if (!taken) {
                bot.username = name;
                break;
            }
        }
        if (bot.username.empty()) bot.username = kBotNames[first];
        bot.skin = kSkins[random_() % std::size(kSkins)];
        // Gives 5 to 30 in steps of 5; a remainder of 3, for example, makes 5 * 4 = 20.
        for (const char* stat : kStatNames) bot.stats[stat] = 5 * static_cast<int>(1 + random_() % 6);
        // Added inside the loop so that the name check for the next bot sees this one.
        room.members.push_back({bot, true, false});
        list.push_back({{"name", bot.uid}, {"details", {{"char", bot.skin}}}});
    }
    members_.log("room " + room.rid + ": " + std::to_string(n) + " bots join (" + std::to_string(room.members.size()) +
                 " of " + std::to_string(settings_.size) + ")");
    say(room, "onActorsJoin", list);
}

void Rooms::startMatch(Room& room, long long at) {
    RoomStart start;
    start.rid = room.rid;
    start.mapId = "M" + std::to_string(1 + random_() % 6);
    start.nowMs = at;
    // Letter, digit and colour all follow from join order: the third member gets 'C', 2 and "y".
    for (std::size_t i = 0; i < room.members.size(); ++i) {
        const auto& m = room.members[i];
        RoomSeat seat;
        seat.uid = m.player.uid;
        seat.username = m.player.username;
        seat.skin = m.player.skin;
        seat.letter = static_cast<char>('A' + i);
        seat.digit = static_cast<int>(i);
        seat.colour = kColours[i];
        seat.bot = m.bot;
        seat.stats = m.player.stats;
        start.seats.push_back(std::move(seat));
    }
    room.match = host_.start(start, room);
    // close destroys the room, so the function has to return without touching it again.
    if (!room.match) {
        close(room.rid, "the match host started no match");
        return;
    }
    room.started = true;
    room.mapId = start.mapId;
    room.startData = room.match->startData();
    room.lastAdvance = at;
    members_.log("room " + room.rid + ": starts on " + room.mapId + " with " + std::to_string(room.people()) +
                 " people and " + std::to_string(room.bots()) + " bots");
    room.broadcast({{"msg", room.startData}});
}

void Rooms::advance(long long nowMs) {
    // Works from a copy of the ids because closing a room erases it from rooms_, which would break
    // a direct walk over it.
    std::vector<std::string> ids;
    for (const auto& r : rooms_) ids.push_back(r->rid);
    for (const auto& rid : ids) {
        Room* room = find(rid);
        // Catches up one event at a time in order of due time, so a long gap between calls plays
        // the same sequence as frequent calls.
        while (room && !room->started) {
            const long long bots = room->botsCame ? kNever : room->botsAt;
            const long long next = std::min(room->nextTickAt, bots);
            if (next > nowMs) break;
            // On a tie the bots come first, so they count towards the minimum. With a countdown
            // and a bot wait of 5 s each, both fall at 5000 ms, and the tick that pushes 0 already
            // sees the filled room.
            if (bots <= room->nextTickAt) fillWithBots(*room);
            else tick(*room, next);
            room = find(rid);  // a start that fails closes it
        }
        // A room that started in the loop above goes straight on to its first match step in the
        // same call.
        if (!room || !room->started) continue;
        room->match->advance(nowMs);
        room->lastAdvance = nowMs;
        if (room->match->rejoinSeconds(nowMs) < 0) close(rid, "the match is over");
    }
}

// Takes the earliest moment over all rooms. It may already lie in the past when advance is late,
// so the caller has to handle a negative wait.
std::optional<long long> Rooms::nextDueMs() const {
    std::optional<long long> due;
    auto take = [&](long long t) { due = due ? std::min(*due, t) : t; };
    for (const auto& r : rooms_) {
        if (!r->started) {
            take(std::min(r->nextTickAt, r->botsCame ? kNever : r->botsAt));
            continue;
        }
        // A started room is looked at every second at least, to close it once its match is over.
        take(r->lastAdvance + kSecond);
        if (auto m = r->match->nextDueMs()) take(*m);
    }
    return due;
}

// The away mark plays no part, so a player who left gets the same answer as one who stayed. An
// unknown or waiting room, or a uid without a seat there, gives -1.
int Rooms::rejoinSeconds(const std::string& uid, const std::string& rid, long long nowMs) const {
    const Room* r = find(rid);
    if (!r || !r->started) return -1;
    for (const auto& m : r->members)
        if (m.player.uid == uid) return r->match->rejoinSeconds(nowMs);
    return -1;
}

json Rooms::status() const {
    json list = json::array();
    for (const auto& r : rooms_) {
        json members = json::array();
        for (const auto& m : r->members) members.push_back({{"uid", m.player.uid}, {"bot", m.bot}, {"away", m.away}});
        list.push_back(
            {{"rid", r->rid}, {"started", r->started}, {"t", r->t}, {"map", r->mapId}, {"members", members}});
    }
    return list;
}

}  // namespace server
