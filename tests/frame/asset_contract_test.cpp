// The generated assets against what the game asks of them: every atlas loads with its frame count,
// every rectangle lies inside its image, every frame name the game uses resolves, pressed and
// released button frames differ, and the loose images and the font are there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/display/image.h"
#include "engine/display/text.h"
#include "frame/pex.h"
#include "frame/texture_manager.h"

namespace {

using frame::textureManager;

// Splits on any run of whitespace. An empty string gives an empty list, so the rows with no names
// simply skip the loops over names.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// One row of expectations for an atlas. The key is used both to load the texture and as the suffix
// of the test's name, so it may hold only letters, digits and underscores and must be unique in
// the table. Width and height are compared with the sheet's data and with the decoded image, so a
// change to an atlas usually means changing its row too.
struct AtlasCase {
    const char* key;
    int frames;
    int width, height;
    const char* names;  // frame names the game asks for by its own names
};

// The number after the key is the count of all frames in the atlas, not the length of the name
// list. The character atlases at the end have empty lists: their frames are checked by folder
// instead, through kFolders.
const AtlasCase kAtlases[] = {
    {"loadingScreen", 4, 1795, 1029, "loadingtxt logoblack logocolour servermessages"},
    {"mainmenu", 58, 1017, 2538,
     "Lockbase Lockglow Logindown Loginup Purchasedown Purchaseup Purchasglow Soundoff Soundon Unlocktipbase "
     "Unlocktipglow a1 arrowdown arrowup boostdown boostglow boostup currencyicon d1 damageicon f1 firerateicon g1 "
     "h1 healthicon invitefriendsdown invitefriendsup levelbar levelbarboosted levelbase levelbaseboost locked "
     "passiveicondamage passiveiconfirerate passiveiconhealth passiveiconrange passiveiconspeed profilebase "
     "profilepic profilepicframe r1 r2 r3 rangeicon reconnectdown reconnectup s1 saveprogresstip speedicon spinner "
     "startdown startup statbar statbardown statbarempty statbarup statbaseup t1"},
    {"login", 16, 1089, 1395,
     "canceldown cancelup donedown doneup loadnewdown loadnewup loadolddown loadoldup loginfbdown loginfbup "
     "logingoogledown logingoogleup okaydown okayup popupbase1 textbox"},
    {"boost", 10, 1641, 897,
     "boostdown2 boostglow2 boostup2 laterdown laterup levelbar2 levelbarboosted2 levelbase2 levelbaseboost2 "
     "popupbaseboost"},
    {"unlock", 5, 1054, 483, "Unlock/Backglow Unlock/Frontglow Unlock/Newherotxt Unlock/Portal Unlock/Shineline"},
    {"levelup", 23, 1017, 696,
     "congratulations damageicon donedown doneinactive doneup firerateicon healthicon passiveicondamage "
     "passiveiconfirerate passiveiconhealth passiveiconrange passiveiconspeed rangeicon speedicon spinner "
     "statavailable statbar statbardown statbarempty statbarup statbaseup statblack statselected"},
    {"levelupanimation", 7, 4050, 1084,
     "Levelupeffect/circle1 Levelupeffect/circle2 Levelupeffect/leveluptxt Levelupeffect/lleaf1 "
     "Levelupeffect/rleaf1 Levelupeffect/screenglow Levelupeffect/star"},
    {"gameover", 8, 852, 905,
     "gameover myplayer restartgamedown restartgameup returnmenudown returnmenuup spinner victorystand"},
    {"share", 19, 5299, 1958,
     "Bill Eye Joe Kat Kira Lance Lara Rey Scar Tuff closedown closeup first second sharebg sharebuttondown "
     "sharebuttonup sharetxt third"},
    {"lobby", 26, 3992, 1873,
     "a1 d1 emptyplayer f1 finding g1 h1 leavedown leaveup okaydown okayup popupbase1 popupbase2 profileframe "
     "progresscircle r1 r2 r3 reconnectdown reconnectup s1 staydown stayup t1 yesdown yesup"},
    {"quit_rate_us", 20, 1584, 899,
     "5stars Flike girlpopup laterdown laterup neverdown neverup nodown notnowdown notnowup noup popupbase1 ratedown "
     "rateiosdown rateiosup rateup staydown stayup yesdown yesup"},
    {"ingame", 14, 1851, 860,
     "analogbutton analogbuttonbase connectionpopup jumpdown jumpup killedicon myplayer respawntimerbase "
     "scoreboardbase scorebutton shootdown shootup spinner timerbase"},
    {"gameStartEndAnimation", 7, 1792, 373,
     "Gamestartend/1 Gamestartend/2 Gamestartend/3 Gamestartend/4 Gamestartend/5 Gamestartend/gamestarttxt "
     "Gamestartend/timeup"},
    {"healthbar", 2, 490, 43, "healthbar healthbarbase"},
    {"bullets", 10, 491, 218,
     "Bolt Bullet_dart Bullet_dual Bullet_fheavy Bullet_handgun Bullet_heavy1 Bullet_laser Bullet_nogun "
     "Bullet_shotgun Bullet_sniper"},
    {"gethit", 5, 434, 446,
     "Bullethit/bullethit1 Bullethit/bullethit2 Bullethit/bullethit3 Bullethit/bullethit4 Bullethit/bullethit5"},
    {"Robos", 89, 1037, 2739, ""},
    {"heavyGunner", 37, 1037, 1739, ""},
    {"femaleHeavy", 41, 1037, 1739, ""},
    {"sniper", 44, 1037, 2038, ""},
    {"archer", 46, 1037, 1771, ""},
    {"shotGunner", 51, 1037, 1758, ""},
    {"tribalgirl", 56, 1037, 1647, ""},
    {"dualgunner", 49, 1037, 1739, ""},
};

// GoogleTest finds this function through the namespace of AtlasCase, so it has to stay beside the
// struct. It makes a failing case print its key instead of the raw bytes of the row.
void PrintTo(const AtlasCase& c, std::ostream* os) { *os << c.key; }

// Skeleton atlases name frames "<folder>/<part>"; how many frames each folder holds.
const std::map<std::string, std::map<std::string, int>> kFolders = {
    {"Robos", {{"Robo", 37}, {"Robo1", 26}, {"Robo2", 26}}},
    {"heavyGunner", {{"Heavygunner1", 37}}},
    {"femaleHeavy", {{"Femaleheavy1", 41}}},
    {"sniper", {{"Sniper", 44}}},
    {"archer", {{"Archer", 46}}},
    {"shotGunner", {{"Shotgunner", 51}}},
    {"tribalgirl", {{"Tribalgirl", 56}}},
    {"dualgunner", {{"Dualgunner", 49}}},
};

// Each TEST_P below runs once for every row of kAtlases, and GetParam returns the row of the
// current run.
class AssetContract : public ::testing::TestWithParam<AtlasCase> {};

TEST_P(AssetContract, AtlasLoadsWithEveryFrameInsideItsImage) {
    const AtlasCase& c = GetParam();
    textureManager tm;
    auto tex = tm.getTexture(c.key);
    // This has to be a fatal check, since the lines after it go through the pointer.
    ASSERT_TRUE(tex) << c.key;
    const auto& sheet = tex->imagesheetData()->getSheet();
    EXPECT_EQ(static_cast<int>(sheet.frames.size()), c.frames);
    // Equal sizes are half of the proof that names and positions match one to one. The other half
    // is the loop below, where no position may turn up twice.
    EXPECT_EQ(sheet.frameIndex.size(), sheet.frames.size()) << "every position carries exactly one name";
    EXPECT_EQ(sheet.sheetContentWidth, c.width);
    EXPECT_EQ(sheet.sheetContentHeight, c.height);
    const auto& bitmap = tex->getImageSheet()->bitmap();
    EXPECT_EQ(bitmap->width(), c.width);
    EXPECT_EQ(bitmap->height(), c.height);
    // Positions count from 1, so the list has one slot more than there are frames and slot 0 stays
    // unused.
    std::vector<bool> seen(sheet.frames.size() + 1, false);
    for (const auto& [name, index] : sheet.frameIndex) {
        ASSERT_GE(index, 1);
        ASSERT_LE(index, c.frames);
        EXPECT_FALSE(seen[index]) << name << " shares position " << index;
        seen[index] = true;
    }
    for (const auto& f : sheet.frames) {
        EXPECT_GT(f.width, 0);
        EXPECT_GT(f.height, 0);
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        // The right and bottom edges are exclusive, so a frame may end exactly at the border: x 0
        // with width 1017 fits an image 1017 wide.
        EXPECT_LE(f.x + f.width, c.width);
        EXPECT_LE(f.y + f.height, c.height);
    }
    for (const auto& name : words(c.names)) EXPECT_TRUE(tex->getFrameIndex(name)) << c.key << ": " << name;
    if (auto it = kFolders.find(c.key); it != kFolders.end()) {
        std::map<std::string, int> counts;
        // Counts frames by the part of the name before the slash, so "Robo1/x" adds one to
        // "Robo1". A name without a slash would count as a folder of its own and fail the
        // comparison.
        for (const auto& [name, index] : sheet.frameIndex) counts[name.substr(0, name.find('/'))]++;
        // Comparing whole maps also catches a folder that is extra or absent. For Robos the parts
        // are 37, 26 and 26, which add up to the 89 frames in its row.
        EXPECT_EQ(counts, it->second) << c.key;
    }
}

TEST_P(AssetContract, PressedAndReleasedFramesDiffer) {
    const AtlasCase& c = GetParam();
    textureManager tm;
    auto tex = tm.getTexture(c.key);
    ASSERT_TRUE(tex);
    const auto* surface = tex->getImageSheet()->bitmap()->surface();
    // Copies a frame's pixels row by row into one flat list, reading each pixel as 32 bits. The
    // pitch is the length of a row in bytes and may include padding, so it is divided by 4 to step
    // in pixels: with a pitch of 4068, row 2 starts at pixel 2034. The list holds only the
    // contents, so two frames are compared by their pixels and not by their place in the atlas.
    auto pixelsOf = [&](const engine::display::SheetFrame& f) {
        std::vector<std::uint32_t> px;
        for (int y = f.y; y < f.y + f.height; ++y)
            for (int x = f.x; x < f.x + f.width; ++x)
                px.push_back(static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x]);
        return px;
    };
    for (const auto& name : words(c.names)) {
        // Only names that end in "down" with something before it are paired. "boostdown2" ends in
        // a digit, so the numbered buttons of the boost atlas are passed over here.
        if (name.size() <= 4 || !name.ends_with("down")) continue;
        // Cutting off the last four letters and adding "up" turns "startdown" into "startup".
        const std::string up = name.substr(0, name.size() - 4) + "up";
        auto fu = tex->getFrame(up);
        auto fd = tex->getFrame(name);
        if (!fu) continue;  // "nodown" pairs with "noup", which the table also holds
        // The name comes from the table, so unlike its "up" partner it may not be absent.
        ASSERT_TRUE(fd);
        EXPECT_NE(pixelsOf(*fu), pixelsOf(*fd)) << c.key << ": " << up << " / " << name;
    }
}

