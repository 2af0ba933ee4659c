#include "screens/lobby.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "frame/set_get_class.h"

namespace screens {

namespace d = engine::display;

namespace {

const char* kAtlas = "lobby";

// The pop-up's texts, together.
const char* kWaiting = "Waiting for more players..";
const char* kWaitingFor = "Waiting for ";
const char* kMorePlayers = " more players..";
const char* kFinding = "  Finding match..";
const char* kReady = "Getting Krandors Ready!";
const char* kLeaving = "Leaving room please wait..";

// The ten-slot layout, relative to the pop-up's centre. The compact layout moves the status line and
// the slots kCompactDown lower and the countdown with the Leave button kCompactUp higher.
constexpr double kStatusY = -200;
constexpr double kRowY[] = {-120, 20};
constexpr double kBottomY = 200;
constexpr double kCompactDown = 90;
constexpr double kCompactUp = 120;
constexpr double kCountdownX = -90;
constexpr double kLeaveX = 120;
constexpr double kSpinnerGap = 12;
// The status text is made at size 140 and scaled by 0.4, so it appears at about 56; setStatus()
// applies the same factor when it measures the text.
constexpr double kStatusSize = 140;
constexpr double kStatusDrawn = 0.4;
constexpr double kCountdownSize = 90;
constexpr int kPerRow = 5;

}  // namespace

bool Lobby::canAdd(const std::vector<Player>& list, const std::string& id) {
    return std::none_of(list.begin(), list.end(), [&](const Player& p) { return p.id == id; });
}

// The order of the others is kept, so those behind the gap move up by one slot. A position past
// the end gives a full copy.
std::vector<Lobby::Player> Lobby::removeIt(const std::vector<Player>& list, std::size_t position) {
    std::vector<Player> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i != position) out.push_back(list[i]);
    return out;
}

Lobby::Lobby(LobbyServices services) : s_(std::move(services)) {}

Lobby::~Lobby() { destroy(); }

bool Lobby::isShowing() const { return !gone(); }

// Reached through here rather than through atlas_, so that a texture destroyed elsewhere is
// fetched again before use. The result can still be null.
std::shared_ptr<frame::Texture> Lobby::atlas() {
    // Another pop-up's destroy may have dropped the shared atlas meanwhile.
    if ((!atlas_ || atlas_->isDestroyed()) && s_.textures) atlas_ = s_.textures->getTexture(kAtlas);
    return atlas_;
}

// Gives null without an atlas, a texture manager or a group, so callers test the result. Frames
// are drawn at half their atlas size: 200 by 100 becomes 100 by 50.
std::shared_ptr<d::Image> Lobby::image(const std::string& frame, double x, double y, const std::string& name) {
    auto tex = atlas();
    if (!tex || !s_.textures || !group_) return nullptr;
    auto [w, h] = tex->getWidthHeight(frame);
    auto img = s_.textures->newImageRect({tex, frame, w * kScale, h * kScale, x, y, group_.get()});
    if (img) img->setName(name);
    return img;
}

// ---- create ----

void Lobby::create(const std::shared_ptr<d::Group>& parent, LeaveHandler onLeave) {
    // created_ stays set after destroy(), so one instance shows the pop-up at most once; a new
    // showing takes a new Lobby.
    if (created_ || !s_.stage) return;
    created_ = true;
    onLeave_ = std::move(onLeave);
    std::string font = "data/fonts/Bronic";
    if (s_.textures) {
        if (auto f = s_.textures->getFontFileName("Bronic")) font = *f;
    }
    if (!atlas()) engine::log::error("Lobby", "the lobby atlas does not load");

    group_ = d::Group::create(nullptr);
    group_->setName("lobby");
    group_->setPosition(s_.stage->contentCenterX(), s_.stage->contentCenterY());

    // Takes every touch, so nothing of the screen beneath can be touched.
    auto backdrop = d::Rect::create(group_.get(), 0, 0, s_.stage->viewableWidth(), s_.stage->viewableHeight());
    backdrop->setFill({0, 0, 0, 1});
    backdrop->setAlpha(0.9);
    backdrop->setName("lobby.backdrop");
    backdrop->addTouchListener([](const d::TouchEvent&) { return true; });

    // The full frame size is kept because layout() halves the height from it and slotX() divides
    // the width. Without an atlas both stay 0 and every slot falls on the centre.
    if (auto tex = atlas()) {
        auto [w, h] = tex->getWidthHeight("popupbase1");
        frameWidth_ = w * kScale;
        frameHeight_ = h * kScale;
    }
    frame_ = image("popupbase1", 0, 0, "lobby.frame");

    d::TextOptions t;
    t.text = kWaiting;
    t.font = font;
    t.fontSize = kStatusSize;
    t.align = d::TextAlign::Center;
    status_ = d::Text::create(group_.get(), t);
    status_->setScale(kStatusDrawn, kStatusDrawn);
    status_->setName("lobby.status");
    spinner_ = image("progresscircle", 0, 0, "lobby.spinner");
    startSpinner();

    // All ten slots are made now, even if their images are null, so add() can index slots_ by
    // player count without growing it.
    for (int i = 0; i < kSlotCount; ++i) {
        Slot slot;
        slot.empty = image("emptyplayer", 0, 0, "lobby.slot" + std::to_string(i + 1));
        slot.frame = image("profileframe", 0, 0, "lobby.slotframe" + std::to_string(i + 1));
        slots_.push_back(slot);
    }

    t.text = "";
    t.fontSize = kCountdownSize;
    t.x = kCountdownX;
    countdown_ = d::Text::create(group_.get(), t);
    countdown_->setName("lobby.countdown");
    buildLeaveButton();

    // The zero positions given above are provisional: layout() sets the heights and the slot
    // places, setStatus() the horizontal places of spinner and text.
    layout(false);
    setStatus(kWaiting);
    // The finished group is inserted last. Without a usable parent it stays unattached, held by
    // group_.
    if (parent && !parent->isRemoved()) {
        parent->insert(group_);
        parent_ = parent;
    }
}

