#include "match/game_scene.h"

#include <cmath>
#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/display/image.h"
#include "engine/display/transition.h"
#include "frame/module_keys.h"

namespace match {

namespace d = engine::display;

namespace {

constexpr const char* kWhere = "GameScene";

// The arenas by the start data's map id.
const std::map<std::string, std::string>& maps() {
    static const std::map<std::string, std::string> table = {
        {"M1", "Vexillvl1_v1"}, {"M2", "Vexillvl1_v2"}, {"M3", "Vexillvl1_v3"},
        {"M4", "Vexillvl2_v1"}, {"M5", "Vexillvl2_v2"}, {"M6", "Vexillvl2_v3"},
    };
    return table;
}

// A countdown in whole half-seconds (1.5 s is 3), so that a test of the countdown does not rest on
// the float equality of a value counted down in steps of 0.5.
long long halfSeconds(double seconds) { return std::llround(seconds * 2); }

std::string wholeSeconds(double seconds) { return engine::numberText(std::round(seconds)); }

// Takes null for a part that was not built, so callers can switch whole sets of parts without
// testing each.
void setVisible(const std::shared_ptr<d::Object>& o, bool visible) {
    if (o) o->setVisible(visible);
}

}  // namespace

// An id outside the table gives nothing, which buildMap turns into a failed build. "M4" gives
// "data/map/Vexillvl2_v1.json".
std::optional<std::string> GameScene::mapFile(const std::string& mapId) {
    auto it = maps().find(mapId);
    if (it == maps().end()) return std::nullopt;
    return "data/map/" + it->second + ".json";
}

// The store is dereferenced here, so the services must carry one; the other services that are
// pointers are tested where they are used.
GameScene::GameScene(GameSceneServices services) : s_(std::move(services)), store_(*s_.store) {}

GameScene::~GameScene() {
    // A scene dropped without its destroy (the manager always calls it) still leaves nothing running.
    if (loop_ && s_.runtime) s_.runtime->frameEvents().remove(loop_);
    loop_ = 0;
}

// ---- create ----------------------------------------------------------------------------------------

void GameScene::create(const engine::scene::Params& params) {
    // After a failed build there is no frame step and no touch listener, and show does nothing.
    // hide and destroy must still cope with a half-built scene, which is why the teardown steps
    // test their objects.
    built_ = build(params);
    if (!built_) return;
    // The scene loop; the fighter loop, added by startRuntime, runs before it in each frame.
    if (s_.runtime) {
        loop_ = s_.runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent& ev) { frame(ev); }));
    }
    attachTouches();
}

bool GameScene::build(const engine::scene::Params& params) {
    // 1. Several fingers at once; nearest-neighbour texture filtering.
    if (s_.input) {
        // The former setting is kept because destroy puts it back for the scenes that follow.
        multitouchWas_ = s_.input->multitouch();
        s_.input->setMultitouch(true);
    }
    d::setDefaultFilter(d::Filter::Nearest);

    // 2. Empty profile and boost records: the match result fills them.
    store_.setProfileData(frame::ProfileRecord{});
    store_.setBoostData(frame::BoostRecord{});

    // 3. The local player, the fighter class, the unattached collision rules, the receiver.
    localId_ = store_.getLocalID();
    if (s_.players) playerObj_ = s_.players();
    if (playerObj_) playerObj_ = playerObj_->new_();
    collisions_ = std::make_unique<CollisionHandlerClass>();
    if (s_.receiver) receiver_ = s_.receiver();
    if (receiver_) {
        receiver_ = receiver_->new_();
        receiver_->setCallback();
    }

    // 4. The heads-up display, the connection manager in the store, the rejoin flag.
    gameEnvironmentUIObj_ = std::make_unique<GameEnvironmentUIClass>(s_.hud);
    store_.setPomeloClient(s_.connection);
    if (params.is_object()) {
        // Only a boolean true counts as a rejoin; a missing key or a value of another type leaves
        // the flag false.
        auto it = params.find("reconnect");
        reconnect_ = it != params.end() && it->is_boolean() && it->get<bool>();
    }
    engine::log::info(kWhere, std::string("a match begins") + (reconnect_ ? " (rejoined)" : ""));

    // Checked before the arena is built, because buildMap and the steps after it use playerObj_
    // without testing it.
    if (!playerObj_) {
        fail("the fighter class is not loaded");
        return false;
    }
    // 5. The arena.
    if (!buildMap()) return false;
    // 6. The dimming overlay, above the map and below the heads-up display.
    if (s_.stage) {
        // The overlay must exist before buildHud, which hands it to the fighters among the
        // reconnect elements. Later it also takes the touches that close the full board.
        overlay_ = d::Rect::create(view().get(), s_.stage->contentCenterX(), s_.stage->contentCenterY(),
                                   s_.stage->viewableWidth(), s_.stage->viewableHeight());
        overlay_->setName("game.overlay");
        overlay_->setFill({0, 0, 0, 1});
        overlay_->setAlpha(kPlayAlpha);
    }
    // 7, 8. The heads-up display and what the fighters borrow of it; the fighter loop.
    buildHud();
    if (localId_) playerObj_->startRuntime(*localId_);
    // 9. The fighters.
    placeFighters();
    return true;
}

