#include "screens/gameover_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "screens/remote_status.h"

namespace screens {

namespace d = engine::display;
using nlohmann::json;

namespace {
constexpr const char* kWhere = "GameoverScene";
constexpr const char* kLastPlayed = "lastPlayed";
}  // namespace

GameoverScene::GameoverScene(GameoverSceneServices services) : s_(std::move(services)) {}

GameoverScene::~GameoverScene() {
    // Ended first, so that guarded callbacks are turned away before the members they use are
    // destroyed.
    life_.end();
    stopTimers();
}

bool GameoverScene::polling() const { return s_.ui.runtime && s_.ui.runtime->timers().isPending(pollTimer_); }
bool GameoverScene::revealing() const { return s_.ui.runtime && s_.ui.runtime->timers().isPending(revealTimer_); }

// ---- create -------------------------------------------------------------------------------

void GameoverScene::readMatch() {
    if (!s_.store) return;
    frame::SetGetClass sg(*s_.store);
    // Room requests sent before the main menu clears this mark say that a match was just played.
    sg.setGamesPlayed(1);
    // A missing total counts as 0, so the first match stores 1. Each run adds one, so readMatch
    // must run once per match.
    sg.setTotalGamesPlayed(sg.getTotalGamesPlayed().value_or(0) + 1);

    ranking_ = frame::SetGetClass::getSortedScore(sg.getPlayerInfoTable());
    // The stored player count wins over the ranking's length, so there may be more or fewer rows
    // than ranked players. Code that pairs the two has to check an index against both.
    rows_ = std::clamp(sg.getPlayerCount().value_or(static_cast<int>(ranking_.size())), 0, GameoverUIClass::kMaxRows);
    localId_ = sg.getLocalID();
    previousExp_ = sg.getPreviousExp();

    // The fighter comes from this match if known, and is then saved for later. Otherwise the saved
    // one is used, provided it still names a known character, so a stale preference cannot reach
    // the lobby; the default comes last.
    if (auto played = sg.getPlayerShort()) {
        fighter_ = *played;
        if (s_.preferences) s_.preferences->save({{kLastPlayed, fighter_}});
    } else if (auto last = s_.preferences ? s_.preferences->getValue(kLastPlayed) : std::nullopt;
               last && last->is_string() && frame::SetGetClass::findCharacter(last->get<std::string>())) {
        fighter_ = last->get<std::string>();
    } else {
        fighter_ = kDefaultFighter;
    }

    std::map<std::string, ShownPlayer> players;
    for (const auto& entry : ranking_) {
        ShownPlayer p;
        p.name = sg.getPlayerNames(entry.id);
        if (const frame::SkinInfo* skin = sg.getPlayerSkin(entry.id)) p.skin = *skin;
        p.color = sg.getPlayerColor(entry.id);
        players[entry.id] = std::move(p);
    }
    if (ui_) ui_->setPlayers(std::move(players));
}

void GameoverScene::create(const engine::scene::Params&) {
    if (!s_.ui.runtime || !view()) return;
    ui_ = std::make_unique<GameoverUIClass>(s_.ui, s_.share);
    // Must run after ui_ is made, because it hands over the players, and before the drawing below,
    // which uses ranking_ and rows_.
    readMatch();

    auto& group = *view();
    ui_->setBackground(group);
    ui_->createTitleBar(group);
    std::vector<std::string> ids;
    for (const auto& e : ranking_) ids.push_back(e.id);
    ui_->createVictoryStandArea(group, ids);
    board_ = ui_->createScoreBoard(group, rows_);
    restart_ =
        ui_->createRestartButton(group, life_.guard([this](const engine::widget::ButtonEvent& e) { onRestart(e); }));
    menu_ = ui_->createMenuButton(group, life_.guard([this](const engine::widget::ButtonEvent& e) { onMenu(e); }));
    spinner_ = ui_->createSpinner(group);

    auto& timers = s_.ui.runtime->timers();
    pollTimer_ =
        timers.performWithDelay(kPollMs, life_.guard([this](const engine::TimerEvent& e) { pollTick(e); }), kPollTicks);
    // Without rows there is no reveal tick, and so showScoreList does not run either.
    if (rows_ > 0)
        revealTimer_ = timers.performWithDelay(
            kRevealMs, life_.guard([this](const engine::TimerEvent& e) { revealTick(e.count); }), rows_);
}

void GameoverScene::pollTick(const engine::TimerEvent& e) {
    // A missing store counts as no result yet, which leaves the buttons to the last tick.
    const bool result = s_.store && frame::SetGetClass(*s_.store).getGameOverDataFlag().value_or(false);
    // Without a result the buttons still come at the last tick (15 s).
    if (result || e.count >= kPollTicks) showButtons();
}

void GameoverScene::showButtons() {
    // Polling ends with the first showing, since later ticks would only show the same buttons
    // again.
    if (s_.ui.runtime) s_.ui.runtime->timers().cancel(pollTimer_);
    pollTimer_ = 0;
    if (restart_) restart_->setVisible(true);
    if (menu_) menu_->setVisible(true);
}

void GameoverScene::revealTick(int k) {
    // Ticks count from 1. The first fills the texts of all the rows, and each tick then shows its
    // own row: tick 3 shows index 2.
    if (k == 1) showScoreList();
    const std::size_t i = static_cast<std::size_t>(k - 1);
    if (i >= board_.rows.size()) return;
    const ScoreRow& row = board_.rows[i];
    // The local player is found by id: two players may share a name.
    if (i < ranking_.size() && localId_ && ranking_[i].id == *localId_ && board_.highlight && row.name) {
        // The highlight is a single object, moved to the height of the local player's row when
        // that row appears.
        board_.highlight->setY(row.name->y());
        board_.highlight->setVisible(true);
    }
    for (const auto& t : {row.place, row.name, row.kills, row.deaths})
        if (t) t->setVisible(true);
}

void GameoverScene::showScoreList() {
    if (!ui_ || !view()) return;
    for (std::size_t i = 0; i < ranking_.size(); ++i) {
        const frame::ScoreEntry& entry = ranking_[i];
        const int place = static_cast<int>(i) + 1;
        if (place <= 3 && localId_ && entry.id == *localId_)
            ui_->showShareScreen(*view(), entry.id, place, entry.kill, entry.death);
        if (i >= board_.rows.size()) continue;
        const ScoreRow& row = board_.rows[i];
        const ShownPlayer* p = ui_->player(entry.id);
        const frame::Color c = p && p->color ? *p->color : frame::Color{1, 1, 1, 1};
        const d::Color colour{float(c.r), float(c.g), float(c.b), float(c.a)};
        auto fill = [&](const TextPtr& t, const std::string& text) {
            if (!t) return;
            t->setText(text);
            t->setFill(colour);
        };
        fill(row.place, std::to_string(place) + ".");
        fill(row.name, p && p->name ? *p->name : std::string());
        fill(row.kills, engine::numberText(std::trunc(entry.kill)));
        fill(row.deaths, engine::numberText(std::trunc(entry.death)));
    }
}

// ---- buttons ------------------------------------------------------------------------------

void GameoverScene::showSpinnerBeside(const d::Point& button, double side) {
    // The spinner is made only after create has checked the runtime, so the runtime is used below
    // without another check.
    if (!spinner_) return;
    // side is a direction: the menu button passes -1 for a spinner on its left, the restart button
    // 1 for its right.
    spinner_->setPosition(button.x + side * kSpinnerGap, button.y);
    spinner_->toFront();
    spinner_->setVisible(true);
    startSpin(s_.ui.runtime->transitions(), spinner_);
}

void GameoverScene::hideSpinner() {
    if (!spinner_) return;
    stopMoving(s_.ui.runtime->transitions(), spinner_);
    spinner_->setVisible(false);
}

// True only for a touch that ended inside the button while nothing else is under way. The spinner
// shown when the touch began then keeps turning, and the caller must set busy_ itself.
bool GameoverScene::released(const engine::widget::ButtonEvent& e, const d::Point& button, double side) {
    if (busy_) return false;
    switch (e.phase) {
        case d::TouchPhase::Began:
            if (s_.playSound) s_.playSound(frame::AudioManager::SECONDARY_CLICK, {.volume = kClickVolume, .loops = 0});
            showSpinnerBeside(button, side);
            return false;
        case d::TouchPhase::Moved: return false;
        default:
            // A cancelled touch, or one that slid off the button before it ended, does nothing.
            if (endedInside(e)) return true;
            hideSpinner();
            return false;
    }
}

void GameoverScene::onMenu(const engine::widget::ButtonEvent& e) {
    if (!ui_ || !released(e, ui_->menuPlace(), -1)) return;
    // The store can be reset here because readMatch has already copied previousExp_ and fighter_
    // into members.
    if (s_.store) frame::SetGetClass(*s_.store).reset();
    busy_ = true;
    // A missing connection check counts as being offline.
    if (!s_.network.isConnected || !s_.network.isConnected()) {
        clearView();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    // Nothing more of this match shows while the screen fades out.
    stopTimers();
    // previousXP is 0 when the store held no earlier value.
    json params = {{"gameOver", true}, {"previousXP", previousExp_.value_or(0)}};
    if (manager()) manager()->gotoScene(frame::keys::MAINMENU_SCENE, "fade", kFadeMs, std::move(params));
}

void GameoverScene::onRestart(const engine::widget::ButtonEvent& e) {
    if (!ui_ || !released(e, ui_->restartPlace(), 1)) return;
    if (s_.store) frame::SetGetClass(*s_.store).reset();
    busy_ = true;
    if (!s_.fetchFile) {
        // Without a fetcher a response marked as failed is passed on, so both cases take the same
        // path through restartWith.
        engine::net::HttpResponse none;
        none.isError = true;
        restartWith(none);
        return;
    }
    const bool ios = s_.isIOS && s_.isIOS();
    s_.fetchFile(statusFilePath(ios),
                 life_.guard([this](const engine::net::HttpResponse& response) { restartWith(response); }));
}

void GameoverScene::restartWith(const engine::net::HttpResponse& response) {
    const RemoteStatus status = readRemoteStatus(response);
    // The flag counts only when the status could be read.
    if (status.available && status.test) {
        if (s_.network.showMaintenance) s_.network.showMaintenance();
        return;
    }
    // An unreadable status file does not stop a match: only a maintenance flag does.
    if (s_.network.setRID) s_.network.setRID(std::nullopt);
    if (!s_.startLobby) {
        engine::log::error(kWhere, "no lobby to start a match with");
        // A missing lobby ends like a lost connection: the view is cleared before the notice is
        // shown.
        onLobbyDisconnect();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    // The two callbacks differ in what stays: onLeave keeps this screen and makes its buttons
    // usable again, while onLobbyDisconnect clears it.
    s_.startLobby(view(), fighter_, life_.guard([this] { onLeave(); }), life_.guard([this] { onLobbyDisconnect(); }),
                  false);
}

void GameoverScene::onLeave() {
    // Until this is reset, released refuses every touch on both buttons.
    busy_ = false;
    hideSpinner();
}

void GameoverScene::onLobbyDisconnect() { clearView(); }

// ---- hide, destroy ------------------------------------------------------------------------

void GameoverScene::stopTimers() {
    if (!s_.ui.runtime) return;
    s_.ui.runtime->timers().cancel(pollTimer_);
    s_.ui.runtime->timers().cancel(revealTimer_);
    // The ids go back to 0 because this can run several times for one scene, from onMenu,
    // clearView and the destructor.
    pollTimer_ = revealTimer_ = 0;
}

void GameoverScene::clearView() {
    // Timers and the spinner's movement stop before the widgets are cleared, because both act on
    // those widgets. hide and destroy can both come through here, so the widgets are cleared only
    // if that has not been done.
    stopTimers();
    if (spinner_ && s_.ui.runtime) stopMoving(s_.ui.runtime->transitions(), spinner_);
    if (ui_ && !ui_->isCleared()) ui_->clear();
}

void GameoverScene::hide(engine::scene::ScenePhase phase) {
    // Other phases are ignored, so the view stays whole until the scene has been hidden.
    if (phase != engine::scene::ScenePhase::Did) return;
    clearView();
    if (manager()) manager()->removeScene(sceneName());
}

void GameoverScene::destroy() {
    clearView();
    // From here on a late answer, such as a status fetch still under way, no longer reaches the
    // scene.
    life_.end();
}

}  // namespace screens