void Lobby::buildLeaveButton() {
    auto tex = atlas();
    if (!tex || !s_.input) return;
    auto up = tex->getFrameIndex("leaveup"), down = tex->getFrameIndex("leavedown");
    if (!up || !down) {
        engine::log::error("Lobby", "the lobby atlas has no leave button frames");
        return;
    }
    auto [w, h] = tex->getWidthHeight("leaveup");
    engine::widget::ImageButtonOptions o;
    o.sheet = tex->getImageSheet();
    o.defaultFrame = *up;
    o.overFrame = *down;
    o.width = w * kScale;
    o.height = h * kScale;
    o.x = kLeaveX;
    o.id = "lobby.leave";
    o.onPress = life_.guard([this](const engine::widget::ButtonEvent&) {
        if (s_.playSound) s_.playSound(frame::AudioManager::COMMON_CLICK, {.volume = kClickVolume, .loops = 0});
    });
    o.onRelease = life_.guard([this](const engine::widget::ButtonEvent&) { onLeaveReleased(); });
    leave_ = engine::widget::ImageButton::create(group_.get(), *s_.input, std::move(o));
    if (leave_) leave_->setName("lobby.leave");
}

void Lobby::startSpinner() {
    if (!s_.runtime) return;
    // Ten degrees back every 30 ms makes a full turn in 36 steps, about 1.1 seconds. The callback
    // cancels its own timer once the spinner is gone.
    spinnerTimer_ =
        s_.runtime->timers().performWithDelay(kSpinnerStepMs, life_.guard([this](const engine::TimerEvent& e) {
            if (!spinner_ || spinner_->isRemoved()) {
                s_.runtime->timers().cancel(e.id);
                return;
            }
            spinner_->setRotation(spinner_->rotation() + kSpinnerStepDegrees);
        }),
                                              0);
}

// ---- layout ----

double Lobby::slotX(int slot) const {
    // Each row has five equal columns with the slot in the middle of its column. With a width of
    // 500 the pitch is 100, so slot 0 is at -200 and slot 4 at 200; slot 5 starts the next row at
    // -200 again.
    const double pitch = frameWidth_ / kPerRow;
    return -frameWidth_ / 2 + pitch * (slot % kPerRow + 0.5);
}

double Lobby::slotY(int slot) const { return kRowY[slot / kPerRow] + (tenSlots_ ? 0 : kCompactDown); }

void Lobby::layout(bool tenSlots) {
    // Set before anything is placed, since slotY() and reposition() read it. In the compact layout
    // the frame is half as high, the status goes to -200 + 90 = -110, the first row to -120 + 90 =
    // -30 and the countdown to 200 - 120 = 80.
    tenSlots_ = tenSlots;
    const double down = tenSlots ? 0 : kCompactDown, up = tenSlots ? 0 : kCompactUp;
    if (frame_) frame_->setHeight(tenSlots ? frameHeight_ : frameHeight_ / 2);
    if (status_) status_->setY(kStatusY + down);
    if (spinner_) spinner_->setY(kStatusY + down);
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const bool shown = tenSlots || i < kCompactSlots;
        for (auto& img : {slots_[i].empty, slots_[i].frame}) {
            if (!img) continue;
            img->setPosition(slotX(i), slotY(i));
        }
        if (slots_[i].empty) slots_[i].empty->setVisible(shown);
    }
    if (countdown_) countdown_->setY(kBottomY - up);
    if (leave_) leave_->setY(kBottomY - up);
    reposition();
}

void Lobby::reposition() {
    if (gone()) return;
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (players_[i].image) players_[i].image->setPosition(slotX(static_cast<int>(i)), slotY(static_cast<int>(i)));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const bool shown = tenSlots_ || static_cast<int>(i) < kCompactSlots;
        // A slot's frame shows around a player, not around an empty place.
        if (slots_[i].frame) slots_[i].frame->setVisible(shown && i < players_.size());
    }
}

