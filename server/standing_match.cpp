/*
 * Sets up a match whose start data is fixed when it is built and afterwards only read. The host
 * loads the map for its spawn points and passes them on with the hold time; the match turns the
 * seats into one JSON object and counts down to a fixed end. A map that fails to load does not
 * stop the match.
 */
#include <algorithm>

#include "server/match_arena.h"
#include "server/match_host.h"

namespace server {

namespace {

constexpr int kBulletSpeed = 2000;  // units per second
constexpr double kFallbackSpawnY = 1933;

class StandingMatch : public StartedMatch {
public:
    StandingMatch(const RoomStart& start, const std::vector<Point>& spawns, int holdSeconds)
        : endsAt_(start.nowMs + static_cast<long long>(holdSeconds) * 1000) {
        data_ = {{"mid", "1"}, {"rid", start.rid}};
        for (std::size_t i = 0; i < start.seats.size(); ++i) {
            const RoomSeat& s = start.seats[i];
            // Seats beyond the number of spawn points wrap round and share them. With no points
            // the seats stand at x 200, 600, 1000 and so on.
            const Point at = spawns.empty() ? Point{200.0 + 400.0 * static_cast<double>(i), kFallbackSpawnY}
                                            : spawns[i % spawns.size()];
            // The clamp keeps bR below between 1000 (distance 5) and 1500 (distance 30).
            const long long distance = std::clamp<long long>(intField(s.stats, "distance", 5), 5, 30);
            data_[s.uid] = {{"i", std::string(1, s.letter)},
                            {"n", s.digit},
                            {"username", s.username},
                            {"s", s.skin},
                            {"c", s.colour},
                            {"x", at.x},
                            {"y", at.y},
                            {"bS", kBulletSpeed},
                            {"bR", 900 + 20 * distance},
                            {"m", start.mapId}};
        }
    }
    json startData() const override { return data_; }
    int rejoinSeconds(long long nowMs) const override {
        // Whole seconds, rounded down: the last 999 ms give 0, which still differs from the -1
        // after the end.
        return nowMs > endsAt_ ? -1 : static_cast<int>((endsAt_ - nowMs) / 1000);
    }

private:
    json data_;
    long long endsAt_;
};

}  // namespace

std::unique_ptr<StartedMatch> StandingMatchHost::start(const RoomStart& start, RoomOutput& out) {
    std::string error;
    const auto arena = Arena::loadMap(assetsDir_, start.mapId, error);
    if (!arena || arena->spawns().empty())
        out.log("room " + start.rid + ": " + (arena ? "no spawn points" : error) + "; spawning in a row on the floor");
    return std::make_unique<StandingMatch>(start, arena ? arena->spawns() : std::vector<Point>{}, hold_);
}

}  // namespace server