bool GameScene::buildMap() {
    const auto& mapId = store_.getMapId();
    const auto file = mapId ? mapFile(*mapId) : std::nullopt;
    // A missing map id and an unknown one end here alike; the message shows an empty id for the
    // missing one.
    if (!file) {
        fail("the start data names no arena the game has (map id \"" + mapId.value_or("") + "\")");
        return false;
    }
    engine::tilemap::LoadOptions o;
    // The arena is loaded with the fighters' own physics world, so both are in the same
    // simulation.
    o.world = playerObj_->world();
    o.requiredLayers = {kPlayerLayer};
    if (s_.stage) {
        o.viewWidth = s_.stage->viewableWidth();
        o.viewHeight = s_.stage->viewableHeight();
        o.viewCentreX = s_.stage->contentCenterX();
        o.viewCentreY = s_.stage->contentCenterY();
    }
    if (s_.loadMap) map_ = s_.loadMap(*file, o);
    if (!map_) {
        fail("the arena " + *file + " cannot be built");
        return false;
    }
    // The scale must be set before setCameraBounds, which divides the view's size by it.
    map_->setScale(kMapScale, kMapScale);
    view()->insert(map_->group());
    setCameraBounds();
    return true;
}

void GameScene::setCameraBounds() {
    // The camera's point is in the map's own units, so the view's half-size is taken there too: a
    // view of W content units shows W / scale units of the map. On a map narrower (or lower) than
    // the view the camera stays at the map's centre.
    const double viewW = s_.stage ? s_.stage->viewableWidth() : 1920;
    const double viewH = s_.stage ? s_.stage->viewableHeight() : 1080;
    // At a scale of 2, a view 1920 wide shows 960 map units, so halfW is 480. On a map 3000 wide
    // the camera's x then runs from 480 to 2520. The absolute value keeps the half-size positive
    // for a mirrored map.
    const double halfW = viewW / 2 / std::abs(map_->xScale()), halfH = viewH / 2 / std::abs(map_->yScale());
    const double w = map_->pixelWidth(), h = map_->pixelHeight();
    auto range = [](double size, double half) {
        // A map 800 wide under a half-view of 480 is smaller than the 960 shown, so both bounds
        // become 400 and the camera cannot move on that axis.
        return size >= 2 * half ? std::pair{half, size - half} : std::pair{size / 2, size / 2};
    };
    const auto [x1, x2] = range(w, halfW);
    const auto [y1, y2] = range(h, halfH);
    map_->camera().setBounds(x1, x2, y1, y2);
}

