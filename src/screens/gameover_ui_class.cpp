/*
 * Lays out the game-over screen from the stage edges measured in the constructor and animates the
 * fighters on the podium. setPlayers has to come before createVictoryStandArea and
 * showShareScreen, which look ids up in players_. createSpinner reads the place that
 * createRestartButton stores, so it must follow it. Once the podium stands, a frame listener steps
 * the figures while a timer has celebrate() pick one now and then, which returns to idle when its
 * animation ends. clear() stops both and releases the atlases, and the destructor calls it too.
 */
#include "screens/gameover_ui_class.h"

#include "engine/core/log.h"

namespace screens {

namespace d = engine::display;

namespace {
constexpr const char* kWhere = "GameoverUIClass";
constexpr const char* kIdle = "Idle1";
constexpr const char* kCelebrations[] = {"Celebration", "Celebration1", "Celebration2"};
// The steps of the stand, from its centre: first in the middle, second on the left, third on the right.
constexpr d::Point kSteps[] = {{35, -195}, {-220, -115}, {280, -70}};
constexpr double kHeadsAt = 0.19, kRowStep = 0.06;
// Columns of the board, from the middle of the screen.
constexpr double kPlaceX = 60, kNameX = 330, kKillsX = 610, kDeathsX = 820;
constexpr double kSpinnerGap = 250;
}  // namespace

// s_ is declared ahead of parts_ and shareParts_, so it is already filled when their initialisers
// read s_.textures. Moving the members in the class would break that.
GameoverUIClass::GameoverUIClass(GameoverUIServices services, ShareServices share)
    : s_(services),
      share_s_(std::move(share)),
      parts_(s_.textures, s_.input, s_.textures ? s_.textures->getTexture(kAtlas) : nullptr, fontOf(s_.textures)),
      shareParts_(s_.textures, s_.input, s_.textures ? s_.textures->getTexture(kShareAtlas) : nullptr,
                  fontOf(s_.textures)) {
    // A missing atlas is logged but does not stop construction; createScoreBoard, for one, then
    // leaves out the highlight.
    if (!parts_.atlas()) engine::log::error(kWhere, "the gameover atlas does not load");
    const ScreenEdges e = edgesOf(s_.stage);
    left_ = e.left;
    top_ = e.top;
    right_ = e.right;
    bottom_ = e.bottom;
    cx_ = e.cx;
    cy_ = e.cy;
}

GameoverUIClass::~GameoverUIClass() { clear(); }

// The pointer leads into players_, so it must not be kept across a call of setPlayers.
const ShownPlayer* GameoverUIClass::player(const std::string& id) const {
    auto it = players_.find(id);
    return it == players_.end() ? nullptr : &it->second;
}

// The index counts the figures that were built, not the ranks: a player skipped by addFigure moves
// the later ones down by one.
engine::skeleton::AnimationState* GameoverUIClass::podiumState(std::size_t i) const {
    return i < figures_.size() ? figures_[i]->state.get() : nullptr;
}

// ---- builders -----------------------------------------------------------------------------

void GameoverUIClass::setBackground(d::Group& group) {
    if (auto bg = d::Image::fromFile(&group, kBackground, right_ - left_, bottom_ - top_)) {
        bg->setName("gameover.background");
        bg->setPosition((left_ + right_) / 2, (top_ + bottom_) / 2);
    }
}

ImagePtr GameoverUIClass::createTitleBar(d::Group& group) {
    const auto [w, h] = parts_.frameSize("gameover");
    (void)w;
    return parts_.image(group, "gameover", cx_, top_ + h / 2 + 20, "gameover.title");
}

// The stand's centre lies at 28% of the screen's width and its lower edge 200 units above the
// bottom. On a 1920 by 1080 area with a stand 300 high, that is x = 537.6 and y = 1080 - 150 - 200
// = 730.
void GameoverUIClass::createVictoryStandArea(d::Group& group, const std::vector<std::string>& ranking) {
    const auto [w, h] = parts_.frameSize("victorystand");
    const double x = left_ + (right_ - left_) * 0.28, y = bottom_ - h / 2 - 200;
    (void)w;
    auto area = d::Group::create(&group);
    area->setName("gameover.podium");
    parts_.image(*area, "victorystand", x, y, "gameover.victorystand");
    const std::size_t n = std::min<std::size_t>(ranking.size(), 3);
    // The step follows the rank, so second place keeps the left step even when the winner has no
    // figure.
    for (std::size_t i = 0; i < n; ++i) addFigure(*area, ranking[i], x + kSteps[i].x, y + kSteps[i].y);
    if (!s_.runtime || figures_.empty()) return;

    podiumLoop_ = s_.runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent&) {
        // A fixed step per frame, whatever the frame's length.
        for (auto& f : figures_) {
            // A group may have been removed from the display while this listener still runs; such
            // a figure is passed over.
            if (f->skeleton->group()->isRemoved()) continue;
            // With a step of 0.02 s, 60 frames a second advance the animations by 1.2 s for each
            // real second.
            f->state->update(kFigureStepSeconds);
            f->state->apply(*f->skeleton);
            f->skeleton->updateWorldTransform();
        }
    }));
    // The tick count drives the celebrations: they come on ticks 150, 300, 450 and so on.
    celebrationTimer_ = s_.runtime->timers().performWithDelay(1, life_.guard([this](const engine::TimerEvent& e) {
        if (e.count % kCelebrationEvery == 0) celebrate();
    }),
                                                              0);
}

