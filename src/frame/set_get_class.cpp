#include "frame/set_get_class.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/json_guard.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace frame {
namespace {

using nlohmann::json;

constexpr const char* kWhere = "SetGetClass";
// These keys name values kept between runs. The colour is read back in the constructor and written
// by setUserColor, so both sides must use the same key and the same r, g, b, a parts.
constexpr const char* kColorsPref = "colors";
constexpr const char* kPlayedPref = "played";
constexpr const char* kClockOffsetPref = "serverClockOffSetAvg";

// The starting fighter's code. It has to be the first catalogue entry too, since the constructor
// and setSkinList fall back on catalogue().front().
const std::vector<std::string> kUnlockedAtLoad{"r2"};
// Together with r2 these cover the ten catalogue codes. A code missing from both lists could not
// be unlocked by a profile, because unlocking works by removing an entry from the locked list.
const std::vector<std::string> kLockedAtLoad{"r1", "r3", "h1", "s1", "f1", "a1", "g1", "d1", "t1"};
// The locked list without r1 and r3, which an "a" entry in the profile makes playable.
const std::vector<std::string> kLockedAfterA{"h1", "s1", "f1", "a1", "g1", "d1", "t1"};

// The fighter entries of a profile are a small list; anything far larger is not a profile.
constexpr engine::JsonLimits kCharsLimits{64 * 1024, 8};

// Builds the icon names that getCharactersPassiveList compares in full: {"range", -50} becomes
// "passiveiconrange" with -50. A new stat needs a branch there as well.
std::vector<PassiveModifier> passives(std::initializer_list<std::pair<const char*, int>> list) {
    std::vector<PassiveModifier> out;
    for (const auto& [stat, val] : list) out.push_back({std::string("passiveicon") + stat, val});
    return out;
}

// The rows are filled by position, so their values must follow the member order of CharacterEntry.
// Row order matters too: the first row is the fallback fighter, and each group of the display list
// keeps this order.
std::vector<CharacterEntry> makeCatalogue() {
    auto unlock = [](const char* stat, const char* v) { return std::optional<UnlockCondition>({stat, v}); };
    return {
        {"Bill", "r2", 2, "Robo.json", "Robowithoutgun", "Robos", "Bullet_nogun", "shoot_normal_sound", std::nullopt, 0,
         passives({{"damage", 0}, {"speed", 0}, {"health", 0}, {"range", 0}, {"firerate", 0}})},
        {"Scar", "r1", 2, "Robo.json", "Robowith", "Robos", "Bullet_handgun", "shoot_colt_sound",
         unlock("damageicon", "10"), 0, passives({{"damage", 10}, {"range", -50}})},
        {"Rey", "r3", 2, "Robo.json", "LaserRobot", "Robos", "Bullet_laser", "shoot_laser_sound",
         unlock("speedicon", "10"), 0, passives({{"speed", 50}, {"firerate", -10}})},
        {"Joe", "h1", 1.67, "Heavygunner.json", "Heavygunner1", "heavyGunner", "Bullet_heavy1", "shoot_heavy_sound",
         unlock("firerateicon", "10"), 0, passives({{"firerate", 40}, {"damage", -40}})},
        {"Tuff", "f1", 1.7, "Femaleheavy.json", "Femaleheavy1", "femaleHeavy", "Bullet_fheavy", "shoot_heavyF_sound",
         unlock("healthicon", "10"), 0, passives({{"health", 20}, {"speed", -50}})},
        {"Eye", "s1", 1.9, "Sniper.json", "Sniper", "sniper", "Bullet_sniper", "shoot_sniper_sound",
         unlock("rangeicon", "10"), 0, passives({{"range", 100}, {"firerate", -20}})},
        {"Kat", "a1", 1.7, "Archer.json", "Archer1", "archer", "Bolt", "shoot_archar_sound", unlock("speedicon", "15"),
         100, passives({{"speed", 50}, {"health", -10}})},
        {"Lance", "g1", 1.7, "Shotgunner.json", "Shotgunner", "shotGunner", "Bullet_shotgun", "shoot_shotGun_sound",
         unlock("damageicon", "15"), 100, passives({{"damage", 100}, {"firerate", -100}})},
        {"Kira", "t1", 1.8, "Tribalgirl.json", "Tribalgirl", "tribalgirl", "Bullet_dart", "shoot_dart_sound",
         unlock("rangeicon", "15"), 100, passives({{"range", 100}, {"speed", -10}})},
        {"Lara", "d1", 1.8, "Dualgunner.json", "Dualgunner", "dualgunner", "Bullet_dual", "shoot_dualgun_sound",
         unlock("firerateicon", "15"), 100, passives({{"firerate", 20}, {"health", -10}})},
    };
}

// The fighter code at the front of a profile entry, so "h1P" gives "h1" and a one-character entry
// gives itself. The result views the entry's own characters and must not outlive them.
std::string_view code2(std::string_view entry) { return entry.substr(0, std::min<std::size_t>(2, entry.size())); }

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void appendOnce(std::vector<std::string>& list, std::string_view value) {
    if (!contains(list, value)) list.emplace_back(value);
}

// The number of ticks a countdown from start takes in steps of step, within what a timer counts.
int tickCount(double start, double step) {
    // Rounding up covers a remainder: 2.5 in steps of 1 takes 3 ticks. The limit is tested while n
    // is still a double, because casting a value beyond int is undefined.
    double n = std::ceil(start / step);
    return n >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(1, static_cast<int>(n));
}

}  // namespace

