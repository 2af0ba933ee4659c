/*
 * Connects rooms to the arena matches they run. start loads the map and wraps a Match in a
 * Running, which passes the room's calls on to it and carries the match's broadcasts and log lines
 * back to the room. Running objects enter themselves in the host's running_ list, so that a
 * requested malformed frame reaches all of them. On every advance the switches are read first,
 * then the match is started if it has not been, due connection drops are made, and the match moves
 * on.
 */
#include "server/match_host.h"

#include <algorithm>

#include "server/match_arena.h"
#include "server/switches.h"

namespace server {

namespace {

constexpr const char* kGameRoutes = "connector.gameHandler.";

// Each stat is held within 5 to 30, so a 40 counts as 30 and a 0 as 5.
Stats statsOf(const json& j) {
    auto stat = [&](const char* name) { return static_cast<int>(std::clamp<long long>(intField(j, name, 5), 5, 30)); };
    return {stat("damage"), stat("speed"), stat("health"), stat("distance"), stat("respawn")};
}

MatchSetup setupOf(const RoomStart& start) {
    MatchSetup setup{start.rid, start.mapId, {}};
    for (const RoomSeat& s : start.seats) {
        MatchSeat seat;
        seat.uid = s.uid;
        seat.username = s.username;
        seat.skin = s.skin;
        seat.letter = s.letter;
        seat.digit = s.digit;
        seat.colour = s.colour;
        seat.stats = statsOf(s.stats);
        seat.bot = s.bot;
        setup.seats.push_back(std::move(seat));
    }
    return setup;
}

}  // namespace

// One room's match: started on the first advance, after the room has pushed the start data, so that
// the first {wtm} and state frame follow it.
class ArenaMatchHost::Running : public StartedMatch, private MatchOutput {
public:
    // match_ receives *this as its output while this object is still being built. out_ is declared
    // ahead of match_ and so is already set, which broadcast and log rely on; keep that member
    // order.
    Running(ArenaMatchHost& host, const RoomStart& start, Arena arena, RoomOutput& out, std::uint64_t seed)
        : host_(host),
          out_(out),
          startAt_(start.nowMs),
          match_(setupOf(start), std::move(arena), host.services_.settings, *this, host.services_.store, seed) {
        for (const RoomSeat& s : start.seats)
            if (!s.bot) people_.push_back(s.uid);
        host_.running_.push_back(this);
    }
    // running_ holds plain pointers, so the entry must go before the object does. This also means
    // that the host has to outlive its matches.
    ~Running() override { std::erase(host_.running_, this); }

    json startData() const override { return match_.startData(); }

    void advance(long long nowMs) override {
        // The faults are taken before the start, so they can already apply to the first frame.
        takeFaults();
        if (!started_) {
            started_ = true;
            // The match starts at the room's start time, not at nowMs, so a late first advance
            // does not shift its clock.
            match_.start(startAt_);
        }
        dropPeople(nowMs);
        match_.advance(nowMs);
    }

    // Before the start the due time is startAt_, which brings about the first advance. Later a
    // pending drop can pull the time forward, but when the match has nothing due, the drop alone
    // does not ask for an advance.
    std::optional<long long> nextDueMs() const override {
        if (!started_) return startAt_;
        auto due = match_.nextDueMs();
        if (const auto drop = dropAt(); drop && due) due = std::min(*due, *drop);
        return due;
    }

    // Routes outside the game prefix return false without reaching the match; for the others the
    // prefix is cut off and the rest is passed on as the intent's name.
    bool handle(const std::string& uid, const std::string& route, const json& body) override {
        if (route.rfind(kGameRoutes, 0) != 0) return false;
        return match_.intent(uid, route.substr(std::char_traits<char>::length(kGameRoutes)), body);
    }

    void connectionLost(const std::string& uid) override { match_.connectionLost(uid); }

    int rejoinSeconds(long long nowMs) const override { return match_.rejoinSeconds(nowMs); }

    void malformNextFrame(FrameFault f) { match_.malformNextFrame(f); }

private:
    void broadcast(const json& body) override { out_.broadcast(body); }
    void log(const std::string& line) override { out_.log(line); }

    // Reading the switches on each advance lets a change take effect in a match that is already
    // running. A negative lateness counts as 0.
    void takeFaults() {
        const Switches* sw = host_.services_.switches;
        if (!sw) return;
        MatchFaults& f = match_.faults();
        f.lateMs = std::max(0, sw->lateFramesMs);
        f.eogWithData = sw->eogWithData;
        f.repeatKillMark = sw->repeatKillMark;
        host_.takeMalformedFrame();
    }

    // Gives the moment of the cut, or nothing once it has been made, when the switch is off or
    // when the match has finished. A start at 1000 with dropInMatchMs 5000 gives 6000.
    std::optional<long long> dropAt() const {
        const Switches* sw = host_.services_.switches;
        if (dropped_ || !sw || sw->dropInMatchMs <= 0 || match_.finished()) return std::nullopt;
        return startAt_ + sw->dropInMatchMs;
    }

    void dropPeople(long long nowMs) {
        const auto at = dropAt();
        if (!at || nowMs < *at) return;
        // Set before the callbacks run, so the cut happens once per match and dropAt has nothing
        // more to report.
        dropped_ = true;
        out_.log("match " + match_.rid() + ": the persons' sockets are cut (switch)");
        if (host_.services_.dropConnections)
            for (const auto& uid : people_) host_.services_.dropConnections(uid);
    }

    ArenaMatchHost& host_;
    RoomOutput& out_;
    long long startAt_;
    Match match_;
    std::vector<std::string> people_;
    bool started_ = false;
    bool dropped_ = false;
};

ArenaMatchHost::ArenaMatchHost(ArenaMatchHostServices services)
    : services_(std::move(services)), seeds_(std::random_device{}()) {}

ArenaMatchHost::~ArenaMatchHost() = default;

// A map that does not load gives a log line and a null result, which the caller has to handle.
std::unique_ptr<StartedMatch> ArenaMatchHost::start(const RoomStart& start, RoomOutput& out) {
    std::string error;
    auto arena = Arena::loadMap(services_.assetsDir, start.mapId, error);
    if (!arena) {
        out.log("room " + start.rid + ": no match on " + start.mapId + ": " + error);
        return nullptr;
    }
    // A seed of 0 or more is used as it stands, so matches can be repeated; a negative one draws a
    // fresh seed for each match.
    const std::uint64_t seed = services_.seed >= 0 ? static_cast<std::uint64_t>(services_.seed) : seeds_();
    return std::make_unique<Running>(*this, start, std::move(*arena), out, seed);
}

// Whichever match advances first takes the request for all running matches, and clearing it then
// keeps the others from asking again. A name that matches no fault is cleared too, without
// touching a match.
void ArenaMatchHost::takeMalformedFrame() {
    const Switches* sw = services_.switches;
    if (!sw || sw->malformedFrame.empty()) return;
    FrameFault fault = FrameFault::None;
    if (frameFaultFromName(sw->malformedFrame, fault))
        for (Running* r : running_) r->malformNextFrame(fault);
    if (services_.clearMalformedFrame) services_.clearMalformedFrame();
}

}  // namespace server
