/*
 * Keeps each player as a row of one SQLite table and turns rows into Player values and back. open
 * has to come first: without a handle the lookups find nothing and the writes return false. Both
 * lookups run through findWhere and both writes through write, which work by column position and
 * parameter number. A change to the columns therefore has to touch the CREATE TABLE text,
 * kColumns, the reads in findWhere, the binds in write and the SQL of insert and update together.
 */
#include "server/player_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <iostream>

namespace server {
namespace {

// The order is a contract with findWhere, which reads by position from uid at 0 to account at 17.
// A name put in the middle shifts every later index.
constexpr const char* kColumns =
    "uid, secid, username, chars, exp, gems, kills, medals, damage, speed, health, distance, respawn, points, "
    "boost_gems, boost_xp, boost_games, account";

// Finalizes the statement on every return path. A failed prepare leaves s null, which
// sqlite3_finalize accepts. sqlite3_close refuses to close while statements are still open, so
// none may be left behind.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so v need not outlive the
// call.
void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
}

// Columns count from 0, unlike parameters. A NULL column comes back as an empty string.
std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(s, i))) : std::string();
}

}  // namespace

PlayerStore::~PlayerStore() {
    if (db_) sqlite3_close(db_);
}

bool PlayerStore::open(const std::string& dataDir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        error = "cannot create " + dataDir + ": " + ec.message();
        return false;
    }
    const std::string path = (std::filesystem::path(dataDir) / "players.sqlite3").string();
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        // sqlite3_open normally sets a handle even when it fails, so the message can be read from
        // it and the destructor closes it later. Only when no memory was left is db_ null.
        error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // IF NOT EXISTS lets this run at every start, but it also leaves an existing table as it is: a
    // new column needs its own migration.
    if (!exec("CREATE TABLE IF NOT EXISTS players (uid TEXT PRIMARY KEY, secid TEXT NOT NULL, username TEXT NOT NULL,"
              " chars TEXT NOT NULL, exp INTEGER, gems INTEGER, kills INTEGER, medals INTEGER, damage INTEGER,"
              " speed INTEGER, health INTEGER, distance INTEGER, respawn INTEGER, points INTEGER, boost_gems INTEGER,"
              " boost_xp INTEGER, boost_games INTEGER, account TEXT NOT NULL DEFAULT '')") ||
        !exec("CREATE INDEX IF NOT EXISTS players_account ON players(account)")) {
        error = std::string("cannot create the players table: ") + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool PlayerStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The column name is pasted into the SQL, because names cannot be bound, so it must be a literal
// from this code. The value is bound.
std::optional<Player> PlayerStore::findWhere(const char* column, const std::string& value) {
    if (!db_) return std::nullopt;
    const std::string sql = std::string("SELECT ") + kColumns + " FROM players WHERE " + column + " = ?1 LIMIT 1";
    Stmt st;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) return std::nullopt;
    bindText(st.s, 1, value);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    Player p;
    p.uid = columnText(st.s, 0);
    p.secid = columnText(st.s, 1);
    p.username = columnText(st.s, 2);
    p.chars = columnText(st.s, 3);
    p.exp = sqlite3_column_int64(st.s, 4);
    p.gems = sqlite3_column_int64(st.s, 5);
    p.kills = sqlite3_column_int64(st.s, 6);
    p.medals = sqlite3_column_int64(st.s, 7);
    p.damage = sqlite3_column_int(st.s, 8);
    p.speed = sqlite3_column_int(st.s, 9);
    p.health = sqlite3_column_int(st.s, 10);
    p.distance = sqlite3_column_int(st.s, 11);
    p.respawn = sqlite3_column_int(st.s, 12);
    p.points = sqlite3_column_int(st.s, 13);
    p.boostGems = sqlite3_column_int64(st.s, 14);
    p.boostXp = sqlite3_column_int64(st.s, 15);
    p.boostGames = sqlite3_column_int64(st.s, 16);
    p.account = columnText(st.s, 17);
    return p;
}

std::optional<Player> PlayerStore::find(const std::string& uid) { return findWhere("uid", uid); }

std::optional<Player> PlayerStore::findByAccount(const std::string& account) {
    // Guests all have an empty account, so without this check the lookup would return some guest's
    // row.
    if (account.empty()) return std::nullopt;
    return findWhere("account", account);
}

// Only the stored name is folded, so the caller must pass lower case: a stored "Ada" is found by
// "ada" but not by "Ada". SQLite's built-in lower() folds ASCII letters only.
bool PlayerStore::usernameTaken(const std::string& lowerName) {
    if (!db_) return false;
    Stmt st;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM players WHERE lower(username) = ?1 LIMIT 1", -1, &st.s, nullptr) !=
        SQLITE_OK)
        return false;
    bindText(st.s, 1, lowerName);
    return sqlite3_step(st.s) == SQLITE_ROW;
}

// Serves both insert and update because their SQL numbers the parameters alike, with ?1 as the
// uid.
bool PlayerStore::write(const char* sql, const Player& p) {
    if (!db_) return false;
    Stmt st;
    if (sqlite3_prepare_v2(db_, sql, -1, &st.s, nullptr) != SQLITE_OK) {
        std::cerr << "store: " << sqlite3_errmsg(db_) << "\n";
        return false;
    }
    bindText(st.s, 1, p.uid);
    bindText(st.s, 2, p.secid);
    bindText(st.s, 3, p.username);
    bindText(st.s, 4, p.chars);
    sqlite3_bind_int64(st.s, 5, p.exp);
    sqlite3_bind_int64(st.s, 6, p.gems);
    sqlite3_bind_int64(st.s, 7, p.kills);
    sqlite3_bind_int64(st.s, 8, p.medals);
    sqlite3_bind_int(st.s, 9, p.damage);
    sqlite3_bind_int(st.s, 10, p.speed);
    sqlite3_bind_int(st.s, 11, p.health);
    sqlite3_bind_int(st.s, 12, p.distance);
    sqlite3_bind_int(st.s, 13, p.respawn);
    sqlite3_bind_int(st.s, 14, p.points);
    sqlite3_bind_int64(st.s, 15, p.boostGems);
    sqlite3_bind_int64(st.s, 16, p.boostXp);
    sqlite3_bind_int64(st.s, 17, p.boostGames);
    bindText(st.s, 18, p.account);
    if (sqlite3_step(st.s) != SQLITE_DONE) {
        std::cerr << "store: " << sqlite3_errmsg(db_) << "\n";
        return false;
    }
    // An UPDATE that matches no row also ends in SQLITE_DONE, so the change count is what tells an
    // unknown uid. A duplicate uid on INSERT breaks the primary key and fails at the step above.
    return sqlite3_changes(db_) == 1;
}

bool PlayerStore::insert(const Player& p) {
    return write(
        "INSERT INTO players (uid, secid, username, chars, exp, gems, kills, medals, damage, speed, health,"
        " distance, respawn, points, boost_gems, boost_xp, boost_games, account)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
        p);
}

// Overwrites every column but the uid, so p must be a complete player, such as one from find with
// some fields changed.
bool PlayerStore::update(const Player& p) {
    return write(
        "UPDATE players SET secid = ?2, username = ?3, chars = ?4, exp = ?5, gems = ?6, kills = ?7,"
        " medals = ?8, damage = ?9, speed = ?10, health = ?11, distance = ?12, respawn = ?13, points = ?14,"
        " boost_gems = ?15, boost_xp = ?16, boost_games = ?17, account = ?18 WHERE uid = ?1",
        p);
}

}  // namespace server