// ---- state -------------------------------------------------------------------------------

SetGetState::SetGetState(engine::Timers& timers, engine::storage::Preference& preference)
    : timers_(timers), preference_(preference), unlocked_(kUnlockedAtLoad), locked_(kLockedAtLoad) {
    // Until a profile arrives only the starting fighter is listed. The pointer stays valid because
    // the catalogue is static and is not changed after it is built.
    charactersList_.push_back(&SetGetClass::catalogue().front());
    if (auto colors = preference_.getValue(kColorsPref); colors && colors->is_object()) {
        auto part = [&](const char* key) {
            // A part that is missing or not a number counts as 1, so a half-readable saved colour
            // still yields a full one.
            auto it = colors->find(key);
            return it != colors->end() && it->is_number() ? it->get<double>() : 1.0;
        };
        userColor_ = {part("r"), part("g"), part("b"), part("a")};
    }
    // Gives the clock offset a value from an earlier run until setServerClockOffSet supplies a new
    // one.
    if (auto offset = preference_.getValue(kClockOffsetPref); offset && offset->is_number()) {
        serverClockOffset_ = offset->get<double>();
    }
}

// ---- catalogue ---------------------------------------------------------------------------

const std::vector<CharacterEntry>& SetGetClass::catalogue() {
    // Built on first use and then kept for the whole run. charactersList_ and findCharacter hand
    // out pointers into it, so it must not grow or be reordered.
    static const std::vector<CharacterEntry> list = makeCatalogue();
    return list;
}

// The code must match in full: "h1" is found, "h1P" is not. Null means an unknown code, and the
// caller chooses the fallback.
const CharacterEntry* SetGetClass::findCharacter(std::string_view code) {
    for (const auto& c : catalogue()) {
        if (c.short_ == code) return &c;
    }
    return nullptr;
}

const std::map<std::string, Color>& SetGetClass::playerColors() {
    // Keyed by the colour letter a skin record carries; the parts run from 0 to 1.
    static const std::map<std::string, Color> colors{
        {"r", {1, 0, 0, 1}},    {"o", {1, 0.51, 0, 1}}, {"y", {1, 0.89, 0, 1}}, {"g", {0.3, 1, 0, 1}},
        {"t", {0, 1, 0.65, 1}}, {"a", {0, 1, 0.98, 1}}, {"b", {0, 0.56, 1, 1}}, {"p", {0.47, 0, 1, 1}},
        {"v", {0.96, 0, 1, 1}}, {"m", {1, 0, 0.56, 1}},
    };
    return colors;
}

const std::array<int, 26>& SetGetClass::levelXpTable() {
    // Entry i is the total XP at which level i + 1 begins, so level 1 starts at 0, level 2 at 1050
    // and level 26 at 915750. The values must rise, or levelDiffXpTable would hold negative steps.
    static const std::array<int, 26> t{0,      1050,   3150,   6300,   10500,  15750,  22050,  29400,  37800,
                                       47250,  57750,  68750,  79750,  90750,  105750, 125750, 145750, 165750,
                                       190750, 215750, 265750, 340750, 440750, 565750, 715750, 915750};
    return t;
}

const std::array<int, 25>& SetGetClass::levelDiffXpTable() {
    static const std::array<int, 25> d = [] {
        std::array<int, 25> out{};
        const auto& t = levelXpTable();
        // The XP needed to pass from level i + 1 to the next: 1050 - 0 = 1050 first, then 3150 -
        // 1050 = 2100. With one entry fewer than the totals, i + 1 stays in range.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = t[i + 1] - t[i];
        return out;
    }();
    return d;
}

