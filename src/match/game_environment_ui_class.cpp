#include "match/game_environment_ui_class.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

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
const char* kGamestart = "Gamestart";
const char* kTimeup = "Timeup";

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

// A whole count as a bare number; a fraction as it stands.
std::string number(double v) {
    char buf[32];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string nextTag() {
    static std::atomic<unsigned> count{0};
    return "GameEnvironmentUIClass#" + std::to_string(++count);
}

}  // namespace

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
    if (font.empty()) font = kFontFallback;
    ranking_.reserve(kMaxPlayers);
    feed_.reserve(kFeedRows + 1);
}

GameEnvironmentUIClass::~GameEnvironmentUIClass() { clear(); }

// ---- helpers ----------------------------------------------------------------------------

ImagePtr GameEnvironmentUIClass::image(d::Group* group, const std::string& frame, double x, double y,
                                       const std::string& name, std::optional<double> w,
                                       std::optional<double> h) const {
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
    t->setAnchorX(anchorX);
    return t;
}

std::pair<double, double> GameEnvironmentUIClass::frameSize(const std::string& frame,
                                                            std::pair<double, double> fallback) const {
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
    if (auto c = store_->getPlayerColor(id))
        t->setFill(
            {static_cast<float>(c->r), static_cast<float>(c->g), static_cast<float>(c->b), static_cast<float>(c->a)});
}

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

ScoreRow GameEnvironmentUIClass::createScoreRow(d::Group& group, int number, double x, double fontSize,
                                                const std::string& name) {
    lineSpace_ += kRowSpacing;
    const double y = lineSpace_;
    ScoreRow r;
    r.rank = text(group, std::to_string(number) + kRankPlaceholderSuffix, fontSize, x, y, name + ".rank");
    r.name = text(group, kNamePlaceholder, fontSize, x + kNameColumn, y, name + ".name", 0);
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
    const double width = kRowSpan + 2 * kBoardSide, height = kRowSpacing * (rows + 1) + kBoardPadding;
    const double cx = left_ + kBoardLeft + width / 2, top = top_;
    b.scoreBoardFrame =
        image(&g, "scoreboardbase", cx, top + height / 2, "hud.scoreBoard.scoreBoardFrame", width, height);
    // Rows lie in the group's coordinates counted from the board's top; the group itself sits at 0
    // when shown.
    auto rowsGroup = d::Group::create(&g);
    rowsGroup->setY(top);
    const double x = cx - (kRowSpan - 20) / 2;
    lineSpace_ = kRowSpacing;
    text(*rowsGroup, kNameHeader, kBoardFont, x + kNameColumn, lineSpace_, "hud.scoreBoard.nameHeader", 0);
    text(*rowsGroup, kKillsHeader, kBoardFont, x + kKillsColumn, lineSpace_, "hud.scoreBoard.killsHeader");
    text(*rowsGroup, kDeathsHeader, kBoardFont, x + kDeathsColumn, lineSpace_, "hud.scoreBoard.deathsHeader");
    boardRows_.clear();
    for (int i = 1; i <= rows; ++i) {
        b.scores.push_back(createScoreRow(*rowsGroup, i, x, kBoardFont, "hud.scoreBoard.scores" + std::to_string(i)));
        boardRows_.push_back({b.scores.back()});
    }
    b.group->setY(-kBoardHiddenOffset);
    board_ = b.group;
    boardFrame_ = b.scoreBoardFrame;
    return b;
}

