#pragma once
// The shared state store. Its state is one SetGetState, owned by the application; every
// SetGetClass made on it reads and writes that same state, so a component may make its own
// instance or share one, alike. Setters ignore a missing value; getters give nothing for an unset
// value and hand out the live tables.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/core/timers.h"
#include "engine/storage/preferences.h"
#include "frame/records.h"

namespace frame {

class SetGetState {
public:
    // Both must outlive the state. The preference library gives the user colour and the clock
    // offset at load.
    SetGetState(engine::Timers& timers, engine::storage::Preference& preference);
    SetGetState(const SetGetState&) = delete;
    SetGetState& operator=(const SetGetState&) = delete;

private:
    friend class SetGetClass;

    engine::Timers& timers_;
    engine::storage::Preference& preference_;
    // Guards the countdown timers: a tick after the state is gone does nothing.
    engine::Liveness life_;

    // Fighters and the player.
    std::vector<std::string> unlocked_, locked_, purchasable_;
    std::vector<const CharacterEntry*> charactersList_;
    std::optional<ProfileRecord> profile_;
    std::optional<StatsRecord> stats_;
    std::optional<BoostRecord> boost_;
    std::optional<std::string> localId_, userName_;
    Color userColor_{0, 1, 0, 1};
    std::optional<int> userLvl_, previousLvl_;
    std::optional<double> previousExp_;
    std::optional<int> gamesPlayed_ = 0;

    // The room and the match.
    std::map<std::string, std::string> playerNames_;
    std::map<std::string, SkinInfo> skinList_;
    std::map<std::string, BulletParams> bulletList_;
    std::map<std::string, std::string> letterIndex_;
    std::map<int, std::string> digitIndex_;
    std::optional<StartDataEntry> localPlayer_;
    std::optional<std::string> localPlayerIndex_;
    std::map<std::string, StartDataEntry> otherPlayers_;
    std::optional<std::string> mapId_;
    std::optional<int> playerCount_;
    std::map<std::string, std::shared_ptr<FighterBase>> playerTable_;
    std::map<std::string, PlayerInfo> playerInfoTable_;
    std::map<std::string, std::shared_ptr<BulletBase>> bulletTable_;
    std::map<std::string, BulletInfo> bulletInfoTable_;
    std::vector<ShooterVictimEntry> shooterVictimList_;
    std::map<double, SpectateRecord> spectateTable_;
    std::optional<BulletInfo> newBullet_;
    std::weak_ptr<ConnectionBase> connection_;
    std::optional<double> serverClockOffset_, roundTripTime_;
    double lastMsgReceiveTime_ = 0;
    std::optional<bool> reconnectPopVisible_ = false;
    bool msgStore_ = false;
    std::optional<bool> gameOverData_ = false;
    std::optional<double> countdownTime_;
    double roundTime_ = 0;
    std::optional<double> reconnectTime_, respawnTime_;
    engine::TimerId reconnectTimer_ = 0, respawnTimer_ = 0;
};

class SetGetClass {
public:
    explicit SetGetClass(SetGetState& state) : s_(&state) {}

    // ---- catalogue ----------------------------------------------------------------------
    static const std::vector<CharacterEntry>& catalogue();
    static const CharacterEntry* findCharacter(std::string_view code);
    static const std::map<std::string, Color>& playerColors();
    // Cumulative experience at which level L (1..26) begins, index L - 1.
    static const std::array<int, 26>& levelXpTable();
    // Experience each level spans, index L - 1 for L = 1..25.
    static const std::array<int, 25>& levelDiffXpTable();

    bool checkCharShorts(std::string_view code) const { return findCharacter(code) != nullptr; }
    std::vector<PassiveSummary> getCharactersPassiveList() const;

    // ---- fighter lists ------------------------------------------------------------------
    const std::vector<const CharacterEntry*>& getCharactersList() const { return s_->charactersList_; }
    std::vector<std::string>& getUnlockedcharacters() { return s_->unlocked_; }
    std::vector<std::string>& getLockedcharacters() { return s_->locked_; }
    std::vector<std::string>& getPurchasableCharacters() { return s_->purchasable_; }

    void setProfileData(const ProfileRecord& profile);
    void setProfileData(const nlohmann::json& profile);  // not an object: ignored
    void updateLockedCharList(std::string_view entry, bool purchasable = false);
    void setUnlockedChar(const std::string& code);
    void setPurchasableCharacters(std::vector<std::string> list) { s_->purchasable_ = std::move(list); }

    // ---- profile, stats, boost ----------------------------------------------------------
    std::optional<double> getExp() const;
    std::optional<double> getGems() const;
    std::optional<double> getKills() const;
    std::optional<double> getWins() const;
    void setExp(std::optional<double> n);
    void setGems(std::optional<double> n);

