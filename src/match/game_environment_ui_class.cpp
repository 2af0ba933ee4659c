/*
 * Builds the match's on-screen display as named groups in a view the caller passes, and slides the
 * full score board in and out. The constructor takes the screen's edges and the atlas, from which
 * the builders lay out and draw their parts. Each builder returns the objects it made, while
 * members keep handles to those that later calls need: showFullBoard and hideFullBoard lock theirs
 * and refuse when the board or the button is gone. clear() stops timers, transitions and callbacks
 * and destroys the atlas, so building has to come before it.
 */
#include "match/game_environment_ui_class.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/display/transition.h"

namespace match {

namespace d = engine::display;

namespace {

const char* kLog = "GameEnvironmentUIClass";
const char* kFontFallback = "data/fonts/Bronic";

// The display's texts, together.
const char* kRankPlaceholderSuffix = ".";
const char* kNamePlaceholder = "PLAYERNAME";
const char* kZero = "0";
const char* kNameHeader = " Name ";
const char* kKillsHeader = "  K ";
const char* kDeathsHeader = "  D ";
const char* kTimerStart = "  05:00  ";
const char* kReconnecting = "  Trying To Reconnect...  ";
const char* kRespawnIn = "  Respawn  in :  ";
const char* kRespawnStart = "  05  ";

// Layout in content units, from the screen's edges.
constexpr double kBoardFont = 40, kMiniFont = 34, kFeedFont = 32, kTimerFont = 50, kBarFont = 48, kPlateFont = 40;
constexpr double kNameBox = 250;
// Columns of a score row, from its x: the place, the name's left edge, the kills, the deaths.
constexpr double kNameColumn = 50, kKillsColumn = 360, kDeathsColumn = 460;
constexpr double kRowSpan = kDeathsColumn + 30;  // a row's width, from 20 left of its x
// The full board lies at the top left, where the mini ranking it replaces was; ten rows and the
// headers fit within the 700 it is hidden by.
constexpr double kBoardLeft = 20, kBoardPadding = 30, kBoardSide = 75;
constexpr double kScoreButtonX = 80, kScoreButtonY = 80, kScoreButtonGap = 20;
constexpr double kMiniX = 185, kMiniY = -10;
constexpr double kTimerY = 65;
constexpr double kFeedFromRight = 330, kFeedTop = 60;
constexpr double kShootFromRight = 420, kJumpFromRight = 170, kButtonsFromBottom = 170;
constexpr double kJoystickFromLeft = 250, kJoystickFromBottom = 250;
constexpr double kSpinnerSize = 70, kSpinnerInset = 60, kPlateTextOffset = 50;
constexpr double kBarLabelX = 20;

// Movements of the full board, in ms.
constexpr double kMiniFadeMs = 400, kBoardSlideMs = 600, kButtonTurnMs = 100, kButtonMoveMs = 500;
constexpr double kButtonTurned = 90;

// A tag of its own for each instance lets clear() cancel this display's transitions without
// touching another's. The counter is atomic, so instances made on different threads still get
// different tags.
std::string nextTag() {
    static std::atomic<unsigned> count{0};
    return "GameEnvironmentUIClass#" + std::to_string(++count);
}

}  // namespace

// shared_ reads s_ because services has already been moved from. Members are initialised in the
// order of their declaration, so s_ has to stay declared before shared_. Without a shared state
// from the caller, the instance makes one for itself.
GameEnvironmentUIClass::GameEnvironmentUIClass(GameEnvironmentUIServices services)
    : s_(std::move(services)),
      shared_(s_.shared ? s_.shared : std::make_shared<GameEnvironmentUIShared>()),
      tag_(nextTag()) {
    if (s_.store) store_.emplace(*s_.store);
    if (s_.stage) {
        const auto& area = s_.stage->area();
        left_ = area.screenOriginX();
        top_ = area.screenOriginY();
        right_ = left_ + s_.stage->viewableWidth();
        bottom_ = top_ + s_.stage->viewableHeight();
    } else {
        right_ = 1920;
        bottom_ = 1080;
    }
    if (s_.textures) {
        Ingame_texture = s_.textures->getTexture(kAtlas);
        if (Ingame_texture) {
            sheet_INGAME = Ingame_texture->getImageSheet();
            font = Ingame_texture->getFontFileName(kFontName).value_or(kFontFallback);
        }
    }
    if (!Ingame_texture) engine::log::error(kLog, "the ingame atlas does not load");
    // Still empty when no atlas was loaded; the texts need a font even then.
    if (font.empty()) font = kFontFallback;
    ranking_.reserve(kMaxPlayers);
    feed_.reserve(kFeedRows + 1);
}

// clear() does nothing the second time, so an owner may call it before destruction.
GameEnvironmentUIClass::~GameEnvironmentUIClass() { clear(); }

// ---- helpers ----------------------------------------------------------------------------

ImagePtr GameEnvironmentUIClass::image(d::Group* group, const std::string& frame, double x, double y,
                                       const std::string& name, std::optional<double> w,
                                       std::optional<double> h) const {
    // Gives null when the atlas is missing or has been destroyed, so callers test an image before
    // using it, and a display without pictures can still be built.
    if (!s_.textures || !Ingame_texture || Ingame_texture->isDestroyed()) return nullptr;
    auto img = s_.textures->newImageRect({Ingame_texture, frame, w, h, x, y, group});
    if (img) img->setName(name);
    return img;
}

TextPtr GameEnvironmentUIClass::text(d::Group& group, const std::string& content, double size, double x, double y,
                                     const std::string& name, double anchorX) const {
    d::TextOptions o;
    o.text = content;
    o.font = font;
    o.fontSize = size;
    o.x = x;
    o.y = y;
    auto t = d::Text::create(&group, std::move(o));
    t->setName(name);
    // An anchor of 0 puts the text's left edge at x, 1 its right edge.
    t->setAnchorX(anchorX);
    return t;
}

std::pair<double, double> GameEnvironmentUIClass::frameSize(const std::string& frame,
                                                            std::pair<double, double> fallback) const {
    // The fallback keeps the layout computable when the atlas does not have the frame.
    if (!Ingame_texture || Ingame_texture->isDestroyed() || !Ingame_texture->getFrameIndex(frame)) return fallback;
    return Ingame_texture->getWidthHeight(frame);
}

GroupPtr GameEnvironmentUIClass::namedGroup(d::Group& view, const std::string& name) {
    auto g = d::Group::create(&view);
    g->setName(name);
    return g;
}

std::string GameEnvironmentUIClass::nameOf(const std::string& id) const {
    if (store_)
        if (auto n = store_->getPlayerNames(id)) return *n;
    return id;  // a player without a stored name is shown by its id
}

void GameEnvironmentUIClass::colour(const TextPtr& t, const std::string& id) const {
    if (!t || !store_) return;
    // Without a stored colour the text keeps the fill it was created with.
    if (auto c = store_->getPlayerColor(id))
        t->setFill(
            {static_cast<float>(c->r), static_cast<float>(c->g), static_cast<float>(c->b), static_cast<float>(c->a)});
}

// The stored player count goes before the size of the skin list. Whichever is used is held within
// 0 and kMaxPlayers, as it decides how many rows are built: a count of -2 gives no rows.
int GameEnvironmentUIClass::rowCount() {
    if (!store_) return 0;
    long long n = 0;
    if (auto count = store_->getPlayerCount()) n = *count;
    else n = static_cast<long long>(store_->getSkinList().size());
    if (n < 0 || n > kMaxPlayers) {
        engine::log::warn(kLog, "a player count of " + std::to_string(n) + " is shown as " +
                                    std::to_string(std::clamp<long long>(n, 0, kMaxPlayers)) + " rows");
        n = std::clamp<long long>(n, 0, kMaxPlayers);
    }
    return static_cast<int>(n);
}

// lineSpace_ is a cursor shared by the builders and is advanced before it is used, so a caller
// first sets it to the line above its first row. The full board starts it at kRowSpacing, where
// its headers lie, which puts row 1 at twice that; the mini ranking starts at 0, which puts row 1
// at kRowSpacing.
ScoreRow GameEnvironmentUIClass::createScoreRow(d::Group& group, int number, double x, double fontSize,
                                                const std::string& name) {
    lineSpace_ += kRowSpacing;
    const double y = lineSpace_;
    ScoreRow r;
    r.rank = text(group, std::to_string(number) + kRankPlaceholderSuffix, fontSize, x, y, name + ".rank");
    r.name = text(group, kNamePlaceholder, fontSize, x + kNameColumn, y, name + ".name", 0);
    // The box runs from x + 50 to x + 300 and so ends 60 before the kills column at x + 360.
    r.name->setBoxWidth(kNameBox);
    r.kills = text(group, kZero, fontSize, x + kKillsColumn, y, name + ".kills");
    r.deaths = text(group, kZero, fontSize, x + kDeathsColumn, y, name + ".deaths");
    return r;
}

// ---- builders ---------------------------------------------------------------------------

ScoreBoard GameEnvironmentUIClass::createScoreBoard(d::Group& view) {
    ScoreBoard b;
    b.group = namedGroup(view, "hud.scoreBoard");
    auto& g = *b.group;
    const int rows = rowCount();
    // The width is 490 + 2 * 75 = 640. The extra row in the height is the header line: ten players
    // take eleven row spacings plus the padding.
    const double width = kRowSpan + 2 * kBoardSide, height = kRowSpacing * (rows + 1) + kBoardPadding;
    const double cx = left_ + kBoardLeft + width / 2, top = top_;
    b.scoreBoardFrame =
        image(&g, "scoreboardbase", cx, top + height / 2, "hud.scoreBoard.scoreBoardFrame", width, height);
    // Rows lie in the group's coordinates counted from the board's top; the group itself sits at 0
    // when shown.
    auto rowsGroup = d::Group::create(&g);
    rowsGroup->setY(top);
    // x lies (490 - 20) / 2 = 235 left of the board's centre, which brings the deaths column 225
    // right of it.
    const double x = cx - (kRowSpan - 20) / 2;
    lineSpace_ = kRowSpacing;
    text(*rowsGroup, kNameHeader, kBoardFont, x + kNameColumn, lineSpace_, "hud.scoreBoard.nameHeader", 0);
    text(*rowsGroup, kKillsHeader, kBoardFont, x + kKillsColumn, lineSpace_, "hud.scoreBoard.killsHeader");
    text(*rowsGroup, kDeathsHeader, kBoardFont, x + kDeathsColumn, lineSpace_, "hud.scoreBoard.deathsHeader");
    // Building the board again must not leave rows of the previous one in the list.
    boardRows_.clear();
    for (int i = 1; i <= rows; ++i) {
        b.scores.push_back(createScoreRow(*rowsGroup, i, x, kBoardFont, "hud.scoreBoard.scores" + std::to_string(i)));
        boardRows_.push_back({b.scores.back()});
    }
    // The parts are laid out for a group y of 0, and only the group is moved to hide them.
    // showFullBoard therefore slides y to 0 whatever the board's size.
    b.group->setY(-kBoardHiddenOffset);
    // Ten rows reach further down than the board's hidden offset: out of sight, it is not drawn.
    b.group->setVisible(false);
    // These handles do not own the board: once its owners let it go, lock() gives null and the
    // board's movements refuse to start.
    board_ = b.group;
    boardFrame_ = b.scoreBoardFrame;
    return b;
}

TitleArea GameEnvironmentUIClass::createTitleArea(d::Group& view) {
    TitleArea t;
    t.group = namedGroup(view, "hud.titleArea");
    t.group->setPosition(left_ + kMiniX, top_ + kMiniY);
    // The mini ranking has at most three rows, fewer in a smaller match.
    const int rows = std::min(rowCount(), 3);
    lineSpace_ = 0;
    miniRows_.clear();
    for (int i = 1; i <= rows; ++i) {
        t.miniPlayerInfo.push_back(
            createScoreRow(*t.group, i, 0, kMiniFont, "hud.titleArea.miniPlayerInfo" + std::to_string(i)));
        miniRows_.push_back({t.miniPlayerInfo.back()});
    }
    // The button and the timer are children of the view, not of the mini ranking's group, so they
    // stay visible when showFullBoard fades that group out.
    t.showFullScoreBtn =
        image(&view, "scorebutton", left_ + kScoreButtonX, top_ + kScoreButtonY, "hud.titleArea.showFullScoreBtn");
    const double cx = (left_ + right_) / 2;
    t.timerFrame = image(&view, "timerbase", cx, top_ + kTimerY, "hud.titleArea.timerFrame");
    t.timer = text(view, kTimerStart, kTimerFont, cx, top_ + kTimerY, "hud.titleArea.timer");
    mini_ = t.group;
    scoreButton_ = t.showFullScoreBtn;
    // The resting height is remembered because showFullBoard and hideFullBoard read the board's
    // state from how far the button is from it, or return the button to it.
    scoreButtonHomeY_ = top_ + kScoreButtonY;
    timer_ = t.timer;
    // The new text shows its start value, so the seconds last shown on an earlier timer no longer
    // count.
    shownRoundSeconds_.reset();
    return t;
}

Controls GameEnvironmentUIClass::createControls(d::Group& view, engine::widget::ButtonHandler jumpHandler) {
    Controls c;
    c.group = namedGroup(view, "hud.controls");
    auto& g = *c.group;
    const double buttonsY = bottom_ - kButtonsFromBottom;

    c.shootbtn = image(&view, "shootup", right_ - kShootFromRight, buttonsY, "hud.controls.shootbtn");
    if (c.shootbtn) c.shootbtn->setHitTestable(true);  // a held touch still reaches it while hidden
    // Lies exactly over shootbtn and starts hidden.
    c.pressed = image(&g, "shootdown", right_ - kShootFromRight, buttonsY, "hud.controls.pressed");
    if (c.pressed) c.pressed->setVisible(false);

    // The jump button needs the input service, the sheet and both of its frames; if one is
    // lacking, c.jumpbtn stays null and the handler is not used.
    if (s_.input && sheet_INGAME && Ingame_texture) {
        auto up = Ingame_texture->getFrameIndex("jumpup"), down = Ingame_texture->getFrameIndex("jumpdown");
        if (up && down) {
            engine::widget::ImageButtonOptions o;
            o.sheet = sheet_INGAME;
            o.defaultFrame = *up;
            o.overFrame = *down;
            o.x = right_ - kJumpFromRight;
            o.y = buttonsY;
            o.id = "hud.controls.jumpbtn";
            o.onEvent = std::move(jumpHandler);
            c.jumpbtn = engine::widget::ImageButton::create(&g, *s_.input, std::move(o));
            if (c.jumpbtn) c.jumpbtn->setName("hud.controls.jumpbtn");
        }
    }

    // The touch area covers the left half of the screen without its top quarter. On a 1920 by 1080
    // screen with its origin at 0 it is 960 wide and 810 high, centred at (480, 675).
    const double width = (right_ - left_) / 2, areaTop = top_ + (bottom_ - top_) / 4;
    c.moveArea = d::Rect::create(&view, left_ + width / 2, (areaTop + bottom_) / 2, width, bottom_ - areaTop);
    c.moveArea->setName("hud.controls.moveArea");
    // Not drawn, yet still able to receive touches through the hit-test setting that follows.
    c.moveArea->setVisible(false);
    c.moveArea->setHitTestable(true);

    const double jx = left_ + kJoystickFromLeft, jy = bottom_ - kJoystickFromBottom;
    c.dpadBase = image(&g, "analogbuttonbase", jx, jy, "hud.controls.dpadBase");
    c.dpad = image(&g, "analogbutton", jx, jy, "hud.controls.dpad");
    for (const auto& o : {c.dpadBase, c.dpad})
        if (o) o->setVisible(false);
    return c;
}

ReconnectionArea GameEnvironmentUIClass::createReconnectionArea(d::Group& view) {
    ReconnectionArea r;
    r.group = namedGroup(view, "hud.reconnectionArea");
    auto& g = *r.group;
    const double cx = (left_ + right_) / 2;
    const auto [fw, fh] = frameSize("connectionpopup", {900, 100});
    // Half the plate's height above the screen's edge puts its lower side on that edge: with the
    // fallback height of 100 and a bottom of 1080, y is 1030.
    const double y = bottom_ - fh / 2;
    r.frame = image(&g, "connectionpopup", cx, y, "hud.reconnectionArea.frame");
    // The spinner never stands higher than its plate: a plate of 100 gets the full 70, one of 50
    // gets 50.
    const double spinner = std::min(kSpinnerSize, fh);
    r.spinner = image(&g, "spinner", cx - fw / 2 + kSpinnerInset, y, "hud.reconnectionArea.spinner", spinner, spinner);
    r.text = text(g, kReconnecting, kPlateFont, cx + kPlateTextOffset, y, "hud.reconnectionArea.text");
    // The parts above are placed where they are to be seen; moving the group back to y 0 brings
    // the plate into view.
    r.group->setY(kReconnectHiddenOffset);
    return r;
}

BottomArea GameEnvironmentUIClass::createBottomArea(d::Group& view) {
    BottomArea b;
    b.group = namedGroup(view, "hud.bottomArea");
    auto& g = *b.group;
    const double cx = (left_ + right_) / 2;
    const double bh = frameSize("respawntimerbase", {300, 110}).second;
    const double y = bottom_ - bh / 2;
    // Twice the screen's width and centred, so the bar's ends lie outside the picture: on a 1920
    // wide screen it runs from -960 to 2880.
    b.bottomBar = image(&g, "respawntimerbase", cx, y, "hud.bottomArea.bottomBar", 2 * (right_ - left_), bh);
    // The label ends and the number begins at the same x, so a number that changes its width does
    // not shift the label.
    b.respawnText = text(g, kRespawnIn, kBarFont, cx + kBarLabelX, y, "hud.bottomArea.respawnText", 1);
    b.respawnTime = text(g, kRespawnStart, kBarFont, cx + kBarLabelX, y, "hud.bottomArea.respawnTime", 0);
    b.group->setVisible(false);
    respawnTime_ = b.respawnTime;
    shownRespawnSeconds_.reset();
    return b;
}

// Builds one line of the kill feed around the gun icon at the group's origin. The shooter's name
// ends left of the icon and the victim's begins right of it, so names of different length grow
// outwards. The line is returned without being entered in feed_.
KillFeedEntry GameEnvironmentUIClass::createShooterVictimList(d::Group& view, int entryNumber,
                                                              const std::string& shooterId,
                                                              const std::string& victimId) {
    KillFeedEntry e;
    const std::string name = "hud.killFeed" + std::to_string(entryNumber);
    e.group = namedGroup(view, name);
    e.group->setPosition(right_ - kFeedFromRight, top_ + kFeedTop);
    e.group->setAlpha(1);
    e.gunIcon = image(e.group.get(), "killedicon", 0, 0, name + ".gunIcon");
    e.shooterName = text(*e.group, nameOf(shooterId), kFeedFont, -kFeedNameGap, 0, name + ".shooterName", 1);
    e.victimName = text(*e.group, nameOf(victimId), kFeedFont, kFeedNameGap, 0, name + ".victimName", 0);
    colour(e.shooterName, shooterId);
    colour(e.victimName, victimId);
    return e;
}

// ---- the full board ---------------------------------------------------------------------

bool GameEnvironmentUIClass::showFullBoard() {
    // Returns true only when the movement has been started. The board and the button are required,
    // the mini ranking is not.
    auto board = board_.lock();
    auto mini = mini_.lock();
    auto button = scoreButton_.lock();
    if (cleared_ || !s_.runtime || !board || !button) return false;
    // A button below its resting place means that the board is open or that one of the two
    // movements is under way. The half unit allows for rounding in the animated position.
    if (button->y() > scoreButtonHomeY_ + 0.5) return false;
    auto& tr = s_.runtime->transitions();
    // Earlier movements are cancelled first, or two transitions would set the same property in
    // turn.
    for (const auto& o : {std::static_pointer_cast<d::Object>(board), std::static_pointer_cast<d::Object>(button)})
        d::cancelTransitions(tr, *o);
    if (mini) {
        d::cancelTransitions(tr, *mini);
        d::transitionTo(tr, mini, {.alpha = 0}, {.time = kMiniFadeMs, .tag = tag_});
    }
    // Has to come before the slide, since the board is kept undrawn while hidden.
    board->setVisible(true);
    d::transitionTo(tr, board, {.y = 0}, {.time = kBoardSlideMs, .tag = tag_});
    double below = scoreButtonHomeY_;
    // The button comes to rest under the board, measured from the frame's place in the opened
    // group. With a board 500 high at the top 0 and a button 100 high, that is 500 + 50 + 20 =
    // 570. Without a frame the button stays at its resting height.
    if (auto frame = boardFrame_.lock())
        below = frame->y() + frame->height() / 2 + button->height() / 2 + kScoreButtonGap;
    // The callback holds the button weakly, so a waiting transition does not keep a removed button
    // alive.
    std::weak_ptr<d::Object> b = button;
    // The button turns first and moves down from the completion callback: 100 ms and 500 ms,
    // together the 600 ms of the board's slide.
    d::transitionTo(tr, button, {.rotation = kButtonTurned},
                    {.time = kButtonTurnMs,
                     .onComplete = life_.guard([this, b, below] {
                         if (auto o = b.lock())
                             d::transitionTo(s_.runtime->transitions(), o, {.y = below},
                                             {.time = kButtonMoveMs, .tag = tag_});
                     }),
                     .tag = tag_});
    return true;
}

// The reverse of showFullBoard: the board slides up and the button returns to its place before it
// turns back. The return value again tells whether the movement was started.
bool GameEnvironmentUIClass::hideFullBoard() {
    auto board = board_.lock();
    auto mini = mini_.lock();
    auto button = scoreButton_.lock();
    if (cleared_ || !s_.runtime || !board || !button) return false;
    // Only a fully opened board can be hidden; one that is hidden or still sliding has a negative
    // y. By then the mini ranking's fade of 400 ms is over, as the slide takes 600, so it needs no
    // cancelling here.
    if (board->y() < -0.5) return false;
    auto& tr = s_.runtime->transitions();
    for (const auto& o : {std::static_pointer_cast<d::Object>(board), std::static_pointer_cast<d::Object>(button)})
        d::cancelTransitions(tr, *o);
    std::weak_ptr<d::Group> m = mini, up = board;
    d::transitionTo(tr, board, {.y = -kBoardHiddenOffset},
                    {.time = kBoardSlideMs,
                     .onComplete = life_.guard([this, m, up] {
                         // Drawing stops only when the slide is complete, and only then does the
                         // mini ranking fade in, so the two do not overlap in the same corner.
                         if (auto o = up.lock()) o->setVisible(false);
                         if (auto o = m.lock())
                             d::transitionTo(s_.runtime->transitions(), o, {.alpha = 1},
                                             {.time = kMiniFadeMs, .tag = tag_});
                     }),
                     .tag = tag_});
    std::weak_ptr<d::Object> b = button;
    d::transitionTo(tr, button, {.y = scoreButtonHomeY_},
                    {.time = kButtonMoveMs,
                     .onComplete = life_.guard([this, b] {
                         if (auto o = b.lock())
                             d::transitionTo(s_.runtime->transitions(), o, {.rotation = 0},
                                             {.time = kButtonTurnMs, .tag = tag_});
                     }),
                     .tag = tag_});
    return true;
}

// ---- clear ------------------------------------------------------------------------------

void GameEnvironmentUIClass::clear() {
    if (cleared_) return;
    // Set before anything is taken down: a repeated call returns at once, and banners and board
    // movements refuse to start from here on.
    cleared_ = true;
    stopFrameStep();
    if (s_.runtime) {
        // Each feed line has a timer of its own, which cancelling the transitions by tag would not
        // reach.
        for (const auto& line : feed_) s_.runtime->timers().cancel(line.hide);
        s_.runtime->transitions().cancelTag(tag_);
    }
    life_.end();  // whatever still holds a callback of the display finds it gone
    // The atlas is destroyed by its name and not merely released, so other holders of the texture
    // lose it too; image() and frameSize() ask isDestroyed() for that case.
    if (s_.textures) s_.textures->destroyTexture(kAtlas);
    Ingame_texture.reset();
    sheet_INGAME.reset();
    font.clear();
    hasCurrent_ = false;
}

}  // namespace match