// Each early return leaves this player's step empty and lets the others be built. A figure enters
// figures_ at the very end, so the frame listener meets complete ones.
void GameoverUIClass::addFigure(d::Group& stand, const std::string& id, double x, double y) {
    const ShownPlayer* p = player(id);
    if (!s_.skeletons || !s_.textures || !p || !p->skin) {
        engine::log::warn(kWhere, "no figure for player " + id + " on the podium");
        return;
    }
    const frame::SkinInfo& skin = *p->skin;
    auto atlas = s_.textures->getTexture(skin.texture);
    if (!atlas) return;
    // The tint is read when the skeleton is built: the player's light parts take their colour.
    if (p->color) s_.skeletons->setSlotColor(p->color->r, p->color->g, p->color->b, p->color->a);
    auto data = s_.skeletons->readSkeletonData(kCharacterDir + skin.json, kFigureScale);
    if (!data) return;
    auto f = std::make_unique<Figure>();
    f->id = id;
    f->skeleton = s_.skeletons->newSkeleton(data, &stand);
    f->skeleton->group()->setName("gameover.figure." + id);
    auto sheet = atlas->getImageSheet();
    // The factory holds the image sheet by value, because it can be called after the local atlas
    // pointer is gone.
    f->skeleton->setImageFactory([sheet](const engine::skeleton::RegionAttachment& att) -> std::shared_ptr<d::Object> {
        return d::Image::fromSheet(nullptr, sheet, att.path);
    });
    f->skeleton->setSkin(skin.name);
    f->skeleton->setToSetupPose();
    f->skeleton->group()->setPosition(x, y);
    f->state = s_.skeletons->newAnimationState(*f->skeleton);
    playAnimation(*f->state, 0, kIdle, true);
    // Posing the figure once here gives it the idle stance before the frame listener first runs.
    f->state->apply(*f->skeleton);
    f->skeleton->updateWorldTransform();
    figures_.push_back(std::move(f));
}

void GameoverUIClass::celebrate() {
    if (figures_.empty() || !s_.runtime) return;
    auto& random = s_.runtime->random();
    // Both ends of the range can be drawn, hence size - 1: three figures give 0 to 2. The empty
    // check above keeps the upper end from becoming -1.
    Figure& f = *figures_[static_cast<std::size_t>(random.range(0, static_cast<int>(figures_.size()) - 1))];
    const char* name = kCelebrations[random.range(0, 2)];
    f.skeleton->setToSetupPose();
    // The raw pointer stays good as figures_ grows, since each Figure has its own heap allocation.
    // clear() ends life_ before it drops them.
    Figure* fp = &f;
    frame::ListenerTable listeners;
    listeners.onEnd = life_.guard([this, fp](int) {
        // Back to idle from a timer, never from inside the end listener.
        s_.runtime->timers().after(1, life_.guard([this, fp] { idle(*fp); }));
    });
    playAnimation(*f.state, 0, name, false, listeners);
}

// The reset comes first so that parts moved by a celebration, and not driven by the idle
// animation, do not stay out of place.
void GameoverUIClass::idle(Figure& figure) {
    figure.skeleton->setToSetupPose();
    playAnimation(*figure.state, 0, kIdle, true);
}