    void setStatsData(const StatsRecord& stats) { s_->stats_ = stats; }
    void setStatsData(const nlohmann::json& stats);
    std::optional<double> getDamageStat() const;
    std::optional<double> getSpeedStat() const;
    std::optional<double> getHealthStat() const;
    std::optional<double> getRangeStat() const;
    std::optional<double> getFireRateStat() const;
    std::optional<double> getupgradePoint() const;
    void setupgradePoint(std::optional<double> n);

    void setBoostData(const BoostRecord& boost) { s_->boost_ = boost; }
    void setBoostData(const nlohmann::json& boost);
    std::optional<double> getBoostGems() const;
    std::optional<double> getXP() const;

    // ---- levels -------------------------------------------------------------------------
    static std::optional<int> levelOf(double exp);
    void setUserLvl(std::optional<double> exp);
    std::optional<int> getUserLvl() const { return s_->userLvl_; }
    std::optional<int> getLevelDiffXP(int level) const;
    void setPreviousLvl(std::optional<int> level);
    void setPreviousExp(std::optional<double> exp);
    std::optional<int> getPreviousLvl() const { return s_->previousLvl_; }
    std::optional<double> getPreviousExp() const { return s_->previousExp_; }

    // ---- the player ---------------------------------------------------------------------
    void setLocalID(std::optional<std::string> id);
    const std::optional<std::string>& getLocalID() const { return s_->localId_; }
    void setUserName(std::optional<std::string> name);
    const std::optional<std::string>& getUserName() const { return s_->userName_; }
    Color getUserColor() const { return s_->userColor_; }
    // Stored unchanged; an absent n clears it.
    void setGamesPlayed(std::optional<int> n) { s_->gamesPlayed_ = n; }
    std::optional<int> getGamesPlayed() const { return s_->gamesPlayed_; }
    // The preference "played".
    void setTotalGamesPlayed(std::optional<long long> n);
    std::optional<long long> getTotalGamesPlayed() const;

    // ---- room tables --------------------------------------------------------------------
    void setPlayerNames(std::optional<std::string> id, std::optional<std::string> name);
    std::optional<std::string> getPlayerNames(const std::string& id) const;
    // clear: with an id that player's entry goes, without one the whole list; otherwise rec is
    // stored under id (both needed).
    void setSkinList(bool clear, const std::optional<SkinRecord>& rec = std::nullopt,
                     const std::optional<std::string>& id = std::nullopt);
    std::map<std::string, SkinInfo>& getSkinList() { return s_->skinList_; }
    const SkinInfo* getPlayerSkin(const std::string& id) const;
    // Nothing when the player is not in the skin list or has no colour.
    std::optional<Color> getPlayerColor(const std::string& id) const;
    // The local player's fighter code, from its skin; nothing when it is not in the skin list.
    std::optional<std::string> getPlayerShort() const;
    void setBulletList(const std::optional<BulletParams>& params, const std::optional<std::string>& id);
    const BulletParams* getBulletList(const std::string& id) const;
    void setIndexs(std::optional<std::string> id, std::optional<std::string> letter, std::optional<int> digit);
    const std::map<std::string, std::string>& getIndexs() const { return s_->letterIndex_; }
    const std::map<int, std::string>& getNumIndexs() const { return s_->digitIndex_; }
    void setLocalPlayer(std::optional<StartDataEntry> entry);
    const std::optional<StartDataEntry>& getLocalPlayer() const { return s_->localPlayer_; }
    void setLocalPlayerIndex(std::optional<std::string> letter);
    const std::optional<std::string>& getLocalPlayerIndex() const { return s_->localPlayerIndex_; }
    void setOtherPlayersInfoTable(std::optional<std::string> letter, std::optional<StartDataEntry> entry);
    const std::map<std::string, StartDataEntry>& getOtherPlayersInfoTable() const { return s_->otherPlayers_; }
    void setMapId(std::optional<std::string> id);
    const std::optional<std::string>& getMapId() const { return s_->mapId_; }
    void setPlayerCount(std::optional<int> n);
    std::optional<int> getPlayerCount() const { return s_->playerCount_; }

