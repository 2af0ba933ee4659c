#pragma once
// The records the state store holds. Server bodies are read into them at the edge through the
// checked fromJson readers: a field of the wrong kind is left unset.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace frame {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

struct UnlockCondition {
    std::string stat;  // icon frame name of the stat
    std::string v;     // the stat value, as text
};

struct PassiveModifier {
    std::string icon;  // frame name
    int val = 0;       // signed percent
};

struct CharacterEntry {
    std::string name;
    std::string short_;
    double scale = 1;
    std::string json;
    std::string skin;
    std::string texture;
    std::string bulletType;
    std::string shoot_sound;
    std::optional<UnlockCondition> unlock;
    int cost = 0;
    std::vector<PassiveModifier> passive;
};

// One entry of getCharactersPassiveList: the passive percentages by stat, absent when the fighter
// has none for it.
struct PassiveSummary {
    std::string short_;
    std::optional<int> d, s, h, r, fr;
};

// What setSkinList builds a match skin from, per fighter code.
struct SkinLookup {
    std::string charname, name, json, texture, bulletType, shoot_sound;
};

struct ProfileRecord {
    std::optional<std::string> chars;  // JSON text of the fighter entries
    std::optional<double> exp, gems, kills, medals;
    static ProfileRecord fromJson(const nlohmann::json& body);
};

struct StatsRecord {
    std::optional<double> damage, speed, health, distance, respawn, points;
    static StatsRecord fromJson(const nlohmann::json& body);
};

struct BoostRecord {
    std::optional<double> gems, xp, games;
    static BoostRecord fromJson(const nlohmann::json& body);
};

// One player's entry of the match start data.
struct StartDataEntry {
    std::optional<std::string> i;  // letter "A".."J"
    std::optional<int> n;          // digit
    std::optional<std::string> username, s, c;
    std::optional<double> x, y, bS, bR;
    std::optional<std::string> m;  // map id
    static StartDataEntry fromJson(const nlohmann::json& body);
};

// setSkinList's input: fighter code, colour letter and spawn point.
struct SkinRecord {
    std::optional<std::string> skin, color;
    std::optional<double> x, y;
};

struct SkinInfo {
    std::string name, json, texture, charname, bulletType, shoot_sound;
    std::optional<double> x, y;
    std::optional<double> r, g, b, a;  // absent for a colour letter that is not a player colour
};

struct BulletParams {
    std::optional<double> range, speed;
};

struct PlayerInfo {
    std::string id;
    std::optional<double> x, y;
    std::optional<std::string> f, JS;
    std::optional<double> ts;
    std::optional<double> health, death, kill;
    std::optional<std::string> killer;
    std::optional<bool> respawn;
};

// A shot {id, ang, pid, sound = true} or a hit {id, r, vid, pid, sound, ts}.
struct BulletInfo {
    std::string id;
    std::optional<double> ang;
    std::optional<std::string> pid, vid;
    std::optional<bool> sound;
    std::optional<int> r;
    std::optional<double> ts;
};

struct ShooterVictimEntry {
    // Written by the match scene over an entry the kill feed has shown.
    static constexpr const char* kShown = "0";
    std::string victim, shooter;
    bool operator==(const ShooterVictimEntry&) const = default;
};

struct SpectateRecord {
    std::optional<std::string> id, cmd;
    std::optional<double> fNo, dt;
};

struct ScoreEntry {
    std::string id, name;
    double kill = 0, death = 0;
};

// Match objects are defined in the layers above; the store keeps them through these bases.
struct FighterBase {
    virtual ~FighterBase() = default;
    bool alive = true;
};
struct BulletBase {
    virtual ~BulletBase() = default;
};
// The object through which fighters send their intents.
struct ConnectionBase {
    virtual ~ConnectionBase() = default;
};

}  // namespace frame
