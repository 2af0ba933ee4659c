#pragma once
// Players kept in SQLite in the data directory, so a restart keeps every one.
#include <optional>
#include <string>

struct sqlite3;

namespace server {

struct Player {
    std::string uid;
    std::string secid;
    std::string username;
    std::string chars = R"(["r2"])";  // JSON text of the fighter entries
    long long exp = 0, gems = 0, kills = 0, medals = 0;
    int damage = 5, speed = 5, health = 5, distance = 5, respawn = 5;
    int points = 0;
    long long boostGems = 0, boostXp = 0, boostGames = 0;
    std::string account;  // sign-in key ("f:<id>" or "g:<code>"), empty for a guest
};

class PlayerStore {
public:
    PlayerStore() = default;
    ~PlayerStore();
    PlayerStore(const PlayerStore&) = delete;
    PlayerStore& operator=(const PlayerStore&) = delete;

    // Creates the directory and the table when missing.
    bool open(const std::string& dataDir, std::string& error);

    std::optional<Player> find(const std::string& uid);
    std::optional<Player> findByAccount(const std::string& account);
    bool usernameTaken(const std::string& lowerName);
    bool insert(const Player& p);
    bool update(const Player& p);

private:
    bool exec(const char* sql);
    std::optional<Player> findWhere(const char* column, const std::string& value);
    bool write(const char* sql, const Player& p);

    sqlite3* db_ = nullptr;
};

}  // namespace server