// Follows the order of charactersList_, so the result changes whenever that list is rebuilt. A
// stat the fighter does not list stays unset, which differs from a listed 0 such as those of the
// first fighter.
std::vector<PassiveSummary> SetGetClass::getCharactersPassiveList() const {
    std::vector<PassiveSummary> out;
    for (const CharacterEntry* c : s_->charactersList_) {
        PassiveSummary p;
        p.short_ = c->short_;
        for (const auto& m : c->passive) {
            if (m.icon == "passiveicondamage") p.d = m.val;
            else if (m.icon == "passiveiconspeed") p.s = m.val;
            else if (m.icon == "passiveiconhealth") p.h = m.val;
            else if (m.icon == "passiveiconrange") p.r = m.val;
            else if (m.icon == "passiveiconfirerate") p.fr = m.val;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// ---- fighter lists -----------------------------------------------------------------------

void SetGetClass::rebuildCharactersList() {
    // Playable, then for sale, then locked, each in catalogue order; a fighter appears once even if
    // its code stands in more than one list.
    std::vector<const CharacterEntry*> list;
    // Comparing addresses is enough to spot a repeat, since each pointer leads into the same
    // catalogue.
    auto add = [&](const CharacterEntry& c) {
        if (std::find(list.begin(), list.end(), &c) == list.end()) list.push_back(&c);
    };
    // The match is on the whole entry, which is what separates playable from for sale. A profile
    // entry "h1P" is stored unlocked as "h1P" and purchasable as "h1", so it fails here and the
    // fighter is added by the next pass.
    for (const auto& c : catalogue()) {
        if (contains(s_->unlocked_, c.short_)) add(c);
    }
    for (const auto& c : catalogue()) {
        if (contains(s_->purchasable_, c.short_)) add(c);
    }
    // Locked entries are compared by their first two characters, and a fighter already added above
    // keeps its earlier place.
    for (const auto& c : catalogue()) {
        for (const auto& e : s_->locked_) {
            if (code2(e) == c.short_) add(c);
        }
    }
    s_->charactersList_ = std::move(list);
}

// A body that is not an object is dropped here; fromJson would turn it into an empty record that
// replaced the stored profile.
void SetGetClass::setProfileData(const json& profile) {
    if (!profile.is_object()) return;
    setProfileData(ProfileRecord::fromJson(profile));
}

void SetGetClass::setProfileData(const ProfileRecord& profile) {
    s_->profile_ = profile;
    // Without a chars field the display list ends up as the whole catalogue, while the unlocked,
    // locked and purchasable lists stay as they were.
    s_->charactersList_.clear();
    for (const auto& c : catalogue()) s_->charactersList_.push_back(&c);
    if (!profile.chars) return;

    // Each profile with chars is applied to the starting lists, so unlocks from an earlier profile
    // do not carry over.
    s_->unlocked_ = kUnlockedAtLoad;
    s_->locked_ = kLockedAtLoad;
    s_->purchasable_.clear();

    // The text may be encoded twice: a JSON string whose content is itself the JSON list. One
    // extra layer is unwrapped, under the same size and depth limits.
    engine::ParsedJson read = engine::parseJson(*profile.chars, kCharsLimits);
    if (read.ok() && read.value.is_string()) {
        // The string is moved out first, because assigning to read replaces the value that owned
        // it.
        const std::string inner = std::move(read.value.get_ref<std::string&>());
        read = engine::parseJson(inner, kCharsLimits);
    }
    const json* decoded = read.ok() ? &read.value : nullptr;
    if (!decoded || !decoded->is_array()) {
        engine::log::warn(kWhere, "profile chars is not a list; only the starting fighter is playable");
        rebuildCharactersList();
        return;
    }
    // Looked for before the loop below, since it replaces locked_ as a whole. Done midway, it
    // would lock again the codes that earlier entries had already released.
    bool hasA = std::any_of(decoded->begin(), decoded->end(), [](const json& e) { return e == "a"; });
    if (hasA) {
        // However many "a" entries there are, each fighter is listed once.
        appendOnce(s_->unlocked_, "r1");
        appendOnce(s_->unlocked_, "r3");
        s_->locked_ = kLockedAfterA;
    }
    for (const json& e : *decoded) {
        if (!e.is_string()) continue;
        const std::string& entry = e.get_ref<const std::string&>();
        // Only a code that is still locked is taken, so a second "h1" or an unknown code is
        // skipped, and so is the "a" entry itself.
        auto it = std::find(s_->locked_.begin(), s_->locked_.end(), code2(entry));
        if (entry.size() < 2 || it == s_->locked_.end()) continue;
        s_->locked_.erase(it);
        // The full entry is kept, suffix included, because rebuildCharactersList relies on "h1P"
        // not being equal to "h1".
        appendOnce(s_->unlocked_, entry);
        if (entry.size() >= 3 && entry[2] == 'P') appendOnce(s_->purchasable_, code2(entry));
    }
    rebuildCharactersList();
}

// Applies one change without a new profile. With purchasable set, a locked "h1" still lands among
// the playable fighters because the bare code enters unlocked_, while "h1P" lands among those for
// sale. The purchasable mark is recorded even if the code was not locked.
void SetGetClass::updateLockedCharList(std::string_view entry, bool purchasable) {
    if (entry.size() < 2) return;
    if (purchasable) appendOnce(s_->purchasable_, code2(entry));
    auto it = std::find(s_->locked_.begin(), s_->locked_.end(), code2(entry));
    if (it != s_->locked_.end()) {
        s_->locked_.erase(it);
        appendOnce(s_->unlocked_, entry);
    }
    rebuildCharactersList();
}

// Adds the code without rebuilding charactersList_; the display list takes it in at the next
// rebuild. It needs the bare code, such as "h1", to count as playable there.
void SetGetClass::setUnlockedChar(const std::string& code) { appendOnce(s_->unlocked_, code); }

// ---- profile, stats, boost ---------------------------------------------------------------

std::optional<double> SetGetClass::getExp() const { return s_->profile_ ? s_->profile_->exp : std::nullopt; }
// An empty result means either that no profile is stored or that the profile lacked the field;
// this holds for the neighbouring getters too.
std::optional<double> SetGetClass::getGems() const { return s_->profile_ ? s_->profile_->gems : std::nullopt; }
std::optional<double> SetGetClass::getKills() const { return s_->profile_ ? s_->profile_->kills : std::nullopt; }
// Wins are kept in the profile's medals field.
std::optional<double> SetGetClass::getWins() const { return s_->profile_ ? s_->profile_->medals : std::nullopt; }

// Needs a stored profile and does not create one from a lone value. The level is not derived here;
// setUserLvl does that on its own call.
void SetGetClass::setExp(std::optional<double> n) {
    if (!s_->profile_) {
        engine::log::warn(kWhere, "setExp before any profile was stored; ignored");
        return;
    }
    if (n) s_->profile_->exp = n;  // a reply without the field keeps the value
}

void SetGetClass::setGems(std::optional<double> n) {
    if (!s_->profile_) {
        engine::log::warn(kWhere, "setGems before any profile was stored; ignored");
        return;
    }
    if (n) s_->profile_->gems = n;  // a reply without the field keeps the value
}

// The object test keeps the stored stats when the body is of another kind, since fromJson would
// answer it with an empty record.
void SetGetClass::setStatsData(const json& stats) {
    if (stats.is_object()) setStatsData(StatsRecord::fromJson(stats));
}

std::optional<double> SetGetClass::getDamageStat() const { return s_->stats_ ? s_->stats_->damage : std::nullopt; }
std::optional<double> SetGetClass::getSpeedStat() const { return s_->stats_ ? s_->stats_->speed : std::nullopt; }
std::optional<double> SetGetClass::getHealthStat() const { return s_->stats_ ? s_->stats_->health : std::nullopt; }
// The record's field names differ from the stats shown: range is read from distance, and fire rate
// from respawn.
std::optional<double> SetGetClass::getRangeStat() const { return s_->stats_ ? s_->stats_->distance : std::nullopt; }
std::optional<double> SetGetClass::getFireRateStat() const { return s_->stats_ ? s_->stats_->respawn : std::nullopt; }
std::optional<double> SetGetClass::getupgradePoint() const { return s_->stats_ ? s_->stats_->points : std::nullopt; }

// Like setExp, it updates an existing record only, so points cannot appear without the other
// stats.
void SetGetClass::setupgradePoint(std::optional<double> n) {
    if (!s_->stats_) {
        engine::log::warn(kWhere, "setupgradePoint before any stats were stored; ignored");
        return;
    }
    if (n) s_->stats_->points = n;  // a reply without the field keeps the value
}

// The same guard as for the stats: a body of another kind leaves the stored boost alone.
void SetGetClass::setBoostData(const json& boost) {
    if (boost.is_object()) setBoostData(BoostRecord::fromJson(boost));
}

std::optional<double> SetGetClass::getBoostGems() const { return s_->boost_ ? s_->boost_->gems : std::nullopt; }
std::optional<double> SetGetClass::getXP() const { return s_->boost_ ? s_->boost_->xp : std::nullopt; }

// ---- levels ------------------------------------------------------------------------------

std::optional<int> SetGetClass::levelOf(double exp) {
    if (!(exp >= 0)) return std::nullopt;  // negative or not a number
    const auto& t = levelXpTable();
    int level = 1;
    // Counts the thresholds reached, starting from level 1. For 3150 XP both 1050 and 3150 are
    // reached, giving level 3; 3149 gives level 2. From 915750 on, the level stays at 26.
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (exp >= t[i]) ++level;
    }
    return level;
}

// An absent exp keeps the old level, but a negative one clears it, as levelOf then returns
// nothing.
void SetGetClass::setUserLvl(std::optional<double> exp) {
    if (exp) s_->userLvl_ = levelOf(*exp);
}

std::optional<int> SetGetClass::getLevelDiffXP(int level) const {
    if (level < 1) return std::nullopt;
    const auto& d = levelDiffXpTable();
    // Level 1 reads index 0, which is 1050. Levels from 25 up share the last step, 915750 - 715750
    // = 200000, which keeps the index inside the table.
    return d[static_cast<std::size_t>(std::min(level, 25) - 1)];
}

void SetGetClass::setPreviousLvl(std::optional<int> level) {
    if (level) s_->previousLvl_ = level;
}

void SetGetClass::setPreviousExp(std::optional<double> exp) {
    if (exp) s_->previousExp_ = exp;
}

// ---- the player --------------------------------------------------------------------------

void SetGetClass::setLocalID(std::optional<std::string> id) {
    if (id) s_->localId_ = std::move(id);
}

void SetGetClass::setUserName(std::optional<std::string> name) {
    if (name) s_->userName_ = std::move(name);
}

// Writes the preference on each call. setSkinList also comes through here, so the colour the local
// player gets in a room becomes the saved one.
void SetGetClass::setUserColor(const Color& color) {
    s_->userColor_ = color;
    s_->preference_.save({{kColorsPref, {{"r", color.r}, {"g", color.g}, {"b", color.b}, {"a", color.a}}}});
}

void SetGetClass::setTotalGamesPlayed(std::optional<long long> n) {
    if (n) s_->preference_.save({{kPlayedPref, *n}});
}

std::optional<long long> SetGetClass::getTotalGamesPlayed() const {
    auto v = s_->preference_.getValue(kPlayedPref);
    if (!v || !v->is_number()) return std::nullopt;
    return engine::wholeNumber(v->get<double>());
}

// ---- room tables -------------------------------------------------------------------------

void SetGetClass::setPlayerNames(std::optional<std::string> id, std::optional<std::string> name) {
    // A half-filled pair is dropped; a later name for the same id replaces the earlier one.
    if (id && name) s_->playerNames_[*id] = std::move(*name);
}

std::optional<std::string> SetGetClass::getPlayerNames(const std::string& id) const {
    auto it = s_->playerNames_.find(id);
    if (it == s_->playerNames_.end()) return std::nullopt;
    return it->second;
}

// With clear set, an id removes that player's skin and no id empties the table; a record passed
// along is then ignored. Otherwise both the record and the id are needed to store a skin.
void SetGetClass::setSkinList(bool clear, const std::optional<SkinRecord>& rec, const std::optional<std::string>& id) {
    if (clear) {
        if (id) {
            s_->skinList_.erase(*id);
        } else {
            s_->skinList_.clear();
        }
        return;
    }
    if (!rec) return;
    if (!id) {
        engine::log::warn(kWhere, "setSkinList: a skin record without a player id; ignored");
        return;
    }
    const CharacterEntry* c = rec->skin ? findCharacter(*rec->skin) : nullptr;
    if (!c) c = &catalogue().front();  // an unknown code is drawn as the starting fighter
    SkinInfo info;
    info.name = c->skin;
    info.json = c->json;
    info.texture = c->texture;
    info.charname = c->name;
    info.bulletType = c->bulletType;
    info.shoot_sound = c->shoot_sound;
    info.x = rec->x;
    info.y = rec->y;
    if (rec->color) {
        auto colour = playerColors().find(*rec->color);
        // An unknown letter leaves r, g, b and a unset while the skin itself is still stored, and
        // getPlayerColor then reports no colour.
        if (colour != playerColors().end()) {
            const Color& col = colour->second;
            info.r = col.r;
            info.g = col.g;
            info.b = col.b;
            info.a = col.a;
            // Works only if setLocalID was called before the skin arrives; a local id set later
            // does not bring the colour over.
            if (s_->localId_ && *s_->localId_ == *id) setUserColor(col);
        }
    }
    s_->skinList_[*id] = std::move(info);
}

// The pointer leads into the table. It survives the adding of other players but not the removal of
// this entry by setSkinList or reset.
const SkinInfo* SetGetClass::getPlayerSkin(const std::string& id) const {
    auto it = s_->skinList_.find(id);
    return it == s_->skinList_.end() ? nullptr : &it->second;
}

std::optional<Color> SetGetClass::getPlayerColor(const std::string& id) const {
    const SkinInfo* skin = getPlayerSkin(id);
    if (!skin || !skin->r || !skin->g || !skin->b) return std::nullopt;
    return Color{*skin->r, *skin->g, *skin->b, skin->a.value_or(1)};
}

// Finds the code by going back from the stored skin name, which works because each catalogue row
// has its own. A player stored under an unknown code therefore comes back as "r2".
std::optional<std::string> SetGetClass::getPlayerShort() const {
    if (!s_->localId_) return std::nullopt;
    const SkinInfo* skin = getPlayerSkin(*s_->localId_);
    if (!skin) return std::nullopt;
    for (const auto& c : catalogue()) {
        if (c.skin == skin->name) return c.short_;
    }
    return std::nullopt;
}

void SetGetClass::setBulletList(const std::optional<BulletParams>& params, const std::optional<std::string>& id) {
    if (params && id) s_->bulletList_[*id] = *params;
}

// Null stands for an id without stored parameters. As with skins, the pointer is into the table
// itself.
const BulletParams* SetGetClass::getBulletList(const std::string& id) const {
    auto it = s_->bulletList_.find(id);
    return it == s_->bulletList_.end() ? nullptr : &it->second;
}

void SetGetClass::setIndexs(std::optional<std::string> id, std::optional<std::string> letter,
                            std::optional<int> digit) {
    // All three values or nothing, so the letter and digit tables are filled together and lead to
    // the same player id.
    if (!id || !letter || !digit) return;
    s_->letterIndex_[*letter] = *id;
    s_->digitIndex_[*digit] = *id;
}

void SetGetClass::setLocalPlayer(std::optional<StartDataEntry> entry) {
    if (entry) s_->localPlayer_ = std::move(entry);
}

void SetGetClass::setLocalPlayerIndex(std::optional<std::string> letter) {
    if (letter) s_->localPlayerIndex_ = std::move(letter);
}

void SetGetClass::setOtherPlayersInfoTable(std::optional<std::string> letter, std::optional<StartDataEntry> entry) {
    if (letter && entry) s_->otherPlayers_[*letter] = std::move(*entry);
}

void SetGetClass::setMapId(std::optional<std::string> id) {
    if (id) s_->mapId_ = std::move(id);
}

void SetGetClass::setPlayerCount(std::optional<int> n) {
    if (n) s_->playerCount_ = n;
}

// ---- match tables ------------------------------------------------------------------------

void SetGetClass::setPlayerTable(std::shared_ptr<FighterBase> fighter, const std::string& id) {
    // A null fighter does not remove an entry; the table lets go of its fighters in reset.
    if (fighter) s_->playerTable_[id] = std::move(fighter);
}

void SetGetClass::setAlive(bool flag, const std::string& id) {
    auto it = s_->playerTable_.find(id);
    // The flag lives in the shared fighter object, so other holders of that object see the change.
    // An unknown id is ignored.
    if (it != s_->playerTable_.end() && it->second) it->second->alive = flag;
}

// No value means an unknown id, which callers must tell apart from false for a fighter that is
// down.
std::optional<bool> SetGetClass::getAlive(const std::string& id) const {
    auto it = s_->playerTable_.find(id);
    if (it == s_->playerTable_.end() || !it->second) return std::nullopt;
    return it->second->alive;
}

void SetGetClass::setPlayerInfoTable(const std::optional<PlayerInfo>& info, const std::string& id) {
    if (info) setPlayerInfoTable(*info, id);
}

void SetGetClass::setPlayerInfoTable(const PlayerInfo& info, const std::string& id) { s_->playerInfoTable_[id] = info; }

void SetGetClass::setBulletTable(std::shared_ptr<BulletBase> bullet, const std::string& bulletId) {
    if (bullet) s_->bulletTable_[bulletId] = std::move(bullet);
}

// Passing no info erases the entry only when force is set, so an accidental empty value does not
// lose a shot. With info given, force has no effect.
void SetGetClass::setBulletInfoTable(const std::optional<BulletInfo>& info, const std::string& bulletId, bool force) {
    if (info) {
        s_->bulletInfoTable_[bulletId] = *info;
    } else if (force) {
        s_->bulletInfoTable_.erase(bulletId);
    }
}

// The caller may edit the record in place. The pointer ends with the entry, on a forced erase or a
// reset.
BulletInfo* SetGetClass::getBulletInfoTable(const std::string& bulletId) {
    auto it = s_->bulletInfoTable_.find(bulletId);
    return it == s_->bulletInfoTable_.end() ? nullptr : &it->second;
}

void SetGetClass::setShooterVictimList(std::optional<std::string> victim, std::optional<std::string> shooter,
                                       std::optional<std::size_t> index) {
    if (!victim || !shooter) return;
    auto& list = s_->shooterVictimList_;
    ShooterVictimEntry entry{std::move(*victim), std::move(*shooter)};
    // Positions count from 1, and no position means append. With 3 entries, 2 replaces list[1], 4
    // appends, and 0 or 5 is logged and ignored, so the list has no gaps.
    if (!index || *index == list.size() + 1) {
        list.push_back(std::move(entry));
    } else if (*index >= 1 && *index <= list.size()) {
        list[*index - 1] = std::move(entry);
    } else {
        engine::log::warn(kWhere,
                          "setShooterVictimList: position " + std::to_string(*index) + " past the end; ignored");
    }
}

// An empty list is reported as null. Appending may move the entries, so references to single ones
// should not be held across setShooterVictimList.
std::vector<ShooterVictimEntry>* SetGetClass::getShooterVictimList() {
    return s_->shooterVictimList_.empty() ? nullptr : &s_->shooterVictimList_;
}

void SetGetClass::setSpectateTable(const SpectateRecord& record) {
    // The record is filed under its own fNo; a second one with the same value replaces the first,
    // and one without it is dropped.
    if (record.fNo) s_->spectateTable_[*record.fNo] = record;
}

// ---- clocks, flags, countdowns -----------------------------------------------------------

void SetGetClass::setServerClockOffSet(std::optional<double> ms) {
    if (ms) s_->serverClockOffset_ = ms;
}

void SetGetClass::setRoundTripTime(std::optional<double> ms) {
    if (ms) s_->roundTripTime_ = ms;
}

void SetGetClass::setLastMsgReceiveTime(std::optional<double> ms) {
    if (ms) s_->lastMsgReceiveTime_ = *ms;
}

std::optional<double> SetGetClass::getLastMsgReceiveTime() const {
    // Zero stands for no message yet, which is also the value reset puts back.
    if (s_->lastMsgReceiveTime_ > 0) return s_->lastMsgReceiveTime_;
    return std::nullopt;
}

void SetGetClass::setMsgStore(bool flag) {
    // A latch: passing false does nothing, and the flag falls only in reset.
    if (flag) s_->msgStore_ = true;
}

void SetGetClass::setCountdownTime(std::optional<double> s) {
    if (s) s_->countdownTime_ = s;
}

void SetGetClass::setRoundTime(std::optional<double> s) {
    if (s) s_->roundTime_ = *s;
}

// Shared by both countdowns. The tick keeps a raw pointer to value, so value must be a member of
// the state and not a local of the caller.
void SetGetClass::startCountdown(std::optional<double>& value, engine::TimerId& timer, double stepMs, double step,
                                 double start) {
    value = start;
    // Without this a restart would leave two timers lowering the same value, and it would run down
    // too fast.
    if (timer) s_->timers_.cancel(timer);
    // A fractional start still reaches 0: the last tick takes what is left.
    std::optional<double>* target = &value;
    timer = s_->timers_.performWithDelay(stepMs, s_->life_.guard([target, step](const engine::TimerEvent&) {
        // The value is tested since it may have been cleared in the meantime. From 2.5 in steps of
        // 1 it goes 1.5, 0.5, then 0 instead of -0.5.
        if (*target) **target = std::max(0.0, **target - step);
    }),
                                         tickCount(start, step));
}

void SetGetClass::setReconnectTime(std::optional<double> s) {
    // Written as !(*s > 0) so that not-a-number is refused too. A refused value leaves a running
    // countdown going.
    if (!s || !(*s > 0) || !std::isfinite(*s)) return;
    startCountdown(s_->reconnectTime_, s_->reconnectTimer_, 1000, 1, *s);
}

// A finished countdown reads 0 until reset clears it; no value means none was started since.
std::optional<double> SetGetClass::getReconnectTime() const {
    if (s_->reconnectTime_ && *s_->reconnectTime_ >= 0) return s_->reconnectTime_;
    return std::nullopt;
}

void SetGetClass::setRespawnTime(std::optional<double> s) {
    if (!s || !(*s > 0) || !std::isfinite(*s)) return;
    // Half a second is taken off every 500 ms, so a start of 3 takes 6 ticks.
    startCountdown(s_->respawnTime_, s_->respawnTimer_, 500, 0.5, *s);
}

// ---- ranking, time text, reset -----------------------------------------------------------

void SetGetClass::getSortedScore(const std::map<std::string, PlayerInfo>& infoTable, std::vector<ScoreRef>& out) {
    // The output holds pointers to the table's entries, so it is valid only while those entries
    // exist. Clearing the vector keeps its storage for the next call.
    out.clear();
    for (const auto& entry : infoTable) out.push_back(&entry);
    // More kills first, then fewer deaths. An insertion sort: stable (ties keep the table's order,
    // so a tie does not flicker between frames), in place, and quick for ten players.
    auto above = [](ScoreRef a, ScoreRef b) {
        const double ka = a->second.kill.value_or(0), kb = b->second.kill.value_or(0);
        if (ka != kb) return ka > kb;
        return a->second.death.value_or(0) < b->second.death.value_or(0);
    };
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && above(out[j], out[j - 1]); --j) std::swap(out[j], out[j - 1]);
}

std::vector<ScoreEntry> SetGetClass::getSortedScore(const std::map<std::string, PlayerInfo>& infoTable) {
    std::vector<ScoreRef> ranked;
    getSortedScore(infoTable, ranked);
    std::vector<ScoreEntry> out;
    out.reserve(ranked.size());
    // The id fills both the id and the name, as PlayerInfo carries no name. The values are copied,
    // so this result does not depend on the table afterwards.
    for (ScoreRef r : ranked)
        out.push_back({r->first, r->first, r->second.kill.value_or(0), r->second.death.value_or(0)});
    return out;
}

std::optional<std::string> SetGetClass::calulateTime(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    const long long whole = engine::clampedWhole(*seconds, 0, std::numeric_limits<long long>::max());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", whole / 60, whole % 60);
    return std::string(buf);
}

// Brings the store back to a state without a room. The local id, user name, colour and level stay,
// along with the profile, stats, boost and fighter lists, as they belong to the player and not to
// the match.
void SetGetClass::reset() {
    SetGetState& s = *s_;
    s.spectateTable_.clear();
    s.playerTable_.clear();
    s.playerInfoTable_.clear();
    s.bulletTable_.clear();
    s.bulletInfoTable_.clear();
    s.playerNames_.clear();
    s.shooterVictimList_.clear();
    s.skinList_.clear();
    s.otherPlayers_.clear();
    s.letterIndex_.clear();
    s.digitIndex_.clear();
    s.mapId_.reset();
    s.serverClockOffset_.reset();
    s.playerCount_.reset();
    s.roundTripTime_.reset();
    s.connection_.reset();
    s.localPlayer_.reset();
    s.countdownTime_.reset();
    s.reconnectTime_.reset();
    s.respawnTime_.reset();
    s.roundTime_ = 0;
    s.lastMsgReceiveTime_ = 0;
    s.reconnectPopVisible_ = false;
    s.msgStore_ = false;
    s.gameOverData_ = false;
    // Cancelled before the ids are set to 0, because a timer whose id is lost could not be stopped
    // and would lower the next countdown as well. Zero is what startCountdown takes as no timer
    // running.
    if (s.reconnectTimer_) s.timers_.cancel(s.reconnectTimer_);
    if (s.respawnTimer_) s.timers_.cancel(s.respawnTimer_);
    s.reconnectTimer_ = s.respawnTimer_ = 0;
}

}  // namespace frame
