/*
 * Checks the game's shared store: a SetGetClass is a light handle, and all data sits in the
 * SetGetState it refers to, together with two countdown timers and values kept in the preferences.
 * Most tests feed records or single values through the setters and read them back, looking at what
 * a missing, malformed or repeated value does. Profile records drive the fighter lists, skin
 * records drive the player colours, and the manual clock drives the countdowns. A final long test
 * fills the store and then shows which values a reset clears and which it keeps.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"

using namespace frame;
using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// Gives each test its own directory, so preferences saved by one are not read by another.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the template needs a writable buffer
        // of its own; the path is taken from that buffer afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-setget-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The order of the members matters: the state takes the timers and the preferences, and the
// preferences take the directory. Destruction runs backwards, so the state goes first, while all
// of these still exist.
struct SetGetTest : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    TempDir dir;
    engine::storage::Preference pref{dir.path};
    SetGetState state{rt.timers(), pref};
    SetGetClass store{state};

    // The list holds pointers to catalogue entries; the names are copied so a test can compare
    // plain strings.
    Strings listNames() const {
        Strings out;
        for (const CharacterEntry* c : store.getCharactersList()) out.push_back(c->name);
        return out;
    }
};

// Nine of the ten fighters, in load order; r2 is absent because it is unlocked from the start.
const Strings kLockedAtLoad{"r1", "r3", "h1", "s1", "f1", "a1", "g1", "d1", "t1"};
// The names in catalogue order, which differs from the order of the codes above: f1 comes after s1
// there, but Tuff stands before Eye here.
const Strings kWholeCatalogue{"Bill", "Scar", "Rey", "Joe", "Tuff", "Eye", "Kat", "Lance", "Kira", "Lara"};

}  // namespace

TEST_F(SetGetTest, FreshStoreHasTheStartingFighterOnly) {
    // Before a profile arrives the carousel shows one fighter, even though the other nine are
    // already known as locked.
    EXPECT_EQ(listNames(), Strings{"Bill"});
    EXPECT_EQ(store.getUnlockedcharacters(), Strings{"r2"});
    EXPECT_EQ(store.getLockedcharacters(), kLockedAtLoad);
    EXPECT_TRUE(store.getPurchasableCharacters().empty());
    EXPECT_EQ(store.getUserColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(store.getGamesPlayed(), 0);
    // Values from a server record are empty until that record arrives, while counters such as the
    // games played start at a real 0.
    EXPECT_EQ(store.getExp(), std::nullopt);
    EXPECT_EQ(store.getDamageStat(), std::nullopt);
    EXPECT_EQ(store.getXP(), std::nullopt);
    EXPECT_EQ(store.getRoundTime(), 0);
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    EXPECT_EQ(store.getGameOverDataFlag(), false);
    EXPECT_EQ(store.getServerClockOffSet(), std::nullopt);
}

TEST_F(SetGetTest, ProfileCharsBuildTheFighterLists) {
    // s1 comes before h1 on purpose: the unlocked list keeps this order, but the carousel shows
    // Joe (h1) before Eye (s1), as the catalogue does.
    const std::string twoPlain = R"(["s1","h1"])";
    struct Case {
        const char* what;
        std::string chars;
        Strings unlocked, locked, purchasable, list;
    };
    // A bare "a" unlocks r1 and r3 together. A trailing P marks a fighter still to be bought: a1P
    // enters the unlocked list with its suffix, a1 enters the purchasable list, and a1 leaves the
    // locked one. Text that was encoded twice is decoded twice, and text that yields no list
    // leaves r2 as the only unlocked fighter.
    const Case cases[] = {
        {"the a entry and a fighter for sale",
         R"(["a","a1P"])",
         {"r2", "r1", "r3", "a1P"},
         {"h1", "s1", "f1", "g1", "d1", "t1"},
         {"a1"},
         {"Bill", "Scar", "Rey", "Kat", "Joe", "Tuff", "Eye", "Lance", "Kira", "Lara"}},
        {"two plain entries",
         twoPlain,
         {"r2", "s1", "h1"},
         {"r1", "r3", "f1", "a1", "g1", "d1", "t1"},
         {},
         {"Bill", "Joe", "Eye", "Scar", "Rey", "Tuff", "Kat", "Lance", "Kira", "Lara"}},
        {"encoded twice",
         json(twoPlain).dump(),
         {"r2", "s1", "h1"},
         {"r1", "r3", "f1", "a1", "g1", "d1", "t1"},
         {},
         {"Bill", "Joe", "Eye", "Scar", "Rey", "Tuff", "Kat", "Lance", "Kira", "Lara"}},
        {"two a entries list each fighter once",
         R"(["a","a"])",
         {"r2", "r1", "r3"},
         {"h1", "s1", "f1", "a1", "g1", "d1", "t1"},
         {},
         kWholeCatalogue},
        {"repeats, starting fighter and junk change nothing more",
         R"(["r2",5,"x","h","h1","h1",null,"r1"])",
         {"r2", "h1", "r1"},
         {"r3", "s1", "f1", "a1", "g1", "d1", "t1"},
         {},
         {"Bill", "Scar", "Joe", "Rey", "Tuff", "Eye", "Kat", "Lance", "Kira", "Lara"}},
        {"not JSON", R"(["s1")", {"r2"}, kLockedAtLoad, {}, kWholeCatalogue},
        {"JSON but not a list", R"({"s1":1})", {"r2"}, kLockedAtLoad, {}, kWholeCatalogue},
        {"nested far too deep",
         std::string(200, '[') + std::string(200, ']'),
         {"r2"},
         kLockedAtLoad,
         {},
         kWholeCatalogue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each profile starts from the load values, whatever the one before unlocked.
        store.setProfileData(ProfileRecord{R"(["a","g1P","t1"])", 0, 0, 0, 0});
        // The profile just before unlocked r1, r3 and t1 and put g1 up for sale, so any leftover
        // of it would show in the lists below.
        store.setProfileData(ProfileRecord{c.chars, 100, 5, 7, 1});
        EXPECT_EQ(store.getUnlockedcharacters(), c.unlocked);
        EXPECT_EQ(store.getLockedcharacters(), c.locked);
        EXPECT_EQ(store.getPurchasableCharacters(), c.purchasable);
        // Unlocked fighters come first, then the locked ones, each group in catalogue order: with
        // r2, h1 and r1 unlocked the list starts Bill, Scar, Joe.
        EXPECT_EQ(listNames(), c.list);
    }
}

TEST_F(SetGetTest, ProfileWithoutTextCharsKeepsTheListsAndShowsTheWholeCatalogue) {
    // This gives the loop something to lose: s1 unlocked and an exp of 10.
    store.setProfileData(ProfileRecord{R"(["s1"])", 10, 1, 2, 3});
    // The empty record of a match start, and a body whose chars is not text.
    for (const json& body : {json::object(), json{{"chars", json::array({"h1"})}, {"exp", "12"}}}) {
        // Both bodies count as records, so they replace the profile, but neither has chars as text
        // and the fighter codes are not touched. The array with h1 must therefore not unlock h1.
        store.setProfileData(body);
        EXPECT_EQ(store.getUnlockedcharacters(), (Strings{"r2", "s1"}));
        EXPECT_EQ(store.getLockedcharacters(), (Strings{"r1", "r3", "h1", "f1", "a1", "g1", "d1", "t1"}));
        // This is the plain catalogue order; Eye is not moved forward although s1 is unlocked.
        EXPECT_EQ(listNames(), kWholeCatalogue);
        EXPECT_EQ(store.getExp(), std::nullopt) << "the new record replaces the old one; text is no number";
    }
    // A JSON string is no object, so it does not even replace the record.
    store.setProfileData(json("not a record"));  // ignored
    EXPECT_EQ(listNames(), kWholeCatalogue);
}

TEST_F(SetGetTest, UnlockingAndBuyingOneFighter) {
    store.setProfileData(ProfileRecord{R"(["a"])", 0, 0, 0, 0});
    store.updateLockedCharList("g1P", true);  // unlocked by its stat, still to be bought
    EXPECT_EQ(store.getUnlockedcharacters(), (Strings{"r2", "r1", "r3", "g1P"}));
    EXPECT_EQ(store.getPurchasableCharacters(), Strings{"g1"});
    // Lance moves up behind the fighters already unlocked and ahead of the locked ones, although
    // he is not bought yet.
    EXPECT_EQ(listNames(), (Strings{"Bill", "Scar", "Rey", "Lance", "Joe", "Tuff", "Eye", "Kat", "Kira", "Lara"}));

    store.updateLockedCharList("s1");
    // Eye takes his place before Lance, since the unlocked part follows the catalogue and not the
    // order of unlocking.
    EXPECT_EQ(listNames(), (Strings{"Bill", "Scar", "Rey", "Eye", "Lance", "Joe", "Tuff", "Kat", "Kira", "Lara"}));
    store.updateLockedCharList("s1");  // no longer locked: nothing is added twice
    store.updateLockedCharList("");    // too short to name a fighter
    EXPECT_EQ(store.getUnlockedcharacters(), (Strings{"r2", "r1", "r3", "g1P", "s1"}));

    // Bought with gems: the code joins the unlocked list, the carousel order stays until rebuilt.
    store.setUnlockedChar("g1");
    // The repeat must not add the code a second time.
    store.setUnlockedChar("g1");
    // The whole purchasable list is replaced, so an empty one ends the sale.
    store.setPurchasableCharacters({});
    // Buying adds g1 beside g1P and does not replace it, so readers of this list must expect both
    // forms.
    EXPECT_EQ(store.getUnlockedcharacters(), (Strings{"r2", "r1", "r3", "g1P", "s1", "g1"}));
    EXPECT_EQ(listNames()[3], "Eye");
}

TEST_F(SetGetTest, CatalogueLookupsAndPassives) {
    // The whole code has to match: d2 shares its letter with d1 but is not in the catalogue.
    EXPECT_TRUE(store.checkCharShorts("d1"));
    EXPECT_FALSE(store.checkCharShorts("d2"));
    EXPECT_FALSE(store.checkCharShorts(""));
    // Without a profile the carousel would hold only the starting fighter, and the passives follow
    // the carousel.
    store.setProfileData(ProfileRecord{R"(["h1"])", 0, 0, 0, 0});
    auto passives = store.getCharactersPassiveList();
    // The entries are indexed below, so a wrong size has to stop the test here.
    ASSERT_EQ(passives.size(), 10u);
    EXPECT_EQ(passives[0].short_, "r2");
    EXPECT_EQ(passives[0].d, 0);
    EXPECT_EQ(passives[0].fr, 0);
    // h1 is unlocked and so comes second, right after the starting fighter.
    EXPECT_EQ(passives[1].short_, "h1");
    EXPECT_EQ(passives[1].fr, 40);
    EXPECT_EQ(passives[1].d, -40);
    // An unset passive is empty and not 0, while the starting fighter has real zeros.
    EXPECT_EQ(passives[1].s, std::nullopt);
    EXPECT_EQ(passives[1].h, std::nullopt);
    EXPECT_EQ(passives[1].r, std::nullopt);
}

TEST_F(SetGetTest, LevelBoundaries) {
    struct Case {
        double exp;
        std::optional<int> level;
    };
    // A level begins exactly at its threshold: 1050 is already level 2, 3149.5 is not rounded up
    // to 3. Level 26 is the last, however large the exp. A negative exp or NaN has no level.
    const Case cases[] = {{0, 1},
                          {1049, 1},
                          {1050, 2},
                          {3149.5, 2},
                          {3150, 3},
                          {915749, 25},
                          {915750, 26},
                          {2000000, 26},
                          {-1, std::nullopt},
                          {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
    for (const auto& c : cases) {
        // This puts in a level of at least 3 first, so the empty result for -1 and NaN must come
        // from the next call and cannot be left over.
        store.setUserLvl(5000);
        store.setUserLvl(c.exp);
        EXPECT_EQ(store.getUserLvl(), c.level) << c.exp;
    }
    store.setUserLvl(1050);
    store.setUserLvl(std::nullopt);
    EXPECT_EQ(store.getUserLvl(), 2) << "no value changes nothing";

    // The difference is the exp needed to pass through a level: level 1 runs from 0 to 1050. The
    // last level has no next one and repeats the value of level 25, so a caller still gets a
    // number.
    EXPECT_EQ(store.getLevelDiffXP(1), 1050);
    EXPECT_EQ(store.getLevelDiffXP(25), 200000);
    EXPECT_EQ(store.getLevelDiffXP(26), 200000);
    EXPECT_EQ(store.getLevelDiffXP(0), std::nullopt);
}

TEST_F(SetGetTest, RecordsAreReadThroughCheckedFields) {
    EXPECT_EQ(store.getExp(), std::nullopt);
    // A single field is written only into a record that exists; the setter does not create one.
    store.setExp(5);  // no profile yet: nothing to change
    EXPECT_EQ(store.getExp(), std::nullopt);
    store.setupgradePoint(3);
    EXPECT_EQ(store.getupgradePoint(), std::nullopt);

    // Some getters read a field of another name: wins come from medals. The text in kills must
    // spoil that field alone and leave the others readable.
    store.setProfileData(json{{"exp", 1200}, {"gems", 40}, {"kills", "9"}, {"medals", 2}, {"chars", "[]"}});
    // Range is read from distance, fire rate from respawn and the upgrade points from points, so
    // the five stats get distinct numbers that would expose a mix-up.
    store.setStatsData(
        json{{"damage", 10}, {"speed", 5}, {"health", 15}, {"distance", 20}, {"respawn", 25}, {"points", 1}});
    // The boost record has its own gems, kept apart from the 40 in the profile.
    store.setBoostData(json{{"gems", 30}, {"xp", 500}, {"games", 0}});
    EXPECT_EQ(store.getExp(), 1200);
    EXPECT_EQ(store.getGems(), 40);
    EXPECT_EQ(store.getKills(), std::nullopt) << "a text where a number belongs is left unset";
    EXPECT_EQ(store.getWins(), 2);
    EXPECT_EQ(store.getRangeStat(), 20);
    EXPECT_EQ(store.getFireRateStat(), 25);
    EXPECT_EQ(store.getupgradePoint(), 1);
    EXPECT_EQ(store.getBoostGems(), 30);
    EXPECT_EQ(store.getXP(), 500);

    store.setExp(1700);
    store.setGems(10);
    // 0 is a value like any other and must be stored, unlike the missing value further down.
    store.setupgradePoint(0);
    EXPECT_EQ(store.getExp(), 1700);
    EXPECT_EQ(store.getGems(), 10);
    EXPECT_EQ(store.getupgradePoint(), 0);
    // A later reply without the field leaves what the player has.
    store.setExp(std::nullopt);
    store.setGems(std::nullopt);
    store.setupgradePoint(std::nullopt);
    EXPECT_EQ(store.getExp(), 1700);
    EXPECT_EQ(store.getGems(), 10);
    EXPECT_EQ(store.getupgradePoint(), 0);
    store.setStatsData(json::array());  // not a record: ignored
    EXPECT_EQ(store.getDamageStat(), 10);
}

TEST_F(SetGetTest, SkinListAndTheUserColourAcrossARestart) {
    // The id has to be known before the skins arrive, because it decides which skin also sets the
    // user's colour.
    store.setLocalID(std::string("me"));
    // The record carries a fighter code, a colour letter and a position; the leading false means
    // store, where true means remove.
    store.setSkinList(false, SkinRecord{"a1", "x", 10, 20}, std::string("me"));
    const SkinInfo* mine = store.getPlayerSkin("me");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->name, "Archer1");
    EXPECT_EQ(mine->charname, "Kat");
    EXPECT_EQ(mine->shoot_sound, "shoot_archar_sound");
    EXPECT_EQ(mine->x, 10);
    EXPECT_FALSE(mine->r.has_value()) << "colour letter x is no player colour";
    EXPECT_EQ(store.getPlayerColor("me"), std::nullopt);
    // An unknown colour letter leaves the user's colour as it was, here the green of a fresh
    // store.
    EXPECT_EQ(store.getUserColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(store.getPlayerShort(), "a1");

    // Both ways of failing are kept apart: here the code is unknown but the letter is good, so the
    // look falls back and the colour still applies.
    store.setSkinList(false, SkinRecord{"zz", "b", 1, 2}, std::string("other"));
    EXPECT_EQ(store.getPlayerSkin("other")->name, "Robowithoutgun") << "an unknown code is drawn as Bill";
    EXPECT_EQ(store.getPlayerSkin("other")->shoot_sound, "shoot_normal_sound");
    EXPECT_EQ(store.getPlayerColor("other"), (Color{0, 0.56, 1, 1}));
    EXPECT_EQ(store.getUserColor(), (Color{0, 1, 0, 1})) << "another player's colour is not the user's";

    // The same id replaces its earlier skin, which is why the count below is 2 and not 3.
    store.setSkinList(false, SkinRecord{"r3", "o", 3, 4}, std::string("me"));
    EXPECT_EQ(store.getUserColor(), (Color{1, 0.51, 0, 1}));
    EXPECT_EQ(store.getPlayerShort(), "r3");
    store.setSkinList(false, SkinRecord{"r1", "r", 0, 0}, std::nullopt);  // no id: nothing stored
    EXPECT_EQ(store.getSkinList().size(), 2u);

    {  // The next run starts with the colour of the last match.
        // A second Preference on the same directory has to take the colour from disk, not from the
        // memory of the first.
        engine::storage::Preference reread(dir.path);
        SetGetState next(rt.timers(), reread);
        EXPECT_EQ(SetGetClass(next).getUserColor(), (Color{1, 0.51, 0, 1}));
    }

    // Removal with an id takes out that one skin; without an id, as below, it empties the list.
    store.setSkinList(true, std::nullopt, std::string("other"));
    EXPECT_EQ(store.getPlayerSkin("other"), nullptr);
    EXPECT_NE(store.getPlayerSkin("me"), nullptr);
    store.setSkinList(true);
    EXPECT_TRUE(store.getSkinList().empty());
    // The user's fighter code goes with the skins.
    EXPECT_EQ(store.getPlayerShort(), std::nullopt);
    EXPECT_EQ(store.getPlayerColor("me"), std::nullopt);
}

TEST_F(SetGetTest, ColourPreferenceWithMissingPartsCountsThemAsOne) {
    // Red is valid, green is text, and blue and alpha are absent; the last three each count as 1.
    pref.save({{"colors", {{"r", 0.5}, {"g", "x"}}}, {"serverClockOffSetAvg", -42.5}});
    // The fixture's state was built before this save, so a new one is needed to start from the
    // saved values.
    SetGetState next(rt.timers(), pref);
    EXPECT_EQ(SetGetClass(next).getUserColor(), (Color{0.5, 1, 1, 1}));
    // The clock offset also starts from a saved value, where a fresh store has none.
    EXPECT_EQ(SetGetClass(next).getServerClockOffSet(), -42.5);
}

TEST_F(SetGetTest, EveryInstanceSharesTheOneState) {
    SetGetClass other(state);
    other.setLocalID(std::string("u1"));
    // One call fills two tables: the letter leads to the id in one, the digit leads to the id in
    // the other.
    other.setIndexs(std::string("u1"), std::string("A"), 0);
    EXPECT_EQ(store.getLocalID(), "u1");
    EXPECT_EQ(store.getNumIndexs().at(0), "u1");
    // The index operator creates the entry for u1 in the shared table, since nothing has been
    // stored for it yet.
    store.getPlayerInfoTable()["u1"].kill = 4;  // a live table, not a copy
    EXPECT_EQ(other.getPlayerInfoTable().at("u1").kill, 4);
}

TEST_F(SetGetTest, SettersIgnoreMissingValues) {
    // Id, letter and digit belong together; if one is missing, neither table may get half an
    // entry.
    store.setIndexs(std::string("u1"), std::string("A"), std::nullopt);
    store.setIndexs(std::nullopt, std::string("B"), 1);
    EXPECT_TRUE(store.getIndexs().empty());
    store.setIndexs(std::string("u2"), std::string("C"), 0);  // digit 0 counts
    EXPECT_EQ(store.getIndexs().at("C"), "u2");

    store.setPlayerNames(std::string("u2"), std::nullopt);
    EXPECT_EQ(store.getPlayerNames("u2"), std::nullopt);
    store.setPlayerNames(std::string("u2"), std::string("kim"));
    EXPECT_EQ(store.getPlayerNames("u2"), "kim");

    store.setMapId(std::string("M3"));
    // A missing map id or round time keeps the old value, unlike the games played below, which a
    // missing value clears.
    store.setMapId(std::nullopt);
    EXPECT_EQ(store.getMapId(), "M3");
    store.setRoundTime(30);
    store.setRoundTime(std::nullopt);
    EXPECT_EQ(store.getRoundTime(), 30);
    // Without a player id there is no key to store the bullet values under.
    store.setBulletList(BulletParams{400, 12}, std::nullopt);
    EXPECT_EQ(store.getBulletList("u2"), nullptr);

    EXPECT_EQ(store.getLastMsgReceiveTime(), std::nullopt);
    // 0 is refused here although other setters accept it, so an empty result still means that
    // nothing has been received.
    store.setLastMsgReceiveTime(0);
    EXPECT_EQ(store.getLastMsgReceiveTime(), std::nullopt) << "only a time above 0 counts";
    store.setLastMsgReceiveTime(1234.5);
    EXPECT_EQ(store.getLastMsgReceiveTime(), 1234.5);

    store.setMsgStore(true);
    store.setMsgStore(false);
    EXPECT_TRUE(store.getMsgStore()) << "only reset switches buffering off";
    store.setIsReconnectPopVisible(std::nullopt);
    EXPECT_EQ(store.getIsReconnectPopVisible(), std::nullopt) << "an absent flag is stored as it is";

    store.setGamesPlayed(1);
    EXPECT_EQ(store.getGamesPlayed(), 1);
    store.setGamesPlayed(std::nullopt);
    EXPECT_EQ(store.getGamesPlayed(), std::nullopt);
    EXPECT_EQ(store.getTotalGamesPlayed(), std::nullopt);
    store.setTotalGamesPlayed(7);
    EXPECT_EQ(store.getTotalGamesPlayed(), 7);
    // The total is written through to the preferences under "played"; a newly opened Preference
    // proves that it reached the disk.
    EXPECT_EQ(engine::storage::Preference(dir.path).getValue("played"), json(7));
}

TEST_F(SetGetTest, FightersBulletsAndTheKillList) {
    auto fighter = std::make_shared<FighterBase>();
    store.setPlayerTable(fighter, "u1");
    // A null fighter is not stored, so the table has no empty entries to trip over.
    store.setPlayerTable(nullptr, "u2");
    EXPECT_EQ(store.getPlayerTable().size(), 1u);
    store.setAlive(false, "u1");
    store.setAlive(true, "ghost");  // no such fighter: nothing happens
    EXPECT_EQ(store.getAlive("u1"), false);
    // Asking about an unknown id gives no value, which differs from a fighter that is known and
    // not alive.
    EXPECT_EQ(store.getAlive("ghost"), std::nullopt);

    store.setBulletInfoTable(BulletInfo{"u101", 180, "u1", std::nullopt, true, std::nullopt, std::nullopt}, "u101");
    ASSERT_NE(store.getBulletInfoTable("u101"), nullptr);
    store.setBulletInfoTable(std::nullopt, "u101");
    EXPECT_NE(store.getBulletInfoTable("u101"), nullptr) << "no info without force keeps the entry";
    // The last argument turns a missing info into a removal; without it the call is ignored.
    store.setBulletInfoTable(std::nullopt, "u101", true);
    EXPECT_EQ(store.getBulletInfoTable("u101"), nullptr);

    // No kills yet is a null pointer, not an empty list, so callers must test it before use.
    EXPECT_EQ(store.getShooterVictimList(), nullptr);
    store.setShooterVictimList(std::string("v1"), std::string("s1"));
    store.setShooterVictimList(std::string("v2"), std::string("s2"));
    store.setShooterVictimList(std::string("v3"), std::nullopt);  // a missing shooter does nothing
    // Positions count from 1: the kill feed marks the second kill it showed as position 2.
    store.setShooterVictimList(std::string("0"), std::string("0"), 2);
    // Two entries exist, so position 5 would leave 3 and 4 undefined; the call is dropped.
    store.setShooterVictimList(std::string("v9"), std::string("s9"), 5);  // past the end: no holes
    store.setShooterVictimList(std::string("v0"), std::string("s0"), 0);  // there is no position 0
    ASSERT_NE(store.getShooterVictimList(), nullptr);
    EXPECT_EQ(
        *store.getShooterVictimList(),
        (std::vector<ShooterVictimEntry>{{"v1", "s1"}, {ShooterVictimEntry::kShown, ShooterVictimEntry::kShown}}));
    // Position 3 directly follows the two entries, so it extends the list without a gap.
    store.setShooterVictimList(std::string("v3"), std::string("s3"), 3);  // one past the end appends
    EXPECT_EQ(store.getShooterVictimList()->size(), 3u);

    store.setSpectateTable(SpectateRecord{std::string("u1"), std::string("R"), 12, 16});
    // One number is missing, so this record is left out and the count stays at 1.
    store.setSpectateTable(SpectateRecord{std::string("u1"), std::string("L"), std::nullopt, 16});
    EXPECT_EQ(store.getSpectateTable().size(), 1u);

    // The test holds the only owning pointer; the store merely observes the connection.
    auto connection = std::make_shared<ConnectionBase>();
    store.setPomeloClient(connection);
    EXPECT_EQ(store.getPomeloClient(), connection);
    store.setPomeloClient({});
    EXPECT_EQ(store.getPomeloClient(), connection) << "no object is no value";
    // Dropping the last owner destroys the object, and the store must notice that without being
    // told.
    connection.reset();
    EXPECT_EQ(store.getPomeloClient(), nullptr) << "a connection object that is gone is not handed out";
}

TEST_F(SetGetTest, RespawnCountdownStepsByHalfSeconds) {
    store.setRespawnTime(6);
    EXPECT_EQ(store.getRespawnTime(), 6);
    // The step comes every 500 ms and takes off 0.5; the extra 10 ms keep the check clear of the
    // moment of the tick.
    rt.runFor(510);
    EXPECT_EQ(store.getRespawnTime(), 5.5);
    // 1510 ms make three steps: 6 - 1.5 = 4.5.
    rt.runFor(1000);
    EXPECT_EQ(store.getRespawnTime(), 4.5);
    // 6010 ms make twelve steps, just enough to use up the 6 seconds.
    rt.runFor(4500);
    EXPECT_EQ(store.getRespawnTime(), 0);
    rt.runFor(3000);
    EXPECT_EQ(store.getRespawnTime(), 0);
    // At 0 the timer ends by itself instead of ticking on without effect.
    EXPECT_EQ(rt.timers().pendingCount(), 0u);
}

TEST_F(SetGetTest, ReconnectCountdownRestartsAndEnds) {
    EXPECT_EQ(store.getReconnectTime(), std::nullopt);
    store.setReconnectTime(20);
    // This countdown takes off 1 each second: five ticks bring 20 to 15.
    rt.runFor(5010);
    EXPECT_EQ(store.getReconnectTime(), 15);
    store.setReconnectTime(40);  // the first timer stops
    EXPECT_EQ(store.getReconnectTime(), 40);
    // Had the first timer survived, two would be pending and the value would fall twice as fast.
    EXPECT_EQ(rt.timers().pendingCount(), 1u);
    // 39 whole seconds have passed since the restart, so 40 - 39 = 1 is left; the tick at 40
    // seconds falls in the next run.
    rt.runFor(39500);
    EXPECT_EQ(store.getReconnectTime(), 1);
    rt.runFor(1000);
    EXPECT_EQ(store.getReconnectTime(), 0);
    rt.runFor(5000);
    EXPECT_EQ(store.getReconnectTime(), 0);
    EXPECT_EQ(rt.timers().pendingCount(), 0u);
}

TEST_F(SetGetTest, CountdownEdgeStarts) {
    struct Case {
        double start;
        double afterMs;   // time to run
        double expected;  // the countdown then
    };
    // A fractional start still reaches 0, and a start of 0 or less leaves the running countdown.
    const Case reconnect[] = {{2.5, 1010, 1.5}, {2.5, 3010, 0}, {0.2, 1010, 0}};
    for (const auto& c : reconnect) {
        // A reset between the cases drops the countdown and its timer, so each start stands alone.
        store.reset();
        store.setReconnectTime(c.start);
        // 2.5 goes to 1.5, 0.5 and then 0: the last step is cut at 0 instead of reaching -0.5.
        rt.runFor(c.afterMs);
        EXPECT_DOUBLE_EQ(*store.getReconnectTime(), c.expected) << c.start << " after " << c.afterMs;
    }
    store.reset();
    store.setRespawnTime(1.2);
    // Three half-second steps take 1.2 to 0.7, 0.2 and 0.
    rt.runFor(1510);
    EXPECT_DOUBLE_EQ(*store.getRespawnTime(), 0);
    EXPECT_EQ(rt.timers().pendingCount(), 0u);

    store.setReconnectTime(10);
    // NaN fails every comparison and infinity would never count down, so both are refused along
    // with 0 and negative values.
    for (double s : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        store.setReconnectTime(s);
        store.setRespawnTime(s);
    }
    EXPECT_EQ(store.getReconnectTime(), 10);
    // This 0 is left from the countdown that ended above.
    EXPECT_EQ(store.getRespawnTime(), 0);
    rt.runFor(1010);
    EXPECT_EQ(store.getReconnectTime(), 9) << "the old countdown goes on";
}

// The fixture is not used because the state has to be destroyed while the runtime goes on.
TEST(SetGetStateLifetimeTest, TickAfterTheStateIsGoneDoesNothing) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    TempDir dir;
    engine::storage::Preference pref{dir.path};
    auto state = std::make_unique<SetGetState>(rt.timers(), pref);
    // The handle is a temporary; the countdown belongs to the state and outlives it.
    SetGetClass(*state).setRespawnTime(3);
    state.reset();
    // The run is longer than the 3 seconds asked for, so every tick that could still have come
    // falls within it.
    rt.runFor(4000);  // under AddressSanitizer a stray write would show here
    EXPECT_EQ(rt.dispatcher().errorsReported(), 0);
}

TEST_F(SetGetTest, RankingByKillsThenFewerDeaths) {
    auto info = [](double kill, double death) {
        PlayerInfo p;
        p.kill = kill;
        p.death = death;
        return p;
    };
    struct Case {
        const char* what;
        std::map<std::string, PlayerInfo> table;
        Strings order;
    };
    // More kills come first and, at equal kills, fewer deaths: C leads with 4, then B and A both
    // have 3, and B's 1 death beats A's 5.
    const Case cases[] = {
        {"the three of the example", {{"A", info(3, 5)}, {"B", info(3, 1)}, {"C", info(4, 9)}}, {"C", "B", "A"}},
        {"kills decide before deaths", {{"A", info(0, 0)}, {"B", info(1, 20)}, {"C", info(10, 3)}}, {"C", "B", "A"}},
        {"a record without counts counts 0", {{"A", PlayerInfo{}}, {"B", info(1, 0)}}, {"B", "A"}},
        {"empty table", {}, {}},
    };
    for (const auto& c : cases) {
        Strings got;
        // The sort is static and works on the table it is given, so the fixture's store plays no
        // part.
        for (const auto& e : SetGetClass::getSortedScore(c.table)) {
            EXPECT_EQ(e.name, e.id);
            got.push_back(e.id);
        }
        EXPECT_EQ(got, c.order) << c.what;
    }
    // Equal kills and deaths: both present, either order.
    auto tied = SetGetClass::getSortedScore({{"A", info(2, 2)}, {"B", info(2, 2)}, {"C", info(9, 9)}});
    ASSERT_EQ(tied.size(), 3u);
    // Only the place of C is fixed; the two tied players just have to be different, so neither is
    // lost or doubled.
    EXPECT_EQ(tied[0].id, "C");
    EXPECT_NE(tied[1].id, tied[2].id);
}

TEST(CalulateTimeTest, MinutesAndWholeSeconds) {
    struct Case {
        std::optional<double> seconds;
        std::optional<std::string> text;
    };
    // Seconds are cut, not rounded: 59.9 gives 00:59. Minutes pad to two digits but may take more,
    // as 6000 / 60 = 100 shows. Negative values and NaN count as 0, while no value gives no text.
    const Case cases[] = {
        {65, "01:05"},
        {600, "10:00"},
        {9, "00:09"},
        {0, "00:00"},
        {59.9, "00:59"},
        {3599, "59:59"},
        {6000, "100:00"},
        {-5, "00:00"},
        {-0.5, "00:00"},
        {0.99, "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetGetClass::calulateTime(c.seconds), c.text) << c.seconds.value_or(-999);
    }
    // The minutes of such a number fit no integer type, so only the presence of some text is asked
    // for.
    EXPECT_TRUE(SetGetClass::calulateTime(1e300).has_value());
}

TEST_F(SetGetTest, ResetClearsTheMatchAndKeepsThePlayer) {
    // The player's side.
    store.setLocalID(std::string("me"));
    store.setUserName(std::string("ann"));
    // The profile unlocks s1, which lets the lists after the reset be told from those of a fresh
    // store.
    store.setProfileData(ProfileRecord{R"(["s1"])", 1100, 3, 4, 5});
    store.setStatsData(StatsRecord{10, 5, 5, 5, 5, 2});
    store.setBoostData(BoostRecord{20, 300, 1});
    store.setUserLvl(1100);
    store.setPreviousLvl(2);
    store.setPreviousExp(1000);
    store.setGamesPlayed(1);
    // The room and the match.
    store.setLocalPlayerIndex(std::string("B"));
    store.setBulletList(BulletParams{500, 20}, std::string("me"));
    // Stored under the local id, this skin also changes the user's colour, which must outlast the
    // skin itself.
    store.setSkinList(false, SkinRecord{"s1", "p", 1, 2}, std::string("me"));
    store.setPlayerNames(std::string("me"), std::string("ann"));
    store.setIndexs(std::string("me"), std::string("B"), 1);
    store.setLocalPlayer(StartDataEntry{});
    store.setOtherPlayersInfoTable(std::string("A"), StartDataEntry{});
    store.setMapId(std::string("M2"));
    store.setPlayerCount(2);
    store.setPlayerTable(std::make_shared<FighterBase>(), "me");
    store.setPlayerInfoTable(PlayerInfo{}, "me");
    store.setBulletTable(std::make_shared<BulletBase>(), "me01");
    store.setBulletInfoTable(BulletInfo{}, "me01");
    store.setShooterVictimList(std::string("a"), std::string("me"));
    store.setSpectateTable(SpectateRecord{std::nullopt, std::nullopt, 1, 1});
    // The local pointer keeps the connection alive to the end, so the null found later is due to
    // the reset and not to a dead object.
    auto connection = std::make_shared<ConnectionBase>();
    store.setPomeloClient(connection);
    store.setServerClockOffSet(-120);
    store.setRoundTripTime(80);
    store.setLastMsgReceiveTime(5000);
    store.setIsReconnectPopVisible(true);
    store.setMsgStore(true);
    store.setGameOverDataFlag(true);
    store.setCountdownTime(3);
    store.setRoundTime(90);
    // Both countdowns are left running, so the reset has live timers to stop.
    store.setReconnectTime(30);
    store.setRespawnTime(6);
    // Taken after the skin was stored, so it is the colour of that skin.
    const Color colour = store.getUserColor();

    store.reset();

    EXPECT_EQ(store.getLocalID(), "me");
    EXPECT_EQ(store.getUserName(), "ann");
    // The player's own letter stays although the index tables are emptied.
    EXPECT_EQ(store.getLocalPlayerIndex(), "B");
    // The bullet values were set with the match data but survive, so a new match need not send
    // them again for the store to have them.
    ASSERT_NE(store.getBulletList("me"), nullptr);
    EXPECT_EQ(store.getBulletList("me")->range, 500);
    EXPECT_EQ(store.getExp(), 1100);
    EXPECT_EQ(store.getDamageStat(), 10);
    EXPECT_EQ(store.getXP(), 300);
    EXPECT_EQ(store.getUserLvl(), 2);
    EXPECT_EQ(store.getPreviousLvl(), 2);
    EXPECT_EQ(store.getPreviousExp(), 1000);
    EXPECT_EQ(store.getGamesPlayed(), 1);
    EXPECT_EQ(store.getUserColor(), colour);
    EXPECT_EQ(store.getUnlockedcharacters(), (Strings{"r2", "s1"}));
    // The carousel stays built from the profile and does not shrink to the one fighter of a fresh
    // store.
    EXPECT_EQ(store.getCharactersList().size(), 10u);

    EXPECT_TRUE(store.getSkinList().empty());
    EXPECT_EQ(store.getPlayerNames("me"), std::nullopt);
    EXPECT_TRUE(store.getIndexs().empty());
    EXPECT_TRUE(store.getNumIndexs().empty());
    EXPECT_EQ(store.getLocalPlayer(), std::nullopt);
    EXPECT_TRUE(store.getOtherPlayersInfoTable().empty());
    EXPECT_EQ(store.getMapId(), std::nullopt);
    EXPECT_EQ(store.getPlayerCount(), std::nullopt);
    EXPECT_TRUE(store.getPlayerTable().empty());
    EXPECT_TRUE(store.getPlayerInfoTable().empty());
    EXPECT_TRUE(store.getBulletTable().empty());
    EXPECT_TRUE(store.getBulletInfoTable().empty());
    EXPECT_EQ(store.getShooterVictimList(), nullptr);
    EXPECT_TRUE(store.getSpectateTable().empty());
    EXPECT_EQ(store.getPomeloClient(), nullptr);
    EXPECT_EQ(store.getServerClockOffSet(), std::nullopt);
    EXPECT_EQ(store.getRoundTripTime(), std::nullopt);
    EXPECT_EQ(store.getLastMsgReceiveTime(), std::nullopt);
    // Flags go back to false and the round time to 0, their values in a fresh store, while the
    // ids, counts and times around them become empty.
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    EXPECT_FALSE(store.getMsgStore());
    EXPECT_EQ(store.getGameOverDataFlag(), false);
    EXPECT_EQ(store.getCountdownTime(), std::nullopt);
    EXPECT_EQ(store.getRoundTime(), 0);
    EXPECT_EQ(store.getReconnectTime(), std::nullopt);
    EXPECT_EQ(store.getRespawnTime(), std::nullopt);
    EXPECT_EQ(rt.timers().pendingCount(), 0u) << "both countdown timers are cancelled";
    // Two seconds would bring several ticks from a surviving timer, and one of them could write a
    // countdown value back.
    rt.runFor(2000);
    EXPECT_EQ(store.getReconnectTime(), std::nullopt);
}