void GameScene::buildHud() {
    auto& v = *view();
    auto& hud = *gameEnvironmentUIObj_;
    board_ = hud.createScoreBoard(v);
    title_ = hud.createTitleArea(v);
    MatchControlsServices c;
    c.runtime = s_.runtime;
    c.input = s_.input;
    c.store = s_.store;
    // The callback reads started_ when it is called, so the controls see play begin although they
    // are built long before.
    c.started = [this] { return started_; };
    // Goes through the scene's hideBoard, so the refusal for a dead player holds for the controls
    // as well.
    c.hideFullBoard = [this] { hideBoard(); };
    // Built before the controls' elements, because createControls needs the jump handler that this
    // object supplies. The touches are attached later, once those elements exist.
    matchControls_ = std::make_unique<MatchControls>(std::move(c), *playerObj_);
    controls_ = hud.createControls(v, matchControls_->jumpHandler());
    reconnectionArea_ = hud.createReconnectionArea(v);
    // Kept because waitingLook moves this text to the plate's centre and playingLook has to bring
    // it back.
    if (reconnectionArea_.text) reconnectTextX_ = reconnectionArea_.text->x();
    bottomArea_ = hud.createBottomArea(v);

    // The fighters share these parts with the scene, so both write to the same plate, overlay and
    // controls. reconnectShowing is how the scene knows to leave the dimming alone.
    ReconnectElements e;
    e.frame = reconnectionArea_.frame;
    e.spinner = reconnectionArea_.spinner;
    e.text = reconnectionArea_.text;
    e.group = reconnectionArea_.group;
    e.overlay = overlay_;
    e.controls = controls_.group;
    e.shootButton = controls_.shootbtn;
    e.disconnection = life_.guard([this] { disconnection_InGame(); });
    playerObj_->setReconnectElements(std::move(e));
}

void GameScene::placeFighters() {
    // A copy of the list: building a fighter must not invalidate what is walked.
    const auto skins = store_.getSkinList();
    for (const auto& [id, skin] : skins) {
        auto f = playerObj_->createPlayer(*map_, skin, id);
        // A fighter that cannot be built is left out and the others are still placed. If it is the
        // local one, the camera gets no focus.
        if (!f) continue;
        playerObj_->setUpFighter(f, id, skin.x.value_or(0), skin.y.value_or(0), store_.getPlayerNames(id).value_or(""));
        if (localId_ && id == *localId_) {
            map_->camera().setFocus(f->proxy);
            map_->camera().setTrackingLevel(kCameraTracking);
        }
    }
}

void GameScene::attachTouches() {
    MatchControlsParts p;
    p.moveArea = controls_.moveArea;
    p.shootbtn = controls_.shootbtn;
    p.pressed = controls_.pressed;
    p.controls = controls_.group;
    p.dpadBase = controls_.dpadBase;
    p.dpad = controls_.dpad;
    matchControls_->attach(std::move(p));
    if (title_.showFullScoreBtn) {
        // Acts on the began phase only, so one press asks for one movement however many touch
        // events follow it.
        scoreTouch_ = title_.showFullScoreBtn->addTouchListener(life_.guard([this](const d::TouchEvent& ev) {
            if (ev.phase == d::TouchPhase::Began) showBoard();
            return true;
        }));
    }
    if (overlay_) {
        overlayTouch_ = overlay_->addTouchListener(life_.guard([this](const d::TouchEvent& ev) {
            if (ev.phase == d::TouchPhase::Began) hideBoard();
            return true;
        }));
    }
}

// Reports the failure and opens the disconnection notice if there is one. It tears nothing down;
// that is left to hide and destroy.
void GameScene::fail(const std::string& why) {
    engine::log::error(kWhere, why + ": the match cannot be shown");
    if (s_.showDisconnection) s_.showDisconnection();
}

// ---- the scene loop -------------------------------------------------------------------------------

Fighter* GameScene::localFighter() {
    // Looked up afresh on each call, since the table's content can change during the match. Gives
    // null without a local id, without an entry, or when the entry is not a Fighter.
    if (!localId_) return nullptr;
    auto& table = store_.getPlayerTable();
    auto it = table.find(*localId_);
    return it == table.end() ? nullptr : dynamic_cast<Fighter*>(it->second.get());
}

bool GameScene::reconnectShowing() const { return store_.getIsReconnectPopVisible().value_or(false); }

void GameScene::frame(const engine::FrameEvent&) {
    if (map_) map_->updateView();
    store_.setMsgStore(true);
    Fighter* local = localFighter();
    // Without a local fighter the whole clock step is skipped too, so the timer, ranking, kill
    // feed and banners stand still until one is in the table.
    if (!local || !gameEnvironmentUIObj_) return;
    localLife(*local, local->alive);
    clockStep();
}