TitleArea GameEnvironmentUIClass::createTitleArea(d::Group& view) {
    TitleArea t;
    t.group = namedGroup(view, "hud.titleArea");
    t.group->setPosition(left_ + kMiniX, top_ + kMiniY);
    const int rows = std::min(rowCount(), 3);
    lineSpace_ = 0;
    miniRows_.clear();
    for (int i = 1; i <= rows; ++i) {
        t.miniPlayerInfo.push_back(
            createScoreRow(*t.group, i, 0, kMiniFont, "hud.titleArea.miniPlayerInfo" + std::to_string(i)));
        miniRows_.push_back({t.miniPlayerInfo.back()});
    }
    t.showFullScoreBtn =
        image(&view, "scorebutton", left_ + kScoreButtonX, top_ + kScoreButtonY, "hud.titleArea.showFullScoreBtn");
    const double cx = (left_ + right_) / 2;
    t.timerFrame = image(&view, "timerbase", cx, top_ + kTimerY, "hud.titleArea.timerFrame");
    t.timer = text(view, kTimerStart, kTimerFont, cx, top_ + kTimerY, "hud.titleArea.timer");
    mini_ = t.group;
    scoreButton_ = t.showFullScoreBtn;
    scoreButtonHomeY_ = top_ + kScoreButtonY;
    timer_ = t.timer;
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
    c.pressed = image(&g, "shootdown", right_ - kShootFromRight, buttonsY, "hud.controls.pressed");
    if (c.pressed) c.pressed->setVisible(false);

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

    const double width = (right_ - left_) / 2, areaTop = top_ + (bottom_ - top_) / 4;
    c.moveArea = d::Rect::create(&view, left_ + width / 2, (areaTop + bottom_) / 2, width, bottom_ - areaTop);
    c.moveArea->setName("hud.controls.moveArea");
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
    const double y = bottom_ - fh / 2;
    r.frame = image(&g, "connectionpopup", cx, y, "hud.reconnectionArea.frame");
    const double spinner = std::min(kSpinnerSize, fh);
    r.spinner = image(&g, "spinner", cx - fw / 2 + kSpinnerInset, y, "hud.reconnectionArea.spinner", spinner, spinner);
    r.text = text(g, kReconnecting, kPlateFont, cx + kPlateTextOffset, y, "hud.reconnectionArea.text");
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
    b.bottomBar = image(&g, "respawntimerbase", cx, y, "hud.bottomArea.bottomBar", 2 * (right_ - left_), bh);
    b.respawnText = text(g, kRespawnIn, kBarFont, cx + kBarLabelX, y, "hud.bottomArea.respawnText", 1);
    b.respawnTime = text(g, kRespawnStart, kBarFont, cx + kBarLabelX, y, "hud.bottomArea.respawnTime", 0);
    b.group->setVisible(false);
    respawnTime_ = b.respawnTime;
    shownRespawnSeconds_.reset();
    return b;
}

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

// ---- per frame --------------------------------------------------------------------------

void GameEnvironmentUIClass::fillRow(BoundRow& r, int place, const std::string& id, const frame::PlayerInfo& info) {
    const double kill = info.kill.value_or(0), death = info.death.value_or(0);
    if (!r.filled || r.place != place) {
        if (r.row.rank) r.row.rank->setText(number(place));
        r.place = place;
    }
    if (!r.filled || r.id != id) {
        r.id = id;
        if (r.row.name) r.row.name->setText(nameOf(id));
        for (const auto& t : {r.row.rank, r.row.name, r.row.kills, r.row.deaths}) colour(t, id);
    }
    if (!r.filled || r.kill != kill) {
        if (r.row.kills) r.row.kills->setText(number(kill));
        r.kill = kill;
    }
    if (!r.filled || r.death != death) {
        if (r.row.deaths) r.row.deaths->setText(number(death));
        r.death = death;
    }
    r.filled = true;
}

void GameEnvironmentUIClass::showScore() {
    if (cleared_ || !store_) return;
    frame::SetGetClass::getSortedScore(store_->getPlayerInfoTable(), ranking_);
    const std::size_t n = ranking_.size();
    for (std::size_t p = 0; p < n && p < boardRows_.size(); ++p)
        fillRow(boardRows_[p], static_cast<int>(p + 1), ranking_[p]->first, ranking_[p]->second);

    // The mini ranking: places 1 to 3, but the local player takes row 3 from place 4 down.
    std::size_t localPlace = n;
    if (const auto& local = store_->getLocalID())
        for (std::size_t p = 0; p < n; ++p)
            if (ranking_[p]->first == *local) {
                localPlace = p;
                break;
            }
    for (std::size_t row = 0; row < miniRows_.size(); ++row) {
        std::size_t p = row;
        if (row == 2 && localPlace >= 3 && localPlace < n) p = localPlace;
        if (p < n) fillRow(miniRows_[row], static_cast<int>(p + 1), ranking_[p]->first, ranking_[p]->second);
    }
}

void GameEnvironmentUIClass::updateKillFeed(d::Group& view) {
    if (cleared_ || !store_) return;
    auto* list = store_->getShooterVictimList();
    if (!list) return;
    const std::string shown = frame::ShooterVictimEntry::kShown;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& e = (*list)[i];
        if (e.victim == shown || e.shooter == shown) continue;
        addToKillFeed(view, e.shooter, e.victim);
        store_->setShooterVictimList(shown, shown, i + 1);  // positions count from 1
    }
}

