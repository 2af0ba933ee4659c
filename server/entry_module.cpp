/*
 * Serves entry, sign-in, purchases and upgrades by loading a player's record, changing the copy
 * and writing it back with a store update. entry comes first: it gives the peer the uid by which
 * enteredPlayer finds the record in later calls. auth can move the peer to another uid and leave a
 * pending replace, which replaceData then carries out. Fighters are kept as JSON text of
 * two-character codes, with a trailing "P" while payment is due: updateSkillPoints adds entries
 * and purchaseChar takes the "P" away.
 */
#include "server/entry_module.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <random>
#include <utility>

namespace server {
namespace {

// Element i is the start of level i + 1: 1050 opens level 2 and 915750 level 26.
constexpr std::array<long long, 26> kLevelStarts = {
    0,     1050,   3150,   6300,   10500,  15750,  22050,  29400,  37800,  47250,  57750,  68750,  79750,
    90750, 105750, 125750, 145750, 165750, 190750, 215750, 265750, 340750, 440750, 565750, 715750, 915750};

// One fighter and the stat value that grants it. The order of the table counts, since
// updateSkillPoints takes the first match; bought decides whether "a1" enters the list as "a1P" or
// a code goes in plain.
struct Unlock {
    const char* code;
    const char* stat;  // name in the stats record
    int value;
    bool bought;  // must still be paid for with gems once unlocked
};

// Fighters and the stat values that unlock them.
constexpr std::array<Unlock, 9> kUnlocks = {{{"r1", "damage", 10, false},
                                             {"r3", "speed", 10, false},
                                             {"h1", "respawn", 10, false},
                                             {"f1", "health", 10, false},
                                             {"s1", "distance", 10, false},
                                             {"a1", "speed", 15, true},
                                             {"g1", "damage", 15, true},
                                             {"t1", "distance", 15, true},
                                             {"d1", "respawn", 15, true}}};

constexpr std::array<const char*, 5> kStatNames = {"damage", "speed", "health", "distance", "respawn"};
constexpr int kStatStep = 5;
constexpr int kStatCap = 30;
// A stat at kLockValue waits until the shown level passes kLockLevel.
constexpr int kLockValue = 20;
constexpr int kLockLevel = 10;

// The pointer leads into the caller's record, so writing through it changes that record. It is
// null for a name outside kStatNames; loops over that array can therefore dereference it
// unchecked.
int* statField(Player& p, const std::string& name) {
    if (name == "damage") return &p.damage;
    if (name == "speed") return &p.speed;
    if (name == "health") return &p.health;
    if (name == "distance") return &p.distance;
    if (name == "respawn") return &p.respawn;
    return nullptr;
}

// Accepts a JSON array or a JSON string that itself holds one. Text that is neither falls back to
// the single fighter "r2"; elements that are not strings are dropped, and an empty array stays
// empty.
std::vector<std::string> readChars(const std::string& text) {
    std::vector<std::string> out;
    json list = parseCapped(text);
    if (list.is_string()) list = parseCapped(list.get<std::string>());
    if (!list.is_array()) return {"r2"};
    for (const auto& e : list)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

std::string writeChars(const std::vector<std::string>& chars) { return json(chars).dump(); }

// Compares only the first two characters, so "a1P" counts as having "a1" and an unlock isn't added
// again while it waits for payment.
bool hasFighter(const std::vector<std::string>& chars, const std::string& code) {
    return std::any_of(chars.begin(), chars.end(), [&](const std::string& e) { return e.compare(0, 2, code) == 0; });
}

// The key of a sign-in account: the social network's profile id, or the game-services player id.
// Nothing here can ask the providers, so a record is taken at face value: a social record needs its
// token, and the stand-in game services' one-time code carries the player id before its first ':'
// (where a real server would exchange the code with the provider for that id).
std::string accountKey(const json& record) {
    const std::string sid = stringField(record, "sid");
    // The prefixes "f:" and "g:" keep equal ids of the two kinds apart. A record that fails this
    // test is still tried for a code.
    if (stringField(record, "loginType") == "f" && !sid.empty() && !stringField(record, "fbToken").empty())
        return "f:" + sid;
    const std::string code = stringField(record, "code");
    const auto colon = code.find(':');
    // Both sides of the colon must be non-empty: "ab:9" gives "g:ab", while ":9" and "ab:" give no
    // key.
    if (colon != std::string::npos && colon > 0 && colon + 1 < code.size()) return "g:" + code.substr(0, colon);
    return {};
}

std::string lower(std::string s) {
    // The unsigned char parameter matters, as tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The length is in bytes, 4 to 16. auth lowers the name before it comes here, so accepted names
// are stored in lower case.
bool validUsername(const std::string& name) {
    if (name.size() < 4 || name.size() > 16) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

json statsOf(const Player& p) {
    return {{"damage", p.damage},     {"speed", p.speed},     {"health", p.health},
            {"distance", p.distance}, {"respawn", p.respawn}, {"points", p.points}};
}

// Leaves uid, secid, username and account alone, so the target keeps its identity and sign-in. A
// new progress field must be added here, or a replace will lose it.
void copyProgress(const Player& from, Player& to) {
    to.chars = from.chars;
    to.exp = from.exp;
    to.gems = from.gems;
    to.kills = from.kills;
    to.medals = from.medals;
    to.damage = from.damage;
    to.speed = from.speed;
    to.health = from.health;
    to.distance = from.distance;
    to.respawn = from.respawn;
    to.points = from.points;
    to.boostGems = from.boostGems;
    to.boostXp = from.boostXp;
    to.boostGames = from.boostGames;
}

}  // namespace

// Counts the starts already reached: 3149 gives level 2, 3150 gives level 3, and anything from
// 915750 up stays at 26. Negative experience gives 0.
int levelOf(long long exp) {
    if (exp < 0) return 0;
    int level = 1;
    for (std::size_t i = 1; i < kLevelStarts.size(); ++i)
        if (exp >= kLevelStarts[i]) ++level;
    return level;
}

// Each byte becomes two digits, high half first, so randomHex(8) returns 16 characters.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), int(buf.size())) != 1) {
        std::random_device rd;  // only if the secure generator fails
        for (auto& b : buf) b = static_cast<unsigned char>(rd());
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : buf) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

KR_ROUTE_MODULE("entry", [](ModuleContext& c) { return std::make_unique<EntryModule>(c); });

EntryModule::EntryModule(ModuleContext& context)
    : context_(context), store_(context.store), prices_(context.options.prices) {}

// False hands the route on to the next module, also for an unknown name under this prefix.
// replaceData has no answer, so reply then stays as the caller passed it.
bool EntryModule::handle(const std::string& route, const json& body, Peer& peer, json& reply) {
    static const std::string prefix = "connector.entryHandler.";
    if (route.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string name = route.substr(prefix.size());
    if (name == "entry") reply = entry(body, peer);
    else if (name == "isConnectedUser") reply = isConnectedUser(body, peer);
    else if (name == "auth") reply = auth(body, peer);
    else if (name == "isUsernameExists") reply = isUsernameExists(body);
    else if (name == "purchaseChar") reply = purchaseChar(body, peer);
    else if (name == "boost") reply = boost(body, peer);
    else if (name == "updateSkillPoints") reply = updateSkillPoints(body, peer);
    else if (name == "replaceData") replaceData(peer);
    else return false;
    return true;
}

json EntryModule::details(const Player& p, const std::string& rid) const {
    const MatchDirectory* matches = context_.matches;
    // -1 stands for no match to rejoin. A rid shorter than two characters is not looked up,
    // neither here nor in the switch, whose value wins over the directory's.
    int seconds = (matches && rid.size() > 1) ? matches->rejoinSeconds(p.uid, rid) : -1;
    // The rejoin switch stands in for a running match of the player.
    if (context_.switches && rid.size() > 1) {
        if (auto it = context_.switches->rejoin.find(rid); it != context_.switches->rejoin.end()) seconds = it->second;
    }
    return {
        {"exists", seconds >= 0},
        {"profile", {{"chars", p.chars}, {"exp", p.exp}, {"gems", p.gems}, {"kills", p.kills}, {"medals", p.medals}}},
        {"stats", statsOf(p)},
        {"boost", {{"gems", p.boostGems}, {"xp", p.boostXp}, {"games", p.boostGames}}},
        {"time", seconds >= 0 ? seconds : 0},
        // A guest has no user name of its own yet (the one it plays under is made up): the client
        // shows it the sign-up.
        {"username", p.account.empty() ? json(nullptr) : json(p.username)}};
}

// Draws fresh ids and a fresh name whenever the insert is refused, and gives up after five tries.
std::optional<Player> EntryModule::newPlayer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        Player p;
        p.uid = randomHex(8);
        p.secid = randomHex(16);
        // Three bytes are six hex digits, which fit stoul; the remainder keeps at most five
        // decimal digits. "01e240" is 123456 and gives "guest23456".
        p.username = "guest" + std::to_string(std::stoul(randomHex(3), nullptr, 16) % 100000);
        p.gems = prices_.startGems;
        if (store_.insert(p)) return p;
    }
    return std::nullopt;
}

// Returns a copy, so changes count only once the caller passes it to update. Empty when the peer
// has not entered or its record is gone.
std::optional<Player> EntryModule::enteredPlayer(const Peer& peer) {
    if (peer.uid().empty()) return std::nullopt;
    return store_.find(peer.uid());
}

// A known uid must come with its secid; an unknown or absent one gets a new player. The peer is
// entered last, so a refusal leaves its uid unchanged.
json EntryModule::entry(const json& body, Peer& peer) {
    const std::string uid = stringField(body, "uid");
    std::optional<Player> p;
    if (!uid.empty()) {
        p = store_.find(uid);
        if (p && !sameSecret(stringField(body, "secid"), p->secid)) return {{"error", "secid does not match the uid"}};
        if (!p) std::cerr << "entry: unknown uid " << uid << ", handing out new ids\n";
    }
    if (!p) p = newPlayer();
    if (!p) return {{"error", "cannot store a new player"}};
    peer.enter(p->uid);
    return {{"uid", p->uid}, {"secid", p->secid}, {"details", details(*p, stringField(body, "rid"))}};
}

json EntryModule::isConnectedUser(const json& body, Peer& peer) {
    const std::string key = accountKey(body);
    if (peer.uid().empty() || key.empty()) return {{"isError", true}};
    auto account = store_.findByAccount(key);
    // Without an account exp is 0, so isExists has to be read first.
    return {{"isError", false}, {"isExists", account.has_value()}, {"exp", account ? account->exp : 0}};
}

// Sign-up adds a name and key to the guest's own record; log-in moves the peer to the record that
// already has the key. A body with both "replace" and "p" is a log-in.
json EntryModule::auth(const json& body, Peer& peer) {
    auto guest = enteredPlayer(peer);
    const std::string key = accountKey(body);
    if (!guest) return {{"error", "not entered"}};
    if (key.empty()) return {{"error", "incomplete sign-in record"}};
    auto account = store_.findByAccount(key);
    // The social profile's record carries a username of its own: a sign-up is told by `p`, a log-in by `replace`.
    if (!body.contains("replace") && body.contains("p")) {
        // A new account: the guest keeps its progress and gets the name and the sign-in.
        const std::string name = lower(stringField(body, "username"));
        if (account) return {{"error", "account exists"}};
        // A profile binds to one account.
        if (!guest->account.empty()) return {{"error", "already signed in"}};
        if (!validUsername(name)) return {{"error", "invalid username"}};
        // The guest's own name is let through first, since the store may report it as taken:
        // "guest42" can sign up as "Guest42".
        if (lower(guest->username) != name && store_.usernameTaken(name)) return {{"error", "username taken"}};
        guest->username = name;
        guest->account = key;
        if (!store_.update(*guest)) return {{"error", "cannot store the account"}};
        return {{"uid", guest->uid}, {"secid", guest->secid}, {"details", details(*guest, {})}};
    }
    if (!body.contains("replace")) return {{"error", "neither a sign-up nor a log-in"}};
    if (!account) return {{"error", "no such account"}};
    const auto replaceField = body.find("replace");
    // A "replace" that isn't a boolean counts as false, so the log-in goes through without a
    // pending copy.
    const bool replace = replaceField->is_boolean() && replaceField->get<bool>();
    peer.enter(account->uid);
    // guest was loaded before enter switched the peer, so the old uid is still at hand. Nothing is
    // copied yet: the pair waits for replaceData, and is left out when both uids are the same.
    if (replace && account->uid != guest->uid) peer.pendingReplace() = {guest->uid, account->uid};
    return {{"uid", account->uid}, {"secid", account->secid}, {"details", details(*account, {})}};
}

json EntryModule::isUsernameExists(const json& body) {
    // Lowered as in auth, so the answer fits the name a sign-up would store. An empty name is
    // reported as free without asking the store.
    const std::string name = lower(stringField(body, "username"));
    return {{"isExists", !name.empty() && store_.usernameTaken(name)}};
}

json EntryModule::purchaseChar(const json& body, Peer& peer) {
    auto p = enteredPlayer(peer);
    const std::string id = stringField(body, "id");
    if (!p || id.size() != 2) return {{"fail", true}};
    auto chars = readChars(p->chars);
    // Only an unlocked, unpaid entry can be bought: "a1" looks for "a1P" and becomes "a1" in the
    // same place. A fighter already paid for or not yet unlocked fails here.
    auto it = std::find(chars.begin(), chars.end(), id + "P");
    if (it == chars.end() || p->gems < prices_.charPrice) return {{"fail", true}};
    *it = id;
    p->gems -= prices_.charPrice;
    p->chars = writeChars(chars);
    if (!store_.update(*p)) return {{"fail", true}};
    return {{"success", true}, {"gems", p->gems}};
}

json EntryModule::boost(const json& body, Peer& peer) {
    auto p = enteredPlayer(peer);
    if (!p || !sameSecret(stringField(body, "key"), p->secid)) return {{"done", false}};
    // Built before anything changes, so a refusal or a failed update reports the old values.
    json reply = {{"done", false}, {"exp", p->exp}, {"points", p->points}, {"gems", p->gems}};
    // No positive price means no boost is on offer; the second test keeps gems from going below
    // zero.
    if (p->boostGems <= 0 || p->gems < p->boostGems) return reply;
    const int before = levelOf(p->exp);
    p->gems -= p->boostGems;
    p->exp += p->boostXp;
    // One point for each level crossed: 1000 experience plus a boost of 2200 makes 3200, from
    // level 1 to 3, so two points.
    p->points += std::max(0, levelOf(p->exp) - before);
    // Cleared in the same update as the payment, so repeating the request finds no offer and costs
    // nothing.
    p->boostGems = p->boostXp = p->boostGames = 0;
    if (!store_.update(*p)) return reply;
    return {{"done", true}, {"exp", p->exp}, {"points", p->points}, {"gems", p->gems}};
}

json EntryModule::updateSkillPoints(const json& body, Peer& peer) {
    auto p = enteredPlayer(peer);
    if (!p || !sameSecret(stringField(body, "key"), p->secid)) return {{"error", "not allowed"}};
    std::string chosen;
    for (const char* name : kStatNames) {
        // Only the value 1 picks a stat. Exactly one must be picked, as a call spends a single
        // point.
        if (intField(body, name, 0) != 1) continue;
        if (!chosen.empty()) return {{"error", "one stat at a time"}};
        chosen = name;
    }
    if (chosen.empty()) return {{"error", "no stat named"}};
    if (p->points <= 0) return {{"error", "no upgrade points"}};
    int* stat = statField(*p, chosen);
    // The level the client shows: 2 + the upgrades made, counted over the stats above 0.
    int upgrades = 0;
    for (const char* name : kStatNames)
        if (const int v = *statField(*p, name); v > 0) upgrades += v / kStatStep - 1;
    if (*stat >= kStatCap) return {{"error", "fully upgraded"}};
    // Applies at exactly 20: with 8 upgrades the shown level is 10 and the step is refused, with 9
    // it is 11 and goes through. At 25 the lock no longer matters.
    if (*stat == kLockValue && upgrades + 2 <= kLockLevel) return {{"error", "upgradable after level 10"}};
    *stat += kStatStep;
    // Every rule has been checked by now, so a refused upgrade costs no point.
    p->points -= 1;
    json reply = json::object();
    auto chars = readChars(p->chars);
    for (const Unlock& u : kUnlocks) {
        // The first fighter of this stat that is due and not yet held is added, one per upgrade
        // because the reply has room for one. Speed rising from 10 to 15 with "r3" held adds
        // "a1P"; without it "r3" comes first and "a1P" waits for the next speed upgrade.
        if (chosen != u.stat || *stat < u.value || hasFighter(chars, u.code)) continue;
        const std::string entry = std::string(u.code) + (u.bought ? "P" : "");
        chars.push_back(entry);
        reply["chars"] = entry;
        break;
    }
    // Written even when nothing was unlocked, so a list stored as a string within a string becomes
    // a plain array.
    p->chars = writeChars(chars);
    if (!store_.update(*p)) return {{"error", "cannot store the stats"}};
    reply["done"] = statsOf(*p);
    return reply;
}

void EntryModule::replaceData(Peer& peer) {
    // Taking the pair out empties it, so a second call does nothing until another log-in asks for
    // a replace.
    const Peer::PendingReplace pending = std::exchange(peer.pendingReplace(), {});
    if (pending.from.empty() || pending.to.empty()) return;
    auto from = store_.find(pending.from);
    auto to = store_.find(pending.to);
    if (!from || !to) return;
    // The guest's progress overwrites the account's, and the guest's own record stays as it is.
    copyProgress(*from, *to);
    store_.update(*to);
}

}  // namespace server