// Sets the look for one of three states: alive, dead with canHide set (the respawn bar shows), and
// dead before that (the full board comes in). The two armed flags hand over to each other, so a
// death asks for the board once and its removal re-arms the next showing.
void GameScene::localLife(Fighter& local, bool alive) {
    if (alive) {
        local.canHide = false;
        // An in-match reconnect keeps the arena dimmed while its pop-up shows.
        if (overlay_ && !timeUpBegun_ && !reconnectShowing()) overlay_->setAlpha(kPlayAlpha);
        setVisible(bottomArea_.group, false);
        setVisible(controls_.group, true);
        setVisible(controls_.shootbtn, true);
    } else if (local.canHide) {
        const double left = store_.getRespawnTime().value_or(0);
        if (overlay_) overlay_->setAlpha(kDimmedAlpha);
        gameEnvironmentUIObj_->showRespawnTime(left);
        setVisible(bottomArea_.group, true);
        // True around 1.5 seconds left: 1.5 doubles to 3. Several frames can meet this, and the
        // armed flag lets only the first of them ask for the board to go.
        if (halfSeconds(left) == 3 && boardHideArmed_) {
            boardHideArmed_ = false;
            boardShowArmed_ = true;
            hideBoard();
        }
        setVisible(controls_.dpadBase, false);
        setVisible(controls_.dpad, false);
    } else if (boardShowArmed_) {
        boardShowArmed_ = false;
        boardHideArmed_ = true;
        showBoard();
    }
}

void GameScene::clockStep() {
    auto& hud = *gameEnvironmentUIObj_;
    // A copy, so setting the store's countdown to 0 below does not change what the rest of this
    // step sees.
    const auto countdown = store_.getCountdownTime();
    const double round = store_.getRoundTime();

    // A rejoin into a running round: no countdown comes any more.
    if (!countdown && round > 0) started_ = true;
    if (countdown && *countdown >= 0) {
        if (*countdown > 0 && !reconnectShowing()) {
            if (round > 0) store_.setCountdownTime(0);  // the round already runs: play starts next frame
            else waitingLook(*countdown);
        }
        // The countdown can stand at 5 for many frames; the pending flag lets only the first of
        // them start the banner.
        if (*countdown == 5 && startAnimationPending_) {
            startAnimationPending_ = false;
            hud.GamestartAnimation(*view());
        }
        if (*countdown == 0 && !started_) startPlay();
    }

    // The sound loops without end once started, and its handle is kept because the stop at round
    // time 0 needs it. Both flags are one-way, so the sound starts and stops at most once in a
    // match.
    if (round > 0 && round <= kRoundEndFrom && !roundEndStarted_) {
        roundEndStarted_ = true;
        if (s_.audio)
            roundEndSound_ = s_.audio->playSound(frame::AudioManager::ROUND_TIMER_END,
                                                 frame::AudioOptions{.volume = kRoundEndVolume, .loops = -1});
    }
    if (round == 0 && roundEndSound_ && !roundEndStopped_) {
        roundEndStopped_ = true;
        if (s_.audio) s_.audio->stopLoopingSounds(frame::AudioManager::ROUND_TIMER_END, roundEndSound_);
    }
    if (round == 3 && endAnimationPending_) beginTimeUp();

    hud.showRoundTime(round);
    showScore();
    hud.updateKillFeed(*view());
}

// Runs on each waiting frame, not just once: localLife has shown the controls and lightened the
// overlay for a living fighter earlier in the same frame, and this puts the waiting look back.
void GameScene::waitingLook(double countdown) {
    setVisible(title_.showFullScoreBtn, false);
    setVisible(title_.group, false);
    setVisible(controls_.group, false);
    setVisible(controls_.shootbtn, false);
    if (overlay_) overlay_->setAlpha(kDimmedAlpha);
    setVisible(reconnectionArea_.spinner, false);
    if (auto& t = reconnectionArea_.text) {
        // With the spinner hidden the text is centred on the plate; its former x is in
        // reconnectTextX_.
        if (reconnectionArea_.frame) t->setX(reconnectionArea_.frame->x());
        t->setText("  Game Starts in : " + wholeSeconds(countdown) + "  ");
    }
    if (reconnectionArea_.group) reconnectionArea_.group->setY(PlayerClass::kShownY);
    waitingShown_ = true;
}