    // ---- match tables -------------------------------------------------------------------
    void setPlayerTable(std::shared_ptr<FighterBase> fighter, const std::string& id);
    std::map<std::string, std::shared_ptr<FighterBase>>& getPlayerTable() { return s_->playerTable_; }
    void setAlive(bool flag, const std::string& id);
    std::optional<bool> getAlive(const std::string& id) const;
    void setPlayerInfoTable(const std::optional<PlayerInfo>& info, const std::string& id);
    // A present record, copied into the stored one's storage: no copy of its own on the way, for
    // the receiver stores one per player of every state frame.
    void setPlayerInfoTable(const PlayerInfo& info, const std::string& id);
    std::map<std::string, PlayerInfo>& getPlayerInfoTable() { return s_->playerInfoTable_; }
    void setBulletTable(std::shared_ptr<BulletBase> bullet, const std::string& bulletId);
    std::map<std::string, std::shared_ptr<BulletBase>>& getBulletTable() { return s_->bulletTable_; }
    // With no info and force, the entry is removed.
    void setBulletInfoTable(const std::optional<BulletInfo>& info, const std::string& bulletId, bool force = false);
    BulletInfo* getBulletInfoTable(const std::string& bulletId);
    std::map<std::string, BulletInfo>& getBulletInfoTable() { return s_->bulletInfoTable_; }
    // Both ids needed. index names the position to overwrite, counted from 1 as the kill feed counts
    // them; one past the end appends; 0 or a later position is refused rather than leaving holes.
    // Without an index the entry is appended.
    void setShooterVictimList(std::optional<std::string> victim, std::optional<std::string> shooter,
                              std::optional<std::size_t> index = std::nullopt);
    // Nothing while the list is empty.
    std::vector<ShooterVictimEntry>* getShooterVictimList();
    void setSpectateTable(const SpectateRecord& record);
    std::map<double, SpectateRecord>& getSpectateTable() { return s_->spectateTable_; }
    void setNewBullet(const BulletInfo& shot) { s_->newBullet_ = shot; }
    // An object that is gone (or none) is no value: the stored one stays.
    void setPomeloClient(std::weak_ptr<ConnectionBase> connection) {
        if (!connection.expired()) s_->connection_ = std::move(connection);
    }
    std::shared_ptr<ConnectionBase> getPomeloClient() const { return s_->connection_.lock(); }

    // ---- clocks, flags, countdowns ------------------------------------------------------
    void setServerClockOffSet(std::optional<double> ms);
    std::optional<double> getServerClockOffSet() const { return s_->serverClockOffset_; }
    void setRoundTripTime(std::optional<double> ms);
    std::optional<double> getRoundTripTime() const { return s_->roundTripTime_; }
    void setLastMsgReceiveTime(std::optional<double> ms);
    std::optional<double> getLastMsgReceiveTime() const;
    void setIsReconnectPopVisible(std::optional<bool> flag) { s_->reconnectPopVisible_ = flag; }
    std::optional<bool> getIsReconnectPopVisible() const { return s_->reconnectPopVisible_; }
    // Only reset switches buffering off.
    void setMsgStore(bool flag);
    bool getMsgStore() const { return s_->msgStore_; }
    void setGameOverDataFlag(std::optional<bool> flag) { s_->gameOverData_ = flag; }
    std::optional<bool> getGameOverDataFlag() const { return s_->gameOverData_; }
    void setCountdownTime(std::optional<double> s);
    std::optional<double> getCountdownTime() const { return s_->countdownTime_; }
    void setRoundTime(std::optional<double> s);
    double getRoundTime() const { return s_->roundTime_; }
    // Counts down by 1 every 1000 ms to 0; only a time above 0 starts it.
    void setReconnectTime(std::optional<double> s);
    std::optional<double> getReconnectTime() const;
    // Counts down by 0.5 every 500 ms to 0; only a time above 0 starts it.
    void setRespawnTime(std::optional<double> s);
    std::optional<double> getRespawnTime() const { return s_->respawnTime_; }

    // ---- ranking, time text, reset ------------------------------------------------------
    static std::vector<ScoreEntry> getSortedScore(const std::map<std::string, PlayerInfo>& infoTable);
    // The same ranking as pointers into the table, written into a buffer the caller keeps, so that
    // ranking every frame allocates nothing once the buffer has grown to the table's size.
    using ScoreRef = const std::pair<const std::string, PlayerInfo>*;
    static void getSortedScore(const std::map<std::string, PlayerInfo>& infoTable, std::vector<ScoreRef>& out);
    // "mm:ss" of whole seconds; negative counts as 0.
    static std::optional<std::string> calulateTime(std::optional<double> seconds);
    // The most a clock text with two-digit minutes can show (99:59); a display that has no room for
    // more holds its seconds to this.
    static constexpr long long kClockTextMostSeconds = 99 * 60 + 59;
    void reset();

private:
    void rebuildCharactersList();
    void setUserColor(const Color& color);
    void startCountdown(std::optional<double>& value, engine::TimerId& timer, double stepMs, double step, double start);

    SetGetState* s_;
};

}  // namespace frame