// Heights are shares of the screen: with top 0 and H 1080 the heads are at 205.2, row 1 at 270,
// and each further row 64.8 lower, down to 853.2 for row 10. Rows start hidden, with empty names
// and zero counts for the caller to fill.
ScoreBoard GameoverUIClass::createScoreBoard(d::Group& group, int rows) {
    ScoreBoard board;
    board.group = d::Group::create(&group);
    board.group->setName("gameover.board");
    const double H = bottom_ - top_;
    const double headsY = top_ + kHeadsAt * H;
    parts_.text(*board.group, "NAME", 40, cx_ + kNameX, headsY, "gameover.head.name");
    parts_.text(*board.group, "KILLS", 40, cx_ + kKillsX, headsY, "gameover.head.kills");
    parts_.text(*board.group, "DEATHS", 40, cx_ + kDeathsX, headsY, "gameover.head.deaths");

    if (s_.textures && parts_.atlas()) {
        // The highlight waits, hidden, at the height of row 1; the caller gets it in the board and
        // can move it.
        board.highlight = s_.textures->newImageRect({parts_.atlas(), "myplayer", kNameBoxWidth + 40, 52, cx_ + kNameX,
                                                     top_ + (kHeadsAt + kRowStep) * H, board.group.get()});
        if (board.highlight) {
            board.highlight->setName("gameover.myplayer");
            board.highlight->setVisible(false);
        }
    }
    // A negative count gives a board of heads alone, and 12 players give 10 rows.
    rows = std::clamp(rows, 0, kMaxRows);
    for (int k = 1; k <= rows; ++k) {
        const double y = top_ + (kHeadsAt + kRowStep * k) * H;
        const std::string row = "gameover.row" + std::to_string(k);
        ScoreRow r;
        r.place = parts_.text(*board.group, std::to_string(k) + ".", 40, cx_ + kPlaceX, y, row + ".place");
        r.name = parts_.text(*board.group, "", 40, cx_ + kNameX, y, row + ".name");
        if (r.name) r.name->setBoxWidth(kNameBoxWidth);
        r.kills = parts_.text(*board.group, "0", 40, cx_ + kKillsX, y, row + ".kills");
        r.deaths = parts_.text(*board.group, "0", 40, cx_ + kDeathsX, y, row + ".deaths");
        for (auto* t : {&r.place, &r.name, &r.kills, &r.deaths})
            if (*t) (*t)->setVisible(false);
        board.rows.push_back(std::move(r));
    }
    return board;
}

ButtonPtr GameoverUIClass::createRestartButton(d::Group& group, engine::widget::ButtonHandler handler) {
    const auto [w, h] = parts_.frameSize("restartgameup");
    // The place is stored even if no button comes back, as the spinner is set beside it. A 300 by
    // 100 frame on a 1920 by 1080 area gives (230, 980).
    restartPlace_ = {left_ + w / 2 + 80, bottom_ - h / 2 - 50};
    auto b = parts_.button(group, "restartgameup", "restartgamedown", restartPlace_.x, restartPlace_.y,
                           "gameover.restart", std::move(handler));
    if (b) b->setVisible(false);
    return b;
}

ButtonPtr GameoverUIClass::createMenuButton(d::Group& group, engine::widget::ButtonHandler handler) {
    const auto [w, h] = parts_.frameSize("returnmenuup");
    menuPlace_ = {right_ - w / 2 - 80, bottom_ - h / 2 - 50};
    auto b = parts_.button(group, "returnmenuup", "returnmenudown", menuPlace_.x, menuPlace_.y, "gameover.menu",
                           std::move(handler));
    if (b) b->setVisible(false);
    return b;
}

ImagePtr GameoverUIClass::createSpinner(d::Group& group) {
    auto spinner = parts_.image(group, "spinner", restartPlace_.x + kSpinnerGap, restartPlace_.y, "gameover.spinner");
    if (spinner) spinner->setVisible(false);
    return spinner;
}

// The order matters: the guard ends first, then the listener and the timer go, and the figures
// they walk over are dropped after that. A second call returns at once.
void GameoverUIClass::clear() {
    if (cleared_) return;
    cleared_ = true;
    life_.end();
    if (s_.runtime) {
        if (podiumLoop_) s_.runtime->frameEvents().remove(podiumLoop_);
        s_.runtime->timers().cancel(celebrationTimer_);
    }
    podiumLoop_ = 0;
    celebrationTimer_ = 0;
    if (s_.textures) {
        s_.textures->destroyTexture(kAtlas);
        s_.textures->destroyTexture(kShareAtlas);
    }
    // Both part builders let go of their atlas as well, since the textures have just been
    // destroyed.
    parts_.dropAtlas();
    shareParts_.dropAtlas();
    figures_.clear();
    share_ = {};
}

}  // namespace screens
