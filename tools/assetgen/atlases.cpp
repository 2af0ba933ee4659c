// Stand-in screen atlases: every frame name the screens, pop-ups, the heads-up display, bullets
// and bars ask for, as labelled rectangles of plausible sizes, packed into images of the atlas
// sizes the game was laid out for. (The skeleton atlases come with the skeletons.)

#include <map>
#include <optional>
#include <sstream>

#include "atlases_paint.h"
#include "generator.h"

namespace assetgen {
namespace {

// Sizes the bars' geometry depends on, exactly.
const std::map<std::string, std::pair<int, int>>& fixedSizes() {
    static const std::map<std::string, std::pair<int, int>> m = {
        {"healthbarbase", {249, 39}}, {"healthbar", {235, 25}},         {"statbarempty", {188, 18}},
        {"statbardown", {188, 18}},   {"statbarup", {188, 18}},         {"statbar", {188, 18}},
        {"levelbase", {391, 24}},     {"levelbarboosted", {429, 62}},   {"levelbar", {429, 62}},
        {"levelbase2", {756, 76}},    {"levelbarboosted2", {794, 114}}, {"levelbar2", {794, 114}},
        {"profilepic", {290, 290}},
    };
    return m;
}

bool isFighterCode(const std::string& n) {
    static const char* codes[] = {"r1", "r2", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
    for (auto* c : codes)
        if (n == c) return true;
    return false;
}

bool isFighterName(const std::string& n) {
    static const char* names[] = {"Bill", "Scar", "Rey", "Joe", "Tuff", "Eye", "Kat", "Lance", "Kira", "Lara"};
    for (auto* c : names)
        if (n == c) return true;
    return false;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The shared pop-up's frames, at the sizes its layout (positions in shares of the base) needs with
// the stand-in font: the flagged kinds draw the "quit_rate_us" base at its size, the notices the
// "lobby" base and button at 0.6 of theirs.
std::optional<std::pair<int, int>> popupSize(const std::string& atlas, const std::string& n) {
    if (atlas == "quit_rate_us") {
        // All 20 frames fixed, so that they pack into the atlas's 1584 x 899 at these sizes.
        if (n == "popupbase1") return std::pair{1240, 620};
        if (n == "girlpopup") return std::pair{280, 250};  // clear of the row of buttons below it
        if (n == "5stars") return std::pair{500, 90};
        if (n == "Flike" || n.ends_with("up") || n.ends_with("down")) return std::pair{225, 90};
    }
    if (atlas == "lobby") {
        if (n == "popupbase1") return std::pair{2400, 1200};
        if (n == "reconnectup" || n == "reconnectdown" || n == "okayup" || n == "okaydown") return std::pair{400, 150};
    }
    return std::nullopt;
}

// A plausible size for a frame from what its name says it is.
FrameSpec frameFor(const std::string& atlas, const std::string& n) {
    if (auto it = fixedSizes().find(n); it != fixedSizes().end()) return {n, it->second.first, it->second.second, true};
    if (auto p = popupSize(atlas, n)) return {n, p->first, p->second, true};
    auto sized = [&](int w, int h) { return FrameSpec{n, w, h, false}; };
    // The menu draws its portrait at 290 x 290 whatever the frame's size; smaller frames leave the
    // menu atlas room for its other frames at their own size. The lobby pop-up draws its slots,
    // avatars and Leave button at half size: two rows of five slots between the status line and the
    // countdown fit its frame, one row its half-height frame.
    if (isFighterCode(n)) return atlas == "lobby" ? sized(140, 140) : sized(200, 200);
    if (atlas == "lobby" && (n == "leaveup" || n == "leavedown")) return sized(240, 90);
    // The level-up cards are the overlays' size; the board's highlight spans the name column.
    if (atlas == "levelup" && (n == "statbaseup" || n == "statavailable" || n == "statblack")) return sized(310, 150);
    if (atlas == "levelup" && n == "statselected") return sized(326, 166);
    if (atlas == "gameover" && n == "myplayer") return sized(360, 56);
    if (atlas == "share" && (n == "closeup" || n == "closedown")) return sized(120, 120);
    if (isFighterName(n)) return sized(420, 520);
    if (n == "arrowup" || n == "arrowdown") return sized(120, 160);
    if (contains(n, "popupbase")) return atlas == "lobby" ? sized(1500, 900) : sized(1000, 640);
    if (n == "sharebg") return sized(1800, 1000);
    if (n == "girlpopup") return sized(420, 560);
    // The match's connection plate is a strip along the bottom edge that one slide of 100 hides.
    if (n == "connectionpopup") return sized(900, 100);
    if (n == "scoreboardbase") return sized(900, 560);
    if (n == "logoblack" || n == "logocolour") return sized(900, 300);
    if (n == "loadingtxt") return sized(600, 80);
    if (n == "servermessages") return sized(800, 140);
    if (n == "victorystand") return sized(780, 390);
    if (n == "gameover" || n == "congratulations" || n == "sharetxt") return sized(700, 140);
    if (n == "profilebase") return sized(720, 330);
    if (n == "profilepicframe") return sized(310, 310);
    if (n == "textbox") return sized(620, 120);
    if (n == "analogbuttonbase") return sized(260, 260);
    if (n == "analogbutton") return sized(130, 130);
    if (n == "jumpup" || n == "jumpdown" || n == "shootup" || n == "shootdown") return sized(200, 200);
    if (n == "spinner" || n == "progresscircle" || n == "scorebutton") return sized(120, 120);
    if (n == "finding") return sized(500, 90);
    if (n == "emptyplayer" || n == "profileframe") return sized(160, 160);
    if (n == "first" || n == "second" || n == "third") return sized(200, 200);
    if (n == "5stars") return sized(500, 100);
    if (n == "Flike") return sized(300, 300);
    if (n == "timerbase" || n == "respawntimerbase") return sized(300, 110);
    if (n == "killedicon" || n == "myplayer") return sized(60, 60);
    if (n == "Lockbase" || n == "locked") return sized(120, 140);
    if (n == "Lockglow") return sized(150, 170);
    // The carousel's lock tip stands in Start's place, its right edge clear of the screen's.
    if (n == "Unlocktipbase" || n == "Unlocktipglow") return sized(420, 130);
    if (n == "saveprogresstip") return sized(460, 130);
    if (n == "statbaseup") return sized(300, 90);
    if (n == "statavailable" || n == "statblack" || n == "statselected") return sized(60, 60);
    if (n == "levelbaseboost" || n == "levelbaseboost2") return atlas == "boost" ? sized(800, 120) : sized(440, 70);
    if (n == "Soundon" || n == "Soundoff") return sized(120, 120);
    if (contains(n, "glow")) return sized(340, 140);
    if (contains(n, "icon")) return contains(n, "passive") ? sized(64, 64) : sized(72, 72);
    if (atlas == "bullets") return sized(80, 32);
    if (n.ends_with("up") || n.ends_with("down") || n == "doneinactive") return sized(320, 120);
    return sized(200, 100);
}

AtlasSpec atlas(const std::string& key, const std::string& image, int w, int h, const std::string& names) {
    AtlasSpec spec{image, w, h, {}};
    std::istringstream in(names);
    std::string n;
    while (in >> n) spec.frames.push_back(frameFor(key, n));
    return spec;
}

void generate(const Context& ctx) {
    const AtlasSpec specs[] = {
        atlas("loadingScreen", "images/loadingScreen/loadingScreen.png", 1795, 1029,
              "loadingtxt logoblack logocolour servermessages"),
        atlas("mainmenu", "images/mainmenu/mainmenu.png", 1017, 2538,
              "Lockbase Lockglow Logindown Loginup Purchasedown Purchaseup Purchasglow Soundoff Soundon "
              "Unlocktipbase Unlocktipglow a1 arrowdown arrowup boostdown boostglow boostup currencyicon d1 "
              "damageicon f1 firerateicon g1 h1 healthicon invitefriendsdown invitefriendsup levelbar "
              "levelbarboosted levelbase levelbaseboost locked passiveicondamage passiveiconfirerate "
              "passiveiconhealth passiveiconrange passiveiconspeed profilebase profilepic profilepicframe r1 r2 r3 "
              "rangeicon reconnectdown reconnectup s1 saveprogresstip speedicon spinner startdown startup statbar "
              "statbardown statbarempty statbarup statbaseup t1"),
        atlas("login", "images/login/login.png", 1089, 1395,
              "canceldown cancelup donedown doneup loadnewdown loadnewup loadolddown loadoldup loginfbdown "
              "loginfbup logingoogledown logingoogleup okaydown okayup popupbase1 textbox"),
        atlas("boost", "images/boost/boost.png", 1641, 897,
              "boostdown2 boostglow2 boostup2 laterdown laterup levelbar2 levelbarboosted2 levelbase2 "
              "levelbaseboost2 popupbaseboost"),
        atlas("levelup", "images/levelup/levelup.png", 1017, 696,
              "congratulations damageicon donedown doneinactive doneup firerateicon healthicon passiveicondamage "
              "passiveiconfirerate passiveiconhealth passiveiconrange passiveiconspeed rangeicon speedicon spinner "
              "statavailable statbar statbardown statbarempty statbarup statbaseup statblack statselected"),
        atlas("gameover", "images/gameover/gameover.png", 852, 905,
              "gameover myplayer restartgamedown restartgameup returnmenudown returnmenuup spinner victorystand"),
        atlas("share", "images/share/share.png", 5299, 1958,
              "Bill Eye Joe Kat Kira Lance Lara Rey Scar Tuff closedown closeup first second sharebg "
              "sharebuttondown sharebuttonup sharetxt third"),
        atlas("lobby", "images/popups/lobby/lobby.png", 3992, 1873,
              "a1 d1 emptyplayer f1 finding g1 h1 leavedown leaveup okaydown okayup popupbase1 popupbase2 "
              "profileframe progresscircle r1 r2 r3 reconnectdown reconnectup s1 staydown stayup t1 yesdown yesup"),
        atlas("quit_rate_us", "images/popups/quit_rate_us/quit_rate_us.png", 1584, 899,
              "5stars Flike girlpopup laterdown laterup neverdown neverup nodown notnowdown notnowup noup "
              "popupbase1 ratedown rateiosdown rateiosup rateup staydown stayup yesdown yesup"),
        atlas("ingame", "images/ingame/ingame.png", 1851, 860,
              "analogbutton analogbuttonbase connectionpopup jumpdown jumpup killedicon myplayer respawntimerbase "
              "scoreboardbase scorebutton shootdown shootup spinner timerbase"),
        atlas("healthbar", "images/ingame/healthbar.png", 490, 43, "healthbar healthbarbase"),
        atlas("bullets", "images/character/bullets/bullets.png", 491, 218,
              "Bolt Bullet_dart Bullet_dual Bullet_fheavy Bullet_handgun Bullet_heavy1 Bullet_laser Bullet_nogun "
              "Bullet_shotgun Bullet_sniper"),
    };
    for (const auto& spec : specs) writeAtlas(ctx, spec);
}

KR_ASSET_GENERATOR("atlases", generate);

}  // namespace
}  // namespace assetgen
