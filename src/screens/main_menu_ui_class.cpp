/*
 * Builds the main menu's display objects into groups the caller supplies and hands them back in
 * small records. The constructor measures the visible area and asks for three atlases; the
 * builders place things from those edges, read sizes through frameSize() and create parts through
 * image(), button(), bar() and makeText(). A part can come back null when a service, atlas or
 * frame is absent, so it is tested before use. clear(), also run by the destructor, stops the
 * carousel and the per-frame callbacks before it destroys the atlases, and afterwards there is no
 * menu atlas left to build from.
 */
#include "screens/main_menu_ui_class.h"

#include "engine/core/log.h"
#include "engine/display/transition.h"

namespace screens {

namespace d = engine::display;

namespace {
const char* kLog = "MainMenuUIClass";
const char* kFontName = "Bronic";
const char* kFontFallback = "data/fonts/Bronic";

// The menu's texts, together.
const char* kGuest = "GUEST";
const char* kKills = "Kills";
const char* kWins = "Wins";
const char* kLv = "Lv.";

// Layout of the 1920 x 1080 design area; corners are taken from the viewable area.
constexpr double kMargin = 24;
constexpr double kGap = 20;
// Centre lines of the two top rows, measured down from top_.
constexpr double kTopRowY = 80, kSecondRowY = 240;
constexpr double kPortrait = 290;
// The cards are spaced by this fixed width, not by the measured width of the statbaseup frame.
constexpr double kCardWidth = 300, kCardGap = 20;
}  // namespace

// The service pointers are borrowed and must outlive this object, because the destructor still
// reaches runtime and textures through clear(). Without a stage the four edges stay 0.
MainMenuUIClass::MainMenuUIClass(MainMenuUIServices services) : s_(std::move(services)) {
    if (s_.stage) {
        const auto& area = s_.stage->area();
        left_ = area.screenOriginX();
        top_ = area.screenOriginY();
        right_ = left_ + s_.stage->viewableWidth();
        bottom_ = top_ + s_.stage->viewableHeight();
    }
    if (s_.textures) {
        MainMenu_texture = s_.textures->getTexture(kAtlas);
        Login_texture = s_.textures->getTexture(kLoginAtlas);
        BoostPopUp_texture = s_.textures->getTexture(kBoostAtlas);
        // A font name the texture manager does not know falls back to the same path that is used
        // when there is no texture manager.
        font = s_.textures->getFontFileName(kFontName).value_or(kFontFallback);
    } else {
        font = kFontFallback;
    }
    // Logged as an error but not fatal: image() and button() return null without the atlas and
    // frameSize() reports zero. The other two atlases may be absent without a message.
    if (MainMenu_texture) sheet_MENU = MainMenu_texture->getImageSheet();
    else engine::log::error(kLog, "the mainmenu atlas does not load");
    if (Login_texture) sheet_Login = Login_texture->getImageSheet();
    if (BoostPopUp_texture) sheet_BoostPopUp = BoostPopUp_texture->getImageSheet();
}

MainMenuUIClass::~MainMenuUIClass() { clear(); }

// ---- helpers ----------------------------------------------------------------------------

std::pair<double, double> MainMenuUIClass::frameSize(const std::string& frame) const {
    // {0, 0} stands for an unknown frame, so a layout sum drops that part's size and goes on. The
    // isDestroyed test is needed because a held pointer does not keep the atlas from being
    // destroyed through its key.
    if (!MainMenu_texture || MainMenu_texture->isDestroyed() || !MainMenu_texture->getFrameIndex(frame)) return {0, 0};
    return MainMenu_texture->getWidthHeight(frame);
}

// Null means the atlas has not been given or did not load, and both cases end at the menu's atlas.
// The two empty braces leave out the width and height that createProfileset passes for the
// portrait.
ImagePtr MainMenuUIClass::image(d::Group& group, const std::string& frame, double x, double y, const std::string& name,
                                const std::shared_ptr<frame::Texture>& atlas) const {
    const auto& texture = atlas ? atlas : MainMenu_texture;
    if (!s_.textures || !texture) return nullptr;
    auto img = s_.textures->newImageRect({texture, frame, {}, {}, x, y, &group});
    if (img) img->setName(name);
    return img;
}

// Needs both the up and the down frame; if one is unknown there is no button at all. The handler
// is left to the caller, which sets onEvent or onRelease on the result.
ButtonPtr MainMenuUIClass::button(d::Group& group, const std::string& up, const std::string& down, double x, double y,
                                  const std::string& name, const std::shared_ptr<frame::Texture>& atlas) const {
    const auto& texture = atlas ? atlas : MainMenu_texture;
    if (!s_.input || !texture || !texture->getImageSheet()) return nullptr;
    auto upIndex = texture->getFrameIndex(up);
    auto downIndex = texture->getFrameIndex(down);
    if (!upIndex || !downIndex) return nullptr;
    engine::widget::ImageButtonOptions o;
    o.sheet = texture->getImageSheet();
    o.defaultFrame = *upIndex;
    o.overFrame = *downIndex;
    o.x = x;
    o.y = y;
    o.id = name;
    return engine::widget::ImageButton::create(&group, *s_.input, std::move(o));
}

Bar MainMenuUIClass::bar(d::Group& group, const frame::ProgressBarOptions& options) const {
    if (!s_.progressBars) return nullptr;
    // Works on a copy, so the caller's options keep their own texture and group. The bar's group
    // is named after options.name: "Profile" becomes "mainmenu.Profile".
    auto o = options;
    if (!o.texture) o.texture = MainMenu_texture;
    o.group = &group;
    auto b = s_.progressBars->new_(o);
    if (b) b->getProgressGroup()->setName("mainmenu." + options.name);
    return b;
}

// anchorX decides which way a changing text grows from x: 0 to the right, 1 to the left, 0.5 to
// both sides.
TextPtr MainMenuUIClass::makeText(d::Group& group, const std::string& text, double size, double x, double y,
                                  const std::string& name, double anchorX) const {
    d::TextOptions o;
    o.text = text;
    o.font = font;
    o.fontSize = size;
    o.x = x;
    o.y = y;
    auto t = d::Text::create(&group, o);
    if (t) {
        t->setName(name);
        t->setAnchorX(anchorX);
    }
    return t;
}

// Without a stage the design size stands in: 0.71 * 1920 = 1363.2 across and 540 - 170 = 370 down.
d::Point MainMenuUIClass::spinnerHome() const {
    const double w = s_.stage ? s_.stage->viewableWidth() : 1920;
    const double cy = s_.stage ? s_.stage->contentCenterY() : 540;
    return {left_ + 0.71 * w, cy - 170};
}

// ---- builders ---------------------------------------------------------------------------

void MainMenuUIClass::setBackground(d::Group& group) {
    if (!s_.stage) return;
    auto bg = d::Image::fromFile(&group, kBackground, s_.stage->viewableWidth(), s_.stage->viewableHeight());
    if (!bg) return;
    bg->setName("mainmenu.background");
    // Images are placed by their centre, hence the middle of the visible area rather than its
    // corner.
    bg->setPosition((left_ + right_) / 2, (top_ + bottom_) / 2);
}

// Both progress values are percentages for the level bar: progress is the plain fill and
// boostedProgress the green part that shows what a boost would add. The texts start with
// placeholders for the caller to replace.
ProfileSet MainMenuUIClass::createProfileset(d::Group& group, double progress, double boostedProgress) {
    ProfileSet p;
    p.group = d::Group::create(&group);
    p.group->setName("mainmenu.profileSet");
    auto& g = *p.group;
    auto [bw, bh] = frameSize("profilebase");
    p.cornerBase = image(g, "profilebase", left_ + bw / 2, top_ + bh / 2, "mainmenu.profileSet.cornerBase");

    // The portrait's centre: left_ + 24 + 145 = left_ + 169 across, and top_ + 24 + 145 - 20 =
    // top_ + 149 down.
    const double picX = left_ + kMargin + kPortrait / 2, picY = top_ + kMargin + kPortrait / 2 - 20;
    if (s_.textures && MainMenu_texture) {
        // selectedPlayer doubles as the frame name, so it has to be set before this call to show
        // another fighter than the default.
        p.pic = s_.textures->newImageRect({MainMenu_texture, selectedPlayer, kPortrait, kPortrait, picX, picY, &g});
        if (p.pic) p.pic->setName("mainmenu.profileSet.pic");
    }
    const double textX = left_ + 2 * kMargin + kPortrait;
    // A long name wraps downwards inside its 280 wide box.
    p.name = makeText(g, kGuest, 45, textX, top_ + kMargin + 10, "mainmenu.profileSet.name", 0);
    if (p.name) {
        p.name->setBoxWidth(280);
        p.name->setAnchorY(0);
    }
    p.lv = makeText(g, kLv, 45, textX, top_ + 175, "mainmenu.profileSet.lv", 0);
    p.lvlNum = makeText(g, "0", 60, textX + 70, top_ + 170, "mainmenu.profileSet.lvlNum", 0);

    // The level bar runs under the portrait and the texts, inside the corner's plate.
    auto [lw, lh] = frameSize("levelbase");
    // A bar is placed by its top left corner and an image by its centre. That is why half the
    // frame is subtracted here and added again for the glow below.
    const double barX = left_ + bw / 2 - lw / 2, barY = top_ + kMargin + kPortrait - lh / 2;
    frame::ProgressBarOptions o;
    o.empty = "levelbase";
    o.full = "levelbar";
    o.red = "levelbarboosted";
    o.green = "levelbarboosted";
    o.name = "Profile";
    o.defaultProgress = progress;
    o.defaultRed = 0;
    o.defaultGreen = boostedProgress;
    o.x = barX;
    o.y = barY;
    // Created before the bar so that it lies under it. It stays hidden until showBoostOffer().
    p.levelBarGlow = image(g, "levelbaseboost", barX + lw / 2, barY + lh / 2, "mainmenu.profileSet.levelBarGlow");
    if (p.levelBarGlow) {
        p.levelBarGlow->setAlpha(0.8);
        p.levelBarGlow->setVisible(false);
    }
    p.ProgressBar = bar(g, o);
    return p;
}

// Lays the row out from left to right, each part starting where the measured width of the one
// before ends.
TitleBar MainMenuUIClass::createTitleBar(d::Group& group, engine::widget::ButtonHandler loginHandler) {
    TitleBar t;
    t.group = d::Group::create(&group);
    t.group->setName("mainmenu.titleBar");
    auto& g = *t.group;
    const double y = top_ + kTopRowY;
    auto [bw, bh] = frameSize("profilebase");
    auto [tipW, tipH] = frameSize("saveprogresstip");
    const double tipX = left_ + bw + kGap + tipW / 2;
    t.signUPstip = image(g, "saveprogresstip", tipX, y, "mainmenu.titleBar.signUPstip");
    auto [lw, lh] = frameSize("Loginup");
    t.button = button(g, "Loginup", "Logindown", tipX + tipW / 2 + kGap + lw / 2, y, "mainmenu.titleBar.button");
    if (t.button) t.button->setOnEvent(std::move(loginHandler));
    // Reckoned from the Login frame's width, not from the button object, so the counts keep their
    // place when the button could not be made.
    const double countsX = tipX + tipW / 2 + kGap + lw + 80;
    t.KText = makeText(g, kKills, 40, countsX, y - 32, "mainmenu.titleBar.KText");
    t.killCount = makeText(g, "0", 50, countsX, y + 22, "mainmenu.titleBar.killCount");
    t.MText = makeText(g, kWins, 40, countsX + 130, y - 32, "mainmenu.titleBar.MText");
    t.MedelCount = makeText(g, "0", 50, countsX + 130, y + 22, "mainmenu.titleBar.MedelCount");
    (void)bh;
    (void)tipH;
    (void)lh;
    return t;
}

// The second row on the right: gems, invite, sound.
GemCounter MainMenuUIClass::createGemCounter(d::Group& group) {
    GemCounter c;
    auto [iw, ih] = frameSize("currencyicon");
    auto [sw, sh] = frameSize("Soundon");
    auto [vw, vh] = frameSize("invitefriendsup");
    // Reckoned from the right edge inwards: margin, sound, gap, invite, double gap, then 190 units
    // kept for icon and number. Adding iw / 2 turns the icon's left edge into its centre. A number
    // wider than its share grows towards the invite button.
    const double x = right_ - kMargin - sw - kGap - vw - 2 * kGap - 190 + iw / 2, y = top_ + kSecondRowY;
    c.icon = image(group, "currencyicon", x, y, "mainmenu.gemCounter.icon");
    c.gems = makeText(group, "0", 60, x + iw / 2 + 14, y, "mainmenu.gemCounter.gems", 0);
    (void)ih;
    (void)sh;
    (void)vh;
    return c;
}

// x and y are the centre of the card's base. The bar goes out through barOut because
// StatsButtonSet keeps the bars beside the cards, not inside them.
StatCard MainMenuUIClass::statCard(d::Group& group, const std::string& icon, double x, double y,
                                   const std::string& name, Bar& barOut, const std::string& barName) const {
    StatCard c;
    auto [bw, bh] = frameSize("statbaseup");
    c.base = image(group, "statbaseup", x, y, name + ".base");
    c.icon = image(group, icon, x - bw / 2 + 50, y, name + ".icon");
    c.number = makeText(group, "0", 80, x + 10, y, name + ".number");
    // Left-anchored 110 units before the card's right edge, empty and hidden until a passive
    // modifier is to be shown.
    c.modifier = makeText(group, "", 38, x + bw / 2 - 110, y, name + ".modifier", 0);
    if (c.modifier) c.modifier->setVisible(false);

    // The bar under its card.
    auto [sw, sh] = frameSize("statbarempty");
    frame::ProgressBarOptions o;
    o.empty = "statbarempty";
    o.full = "statbar";
    o.red = "statbardown";
    o.green = "statbarup";
    o.name = barName;
    o.defaultProgress = 0;
    o.defaultRed = 0;
    o.defaultGreen = 0;
    o.x = x - sw / 2;
    o.y = y + bh / 2 + 8;
    barOut = bar(group, o);
    (void)sh;
    return c;
}

StatsButtonSet MainMenuUIClass::createStatsButtonSet(d::Group& group) {
    StatsButtonSet s;
    s.group = d::Group::create(&group);
    s.group->setName("mainmenu.statsButtonSet");
    auto& g = *s.group;
    auto [bw, bh] = frameSize("statbaseup");
    auto [sw, sh] = frameSize("statbarempty");
    // Column centres are left_ + 174, + 494 and + 814: margin 24 plus half a card, then steps of
    // 300 + 20.
    const double x0 = left_ + kMargin + kCardWidth / 2, step = kCardWidth + kCardGap;
    // One card with its bar plus 40. As the bar hangs 8 below its card, 32 units stay free between
    // a bar and the card under it.
    const double pitch = bh + sh + 2 * kCardGap;
    // Solved upwards from the screen's edge so that the lower row's bars end exactly kMargin above
    // bottom_.
    const double rowBottom = bottom_ - kMargin - sh - 8 - bh / 2;
    const double rowTop = rowBottom - pitch;
    (void)bw;
    (void)sw;
    s.damageBtnSet = statCard(g, "damageicon", x0, rowTop, "mainmenu.damageBtnSet", s.dProgressBar, "dProgressBar");
    s.speedBtnSet = statCard(g, "speedicon", x0 + step, rowTop, "mainmenu.speedBtnSet", s.sProgressBar, "sProgressBar");
    s.healthBtnSet =
        statCard(g, "healthicon", x0 + 2 * step, rowTop, "mainmenu.healthBtnSet", s.hProgressBar, "hProgressBar");
    s.rangeBtnSet = statCard(g, "rangeicon", x0, rowBottom, "mainmenu.rangeBtnSet", s.rProgressBar, "rProgressBar");
    s.fireRateBtnSet =
        statCard(g, "firerateicon", x0 + step, rowBottom, "mainmenu.fireRateBtnSet", s.frProgressBar, "frProgressBar");
    return s;
}

// The same corner formula stands in createReconnectButton() and startPlace(). Change the three
// together, or the things that take Start's place will no longer cover it.
ButtonPtr MainMenuUIClass::createStartButton(d::Group& group, engine::widget::ButtonHandler handler) {
    auto [w, h] = frameSize("startup");
    startBtn = button(group, "startup", "startdown", right_ - kMargin - 40 - w / 2, bottom_ - kMargin - 60 - h / 2,
                      "mainmenu.startBtn");
    if (startBtn) startBtn->setOnEvent(std::move(handler));
    return startBtn;
}

ReconnectButtonGroup MainMenuUIClass::createReconnectButton(d::Group& group, engine::widget::ButtonHandler handler) {
    ReconnectButtonGroup r;
    r.group = d::Group::create(&group);
    r.group->setName("mainmenu.reconnectBtnGroup");
    auto [w, h] = frameSize("reconnectup");
    const double x = right_ - kMargin - 40 - w / 2, y = bottom_ - kMargin - 60 - h / 2;
    r.button = button(*r.group, "reconnectup", "reconnectdown", x, y, "mainmenu.reconnectBtnGroup.button");
    if (r.button) r.button->setOnEvent(std::move(handler));
    // The countdown ends at the button's right edge, so it stays on screen as it grows.
    r.timerText = makeText(*r.group, " ", 40, x + w / 2, y + h / 2 + 30, "mainmenu.reconnectBtnGroup.timerText", 1);
    if (r.timerText) r.timerText->setFill({1, 0, 0, 1});
    r.group->setVisible(false);
    // The stored record is a copy, but its fields are shared pointers, so it and the returned
    // record refer to the same objects: hiding the group through one hides it for both.
    reconnectBtnGroup = std::make_shared<ReconnectButtonGroup>(r);
    return r;
}

ButtonPtr MainMenuUIClass::createShareBtn(d::Group& group, engine::widget::ButtonHandler onRelease) {
    auto [w, h] = frameSize("invitefriendsup");
    auto [sw, sh] = frameSize("Soundon");
    // Uses the sound icon's width to stand left of it, the same sum that createGemCounter()
    // continues further left.
    auto b = button(group, "invitefriendsup", "invitefriendsdown", right_ - kMargin - sw - kGap - w / 2,
                    top_ + kSecondRowY, "mainmenu.inviteBtn");
    (void)sh;
    // Set as a release handler, unlike the other buttons here, which pass their whole event stream
    // to the handler.
    if (b) b->setOnRelease(std::move(onRelease));
    (void)h;
    return b;
}

SoundButton MainMenuUIClass::createSoundBtn(d::Group& group) {
    SoundButton s;
    auto [w, h] = frameSize("Soundon");
    const double x = right_ - kMargin - w / 2, y = top_ + kSecondRowY;
    s.on = image(group, "Soundon", x, y, "mainmenu.soundBtn");
    if (s.on) s.on->setHitTestable(true);  // touched also while hidden
    s.soundOFF = image(group, "Soundoff", x, y, "mainmenu.soundBtn.soundOFF");
    if (s.soundOFF) s.soundOFF->setVisible(false);
    (void)h;
    return s;
}

ImagePtr MainMenuUIClass::createLoadingSpinner(d::Group& group) {
    const auto home = spinnerHome();
    return image(group, "spinner", home.x, home.y, "mainmenu.spinner");
}

// The returned pointer is borrowed: carousel_ owns the object, so the pointer dies with clear() or
// with a second call. Null without a store.
FighterCarousel* MainMenuUIClass::createCharScrollArea(d::Group& group, FighterCarousel::ApplyPassives applyPassives,
                                                       engine::widget::ButtonHandler purchase, CarouselHost host) {
    if (!s_.store) return nullptr;
    carousel_ =
        std::make_unique<FighterCarousel>(*this, group, std::move(applyPassives), std::move(purchase), std::move(host));
    return carousel_.get();
}

// Relative to left_, not a stage coordinate: a 1920 wide area gives 960 + 270 = 1230.
double MainMenuUIClass::carouselCentreX() const { return (right_ - left_) / 2 + 270; }

d::Point MainMenuUIClass::startPlace() const {
    auto [w, h] = frameSize("startup");
    return {right_ - kMargin - 40 - w / 2, bottom_ - kMargin - 60 - h / 2};
}

// Runs once; later calls, the destructor's included, return at the flag.
void MainMenuUIClass::clear() {
    if (cleared_) return;
    cleared_ = true;
    // The carousel stops first, while the listeners, the transition and the atlases are still in
    // place.
    if (carousel_) carousel_->stop();
    if (s_.runtime) {
        if (spineAnimationGameLoop) s_.runtime->frameEvents().remove(spineAnimationGameLoop);
        if (spineAnimationGameLoop2) s_.runtime->frameEvents().remove(spineAnimationGameLoop2);
        if (transition) s_.runtime->transitions().cancel(transition);
    }
    // Zero means "none registered", so the ids cannot be removed a second time.
    spineAnimationGameLoop = spineAnimationGameLoop2 = 0;
    transition = 0;
    if (s_.textures) {
        // Destroyed by key in the texture manager. Dropping the shared pointers below only gives
        // up this object's own references.
        for (const char* key : {kAtlas, kLoginAtlas, kBoostAtlas}) s_.textures->destroyTexture(key);
    }
    MainMenu_texture.reset();
    Login_texture.reset();
    BoostPopUp_texture.reset();
    sheet_MENU.reset();
    sheet_Login.reset();
    sheet_BoostPopUp.reset();
    startBtn.reset();
    reconnectBtnGroup.reset();
    // These are plain pointers to entries owned elsewhere; clearing the list frees no entry.
    characters.clear();
    NOC.reset();
    carousel_.reset();
}

}  // namespace screens