// The key becomes the last part of each test's name, so a failure shows its atlas and a single one
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Atlases, AssetContract, ::testing::ValuesIn(kAtlases),
                         [](const ::testing::TestParamInfo<AtlasCase>& info) { return std::string(info.param.key); });

TEST(AssetContractFiles, LooseImagesAndTheFontResolve) {
    for (const char* image :
         {"images/loadingScreen/bgwithchars.png", "images/loadingScreen/logomask.png", "images/levelup/levelupbg.png",
          "images/mainmenu/backGround.jpg", "images/stickman.png", "effects/player_destroy/texture_destroy.png"}) {
        auto b = engine::display::Bitmap::load(image);
        // Fatal because the next line uses the bitmap. It ends the whole test, so the images and
        // font checks after it do not run.
        ASSERT_TRUE(b) << image;
        EXPECT_GT(b->width(), 0);
    }
    textureManager tm;
    // The lookup goes in two steps: the texture manager turns the font's name into a file name,
    // and resolveFontFile turns that into a path, which is empty when nothing is found.
    const auto font = tm.getFontFileName("Bronic");
    ASSERT_TRUE(font);
    EXPECT_FALSE(engine::display::resolveFontFile(*font).empty());
    // A text in the game's font rasterises with it.
    auto t = engine::display::Text::create(nullptr, {.text = "Krandors", .font = *font, .fontSize = 40});
    // Eight letters at size 40 must come out wider than 40, which shows that glyphs were really
    // measured.
    EXPECT_GT(t->width(), 40);
    // The stick figure's sheet is laid out for its frame table (checked with the table itself).
    EXPECT_EQ(engine::display::Bitmap::load("images/stickman.png")->width(), 1074);
    EXPECT_EQ(engine::display::Bitmap::load("images/stickman.png")->height(), 910);
    // The particle burst's definition reads (its texture is among the loose images above).
    EXPECT_GT(frame::Pex{}.load("data/effects/player_destroy/particle.pex").numbers.size(), 20u);
}

}  // namespace