void Lobby::setStatus(const std::string& text) {
    if (!status_ || status_->isRemoved()) return;
    status_->setText(text);
    // The spinner and the text, side by side, centred together.
    const double textWidth = status_->width() * kStatusDrawn;
    const double spinnerWidth = spinner_ ? spinner_->width() + kSpinnerGap : 0;
    // With a drawn text of 200 and a spinner of 40, the text is centred on 26 and spans -74 to
    // 126; the spinner is centred on -106 and starts at -126, so the pair is even about 0.
    status_->setX(spinnerWidth / 2);
    if (spinner_) spinner_->setX(spinnerWidth / 2 - textWidth / 2 - kSpinnerGap - spinner_->width() / 2);
}

void Lobby::setLeaveShown(bool shown) {
    if (!leave_) return;
    leave_->setEnabled(shown);
    leave_->setVisible(shown);
}

// ---- players ----

bool Lobby::add(const std::string& id, const std::string& avatarFrame) {
    if (leaveRoom_ || gone() || id.empty()) return false;
    if (!canAdd(players_, id)) return false;
    if (static_cast<int>(players_.size()) >= kSlotCount) return false;
    // The sixth player opens the second row. The layout changes before the avatar is placed,
    // because slotY() depends on it.
    if (static_cast<int>(players_.size()) == kCompactSlots) layout(true);
    const int slot = static_cast<int>(players_.size());
    auto avatar = image(avatarFrame, slotX(slot), slotY(slot), "lobby.avatar." + id);
    if (slots_[slot].frame) slots_[slot].frame->setVisible(true);
    // The player counts even when its avatar image is null.
    players_.push_back({id, avatar});
    return true;
}

// Still works while leaving, unlike add(). Falling from six players to five brings the compact
// layout back.
void Lobby::remove(const std::string& id) {
    if (gone()) return;
    auto it = std::find_if(players_.begin(), players_.end(), [&](const Player& p) { return p.id == id; });
    if (it == players_.end()) return;
    if (it->image) it->image->removeSelf();
    players_ = removeIt(players_, static_cast<std::size_t>(it - players_.begin()));
    if (static_cast<int>(players_.size()) == kCompactSlots) layout(false);
    reposition();
}

int Lobby::getPlayerCount() const { return gone() ? 0 : static_cast<int>(players_.size()); }

void Lobby::updateMin(std::optional<int> minimum) {
    // Written to the shared module, so other pop-ups holding it see the new minimum too. The
    // status line follows at the next countdown.
    if (!gone() && minimum && s_.module) s_.module->minimumPlayers = *minimum;
}

// ---- countdown and status ----

void Lobby::setTimeCount(double seconds) {
    if (leaveRoom_ || gone() || !std::isfinite(seconds)) return;
    // Beside the Leave button there is room for two-digit minutes and no more.
    const long long whole = engine::clampedWhole(seconds, 0, frame::SetGetClass::kClockTextMostSeconds);
    if (countdown_) countdown_->setText(frame::SetGetClass::calulateTime(static_cast<double>(whole)).value_or(""));
    const int shown = static_cast<int>(players_.size());
    if (whole <= 5) {
        if (shown > 1 && shown >= minimum()) setLeaveShown(false);
        return;
    }
    if (shown < minimum()) setStatus(kWaitingFor + std::to_string(minimum() - shown) + kMorePlayers);
    else setStatus(kFinding);
    setLeaveShown(true);
}

// The text itself is not used: any string clears the countdown, takes Leave away and, one second
// later, announces the start.
void Lobby::setTimeCount(const std::string&) {
    if (leaveRoom_ || gone()) return;
    if (countdown_) countdown_->setText("");
    setStatus(kFinding);
    setLeaveShown(false);
    if (s_.runtime) s_.runtime->timers().after(kReadyDelayMs, life_.guard([this] { setStatus(kReady); }));
}

void Lobby::updateText(const std::optional<std::string>& text) {
    if (text && !gone()) setStatus(*text);
}

// ---- leave and destroy ----

void Lobby::onLeaveReleased() {
    if (leaveRoom_ || gone()) return;
    if (leave_) leave_->setVisible(false);
    leaveRoom_ = true;
    setStatus(kLeaving);
    // A copy is called because destroy() clears onLeave_, and the handler may run the callback it
    // is given at once.
    auto handler = onLeave_;
    if (handler) handler(life_.guard([this] { destroy(); }));
}

void Lobby::destroy() {
    // Makes a second call, such as the destructor's after an explicit destroy(), do nothing, so
    // the shared atlas is not dropped again.
    if (!created_ || !life_.alive()) return;
    life_.end();
    if (s_.textures) s_.textures->destroyTexture(kAtlas);
    if (s_.runtime) s_.runtime->timers().cancel(spinnerTimer_);
    spinnerTimer_ = 0;
    if (group_) group_->removeSelf();
    group_.reset();
    frame_.reset();
    spinner_.reset();
    status_.reset();
    countdown_.reset();
    leave_.reset();
    slots_.clear();
    players_.clear();
    atlas_.reset();
    onLeave_ = nullptr;
}

}  // namespace screens