// Undoes waitingLook part by part, so a change to one needs its counterpart in the other. The
// plate gets its reconnect wording, position and spinner back because an in-match reconnect uses
// the same parts.
void GameScene::playingLook() {
    if (overlay_) overlay_->setAlpha(kPlayAlpha);
    if (reconnectionArea_.group) reconnectionArea_.group->setY(GameEnvironmentUIClass::kReconnectHiddenOffset);
    if (auto& t = reconnectionArea_.text) {
        t->setX(reconnectTextX_);
        t->setText(kReconnecting);
    }
    setVisible(reconnectionArea_.spinner, true);
    setVisible(controls_.group, true);
    setVisible(controls_.shootbtn, true);
    setVisible(title_.group, true);
    setVisible(title_.showFullScoreBtn, true);
    waitingShown_ = false;
}

void GameScene::startPlay() {
    started_ = true;
    playingLook();
    // The ids are copied so that the walk over the skin list has ended before blink runs.
    std::vector<std::string> ids;
    for (const auto& [id, skin] : store_.getSkinList()) ids.push_back(id);
    for (const auto& id : ids) playerObj_->blink(id, kStartBlinks);
}

void GameScene::beginTimeUp() {
    endAnimationPending_ = false;
    // Must be set for the fade to last: from here on localLife no longer resets the overlay's
    // alpha for a living fighter, which would undo the transition in each frame.
    timeUpBegun_ = true;
    gameEnvironmentUIObj_->GameEndAnimation(*view());
    if (overlay_ && s_.runtime) {
        overlay_->setAlpha(kPlayAlpha);
        d::transitionTo(s_.runtime->transitions(), overlay_, {.alpha = kTimeUpAlpha},
                        {.time = kTimeUpFadeMs, .tag = kTransitionTag});
    }
}

void GameScene::showScore() {
    if (gameEnvironmentUIObj_) gameEnvironmentUIObj_->showScore();
}

// ---- the full board -------------------------------------------------------------------------------

bool GameScene::showBoard() { return gameEnvironmentUIObj_ && gameEnvironmentUIObj_->showFullBoard(); }

bool GameScene::hideBoard() {
    if (!gameEnvironmentUIObj_) return false;
    // While the local player is dead, the board stays until the respawn time is down to the limit;
    // a time equal to the limit passes. An unknown life state counts as alive, and an unknown
    // respawn time as 0.
    if (localId_ && !store_.getAlive(*localId_).value_or(true) &&
        store_.getRespawnTime().value_or(0) > kBoardHideRefusedAbove)
        return false;
    return gameEnvironmentUIObj_->hideFullBoard();
}

// ---- show, hide, destroy --------------------------------------------------------------------------

void GameScene::show(engine::scene::ScenePhase phase, const engine::scene::Params&) {
    // Only the second phase of a built scene starts the music and saves the fighter, so a failed
    // build leaves the saved choice as it was.
    if (phase != engine::scene::ScenePhase::Did || !built_) return;
    if (s_.audio && s_.runtime) {
        const bool second = s_.runtime->random().range(0, 1) == 1;
        s_.audio->playMusicWithFadeIn(
            second ? frame::AudioManager::IN_GAME_2 : frame::AudioManager::IN_GAME,
            frame::AudioOptions{.volume = kMusicVolume, .loops = -1, .fadein = kMusicFadeInMs});
    }
    const auto fighter = store_.getPlayerShort();
    if (!fighter) {
        engine::log::warn(kWhere, "the local player has no fighter in the skin list: \"lastPlayed\" stays as it was");
        return;
    }
    if (s_.preferences) s_.preferences->save({{kLastPlayed, *fighter}});
}

// The first phase stops movement, sound and the receiver while the objects still exist; the second
// takes them down and then removes the scene from its manager.
void GameScene::hide(engine::scene::ScenePhase phase) {
    if (phase == engine::scene::ScenePhase::Will) {
        cancelOwnTransitions();
        stopSounds();
        if (matchControls_) matchControls_->cancelAutoFire();
        if (receiver_) receiver_->clear();
        return;
    }
    // Bullets go first, because resetAll destroys the map and may empty the store that lists them.
    // clearPlayers comes after resetAll, which still looks up the local fighter to remove its
    // listener.
    cleanBullets();
    clearHud();
    resetAll();
    clearPlayers();
    if (manager()) manager()->removeScene(sceneName());
}