void GameEnvironmentUIClass::addToKillFeed(d::Group& view, const std::string& shooterId, const std::string& victimId) {
    if (cleared_) return;
    for (auto& line : feed_)
        if (line.entry.group) line.entry.group->setY(line.entry.group->y() + kFeedRowSpacing);
    if (feed_.size() >= kFeedRows) {
        // Pushed beyond the last row: hidden, and off the display, so that a long match does not
        // pile up lines nobody can see.
        auto& oldest = feed_.back();
        if (s_.runtime) s_.runtime->timers().cancel(oldest.hide);
        if (oldest.entry.group) {
            oldest.entry.group->setVisible(false);
            oldest.entry.group->removeSelf();
        }
        feed_.pop_back();
    }
    FeedLine line{createShooterVictimList(view, ++feedEntries_, shooterId, victimId), 0};
    if (s_.runtime) {
        std::weak_ptr<d::Group> group = line.entry.group;
        line.hide = s_.runtime->timers().after(kFeedHideMs, life_.guard([group] {
            if (auto g = group.lock()) g->setAlpha(0);
        }));
    }
    feed_.insert(feed_.begin(), std::move(line));
}

std::vector<KillFeedEntry> GameEnvironmentUIClass::killFeed() const {
    std::vector<KillFeedEntry> out;
    for (const auto& line : feed_) out.push_back(line.entry);
    return out;
}

void GameEnvironmentUIClass::showRoundTime(double seconds) {
    if (cleared_) return;
    auto timer = timer_.lock();
    if (!timer) return;
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    if (shownRoundSeconds_ == whole) return;
    shownRoundSeconds_ = whole;
    if (auto t = frame::SetGetClass::calulateTime(seconds)) timer->setText(*t);
}

void GameEnvironmentUIClass::showRespawnTime(double countdown) {
    if (cleared_) return;
    auto label = respawnTime_.lock();
    if (!label) return;
    const long long whole =
        std::isfinite(countdown) && countdown > 0 ? static_cast<long long>(std::floor(std::min(countdown, 1e9))) : 0;
    if (shownRespawnSeconds_ == whole) return;
    shownRespawnSeconds_ = whole;
    label->setText("  0" + std::to_string(whole) + "  ");
}

// ---- the full board ---------------------------------------------------------------------