void GameScene::destroy() {
    if (s_.input) s_.input->setMultitouch(multitouchWas_);
    if (scoreTouch_ && title_.showFullScoreBtn) title_.showFullScoreBtn->removeTouchListener(scoreTouch_);
    if (overlayTouch_ && overlay_) overlay_->removeTouchListener(overlayTouch_);
    scoreTouch_ = overlayTouch_ = 0;
    // clearHud nulls this pointer, so after hide or a lost connection the block is skipped.
    // Transitions are cancelled before clearHud because the display's tag is read from the object.
    if (gameEnvironmentUIObj_) {
        // Destroyed without having been hidden.
        cancelOwnTransitions();
        clearHud();
        stopSounds();
        cleanBullets();
        resetAll();
        clearPlayers();
    }
    // Released after the block above, since cleanBullets still uses it to stop the automatic fire.
    matchControls_.reset();
}

// Reached through the callback given to the fighters with the reconnect elements. It takes the
// match down but leaves the scene with its manager, so hide and destroy can still follow and find
// the steps done.
void GameScene::disconnection_InGame() {
    cancelOwnTransitions();
    stopSounds();
    if (matchControls_) matchControls_->cancelAutoFire();
    clearHud();
    resetAll();
    clearPlayers();
}

// ---- teardown: every step may run again and then does nothing ---------------------------------------

void GameScene::cancelOwnTransitions() {
    if (!s_.runtime) return;
    auto& tr = s_.runtime->transitions();
    tr.cancelTag(kTransitionTag);
    tr.cancelTag(PlayerClass::kTransitionTag);
    if (gameEnvironmentUIObj_) tr.cancelTag(gameEnvironmentUIObj_->transitionTag());
    // Whatever else moves an object of this match lives under the scene's view.
    if (view()) {
        // Walks the view's tree with its own stack: each object's transitions are cancelled and a
        // group's children are queued. This catches movements started without one of the three
        // tags.
        std::vector<d::Object*> todo{view().get()};
        while (!todo.empty()) {
            d::Object* o = todo.back();
            todo.pop_back();
            d::cancelTransitions(tr, *o);
            if (auto* g = dynamic_cast<d::Group*>(o))
                for (const auto& child : g->children()) todo.push_back(child.get());
        }
    }
}

void GameScene::stopSounds() {
    if (!s_.audio) return;
    s_.audio->stopAllLoopingSounds();
    s_.audio->stopMusic();
}

void GameScene::cleanBullets() {
    if (matchControls_) matchControls_->cancelAutoFire();
    auto* world = playerObj_ ? playerObj_->world() : nullptr;
    // The copy keeps each bullet alive and the walk intact even if removing one changes the
    // store's table.
    std::vector<std::shared_ptr<frame::BulletBase>> bullets;
    for (const auto& [id, b] : store_.getBulletTable()) bullets.push_back(b);
    for (const auto& base : bullets) {
        auto* b = dynamic_cast<Bullet*>(base.get());
        if (!b) continue;
        b->tPos.reset();
        // The flight is cancelled before the bullet is removed, so that no transition goes on
        // moving it. Zeroing the handle makes a second run skip the cancel.
        if (b->flight && s_.runtime) s_.runtime->transitions().cancel(b->flight);
        b->flight = 0;
        b->remove(world);
    }
}

void GameScene::clearHud() {
    if (!gameEnvironmentUIObj_) return;
    // clear stops the display's timers, movements and banner step before the object goes. The null
    // pointer left behind also makes frame, showBoard and hideBoard do nothing.
    gameEnvironmentUIObj_->clear();
    gameEnvironmentUIObj_.reset();
}

void GameScene::resetAll() {
    // The loops stop first, so that no frame runs against a map that is being destroyed. The feet
    // listener is taken off while the fighter's body is still at hand.
    if (loop_ && s_.runtime) s_.runtime->frameEvents().remove(loop_);
    loop_ = 0;
    if (playerObj_) playerObj_->stopRuntime();
    if (Fighter* local = localFighter(); local && local->body && local->feetListener) {
        local->body->removeCollisionListener(local->feetListener);
        local->feetListener = 0;
    }
    if (map_) map_->destroy();
    // The store is emptied only when the loading scene is already the current one; otherwise its
    // records stay for whichever scene comes next.
    if (manager() && manager()->currentName() == frame::keys::LOADING_SCENE) store_.reset();
}

void GameScene::clearPlayers() {
    if (playerObj_) playerObj_->clear();
}

}  // namespace match