bool GameEnvironmentUIClass::showFullBoard() {
    auto board = board_.lock();
    auto mini = mini_.lock();
    auto button = scoreButton_.lock();
    if (cleared_ || !s_.runtime || !board || !button) return false;
    if (button->y() > scoreButtonHomeY_ + 0.5) return false;
    auto& tr = s_.runtime->transitions();
    for (const auto& o : {std::static_pointer_cast<d::Object>(board), std::static_pointer_cast<d::Object>(button)})
        d::cancelTransitions(tr, *o);
    if (mini) {
        d::cancelTransitions(tr, *mini);
        d::transitionTo(tr, mini, {.alpha = 0}, {.time = kMiniFadeMs, .tag = tag_});
    }
    d::transitionTo(tr, board, {.y = 0}, {.time = kBoardSlideMs, .tag = tag_});
    double below = scoreButtonHomeY_;
    if (auto frame = boardFrame_.lock())
        below = frame->y() + frame->height() / 2 + button->height() / 2 + kScoreButtonGap;
    std::weak_ptr<d::Object> b = button;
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

bool GameEnvironmentUIClass::hideFullBoard() {
    auto board = board_.lock();
    auto mini = mini_.lock();
    auto button = scoreButton_.lock();
    if (cleared_ || !s_.runtime || !board || !button) return false;
    if (board->y() < -0.5) return false;
    auto& tr = s_.runtime->transitions();
    for (const auto& o : {std::static_pointer_cast<d::Object>(board), std::static_pointer_cast<d::Object>(button)})
        d::cancelTransitions(tr, *o);
    std::weak_ptr<d::Group> m = mini;
    d::transitionTo(tr, board, {.y = -kBoardHiddenOffset},
                    {.time = kBoardSlideMs,
                     .onComplete = life_.guard([this, m] {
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

// ---- banners ----------------------------------------------------------------------------

double GameEnvironmentUIClass::frameStep(long long fps) {
    if (fps > 50 && fps <= 65) return 0.016;
    if (fps >= 40 && fps < 50) return 0.026;
    if (fps >= 30 && fps < 40) return 0.036;
    if (fps >= 20 && fps < 30) return 0.032;
    if (fps >= 10 && fps < 20) return 0.046;
    if (fps >= 1 && fps < 10) return 0.056;
    return 0.016;  // exactly 50, above 65, below 1
}

long long GameEnvironmentUIClass::measuredFrameRate(double ms) {
    if (!(ms > 0)) return 0;
    const double rate = std::floor(1000.0 / ms);
    return rate >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<long long>(rate);
}

engine::skeleton::DisplaySkeleton* GameEnvironmentUIClass::currentAnimation() const {
    return hasCurrent_ && !banners_.empty() ? banners_.back().skeleton.get() : nullptr;
}

engine::skeleton::AnimationState* GameEnvironmentUIClass::currentAnimationState() const {
    return hasCurrent_ && !banners_.empty() ? banners_.back().state.get() : nullptr;
}

GameEnvironmentUIClass::Banner* GameEnvironmentUIClass::startBanner(d::Group& view, const char* animation,
                                                                    std::function<void(int)> onEnd) {
    if (cleared_ || !s_.skeletons || !s_.textures) return nullptr;
    auto data = s_.skeletons->readSkeletonData(kAnimationFile, 1);
    if (!data) return nullptr;  // logged by the reader
    auto texture = s_.textures->getTexture(kAnimationAtlas);
    Banner b;
    b.skeleton = s_.skeletons->newSkeleton(data, &view);
    auto* textures = s_.textures;
    b.skeleton->setImageFactory([textures, texture](const engine::skeleton::RegionAttachment& att) {
        return std::static_pointer_cast<d::Object>(textures->newImageRect({.texture = texture, .frame = att.path}));
    });
    b.skeleton->group()->setName(std::string("hud.") + animation);
    b.skeleton->group()->setPosition((left_ + right_) / 2, (top_ + bottom_) / 2);
    b.skeleton->flipX = false;
    b.skeleton->flipY = false;
    b.skeleton->setToSetupPose();
    b.state = s_.skeletons->newAnimationState(*b.skeleton);
    try {
        frame::setAnimationByName(*b.state, 0, animation, false, {.onEnd = std::move(onEnd)});
    } catch (const std::exception& e) {
        // A skeleton file without the banner: no banner, and the match goes on.
        engine::log::error(kLog, std::string(kAnimationFile) + ": " + e.what());
        b.skeleton->group()->removeSelf();
        return nullptr;
    }
    b.skeleton->updateWorldTransform();
    banners_.push_back(std::move(b));
    hasCurrent_ = true;
    return &banners_.back();
}

void GameEnvironmentUIClass::GamestartAnimation(d::Group& view) {
    // The end of "Gamestart" stops the step; a banner started meanwhile keeps it.
    const std::size_t index = banners_.size();
    auto* b = startBanner(view, kGamestart, life_.guard([this, index](int) {
        if (hasCurrent_ && banners_.size() == index + 1) stopFrameStep();
    }));
    if (b) startFrameStep();
}

void GameEnvironmentUIClass::GameEndAnimation(d::Group& view) {
    if (cleared_) return;
    if (s_.audio) s_.audio->playSound(frame::AudioManager::GAME_OVER, frame::AudioOptions{.volume = 0.5});
    if (startBanner(view, kTimeup, nullptr)) startFrameStep();
}

void GameEnvironmentUIClass::startFrameStep() {
    if (frameStep_ || !s_.runtime) return;
    frameStep_ = s_.runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent& ev) { stepBanner(ev); }));
}

void GameEnvironmentUIClass::stopFrameStep() {
    if (frameStep_ && s_.runtime) s_.runtime->frameEvents().remove(frameStep_);
    frameStep_ = 0;
}

void GameEnvironmentUIClass::stepBanner(const engine::FrameEvent& ev) {
    const double step = frameStep(measuredFrameRate(ev.time - shared_->previousStepTime));
    shared_->previousStepTime = ev.time;
    if (!hasCurrent_ || banners_.empty()) return;
    Banner& b = banners_.back();
    b.state->update(step);  // may end "Gamestart", which stops the step after this frame
    b.state->apply(*b.skeleton);
    b.skeleton->updateWorldTransform();
}

// ---- clear ------------------------------------------------------------------------------

void GameEnvironmentUIClass::clear() {
    if (cleared_) return;
    cleared_ = true;
    stopFrameStep();
    if (s_.runtime) {
        for (const auto& line : feed_) s_.runtime->timers().cancel(line.hide);
        s_.runtime->transitions().cancelTag(tag_);
    }
    life_.end();  // whatever still holds a callback of the display finds it gone
    if (s_.textures) s_.textures->destroyTexture(kAtlas);
    Ingame_texture.reset();
    sheet_INGAME.reset();
    font.clear();
    hasCurrent_ = false;
}

}  // namespace match
