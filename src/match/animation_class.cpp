/*
 * Builds the stick figure's frame table, turns frame names into sequences of sheet positions, and
 * steps a sprite through them on a timer. A new sprite gets the loaded sheet and its own sequences
 * and starts on "idle". To animate, a sequence is selected first, which stops the running one, and
 * then played. One timer id per sprite tells whether it is playing.
 */
#include "match/animation_class.h"

#include <algorithm>

#include "engine/core/log.h"
#include "match/stickman_layout.h"

namespace match {

namespace d = engine::display;

Stickman::Stickman() {
    sheet_.sheetContentWidth = stickman::kSheetWidth;
    sheet_.sheetContentHeight = stickman::kSheetHeight;
    for (const auto& f : stickman::frames()) {
        sheet_.frames.push_back({f.x, f.y, f.width, f.height});
        // Taking the size after the push makes positions start at 1.
        sheet_.frameIndex[f.name] = static_cast<int>(sheet_.frames.size());
    }
}

std::optional<int> Stickman::getFrameIndex(const std::string& name) const {
    auto it = sheet_.frameIndex.find(name);
    if (it == sheet_.frameIndex.end()) return std::nullopt;
    return it->second;
}

// ---- Sprite ----------------------------------------------------------------------------------------

Sprite::Sprite(engine::Timers& timers, std::shared_ptr<d::ImageSheet> sheet, std::vector<SpriteSequence> sequences,
               d::Group* parent)
    : timers_(timers), sheet_(std::move(sheet)), sequences_(std::move(sequences)) {
    if (sheet_ && sheet_->frameCount() > 0) image_ = d::Image::fromSheet(parent, sheet_, 1);
}

// The timers are held by reference, so they must outlive the sprite.
Sprite::~Sprite() {
    if (timer_) timers_.cancel(timer_);
}

void Sprite::show(int position) {
    frame_ = position;
    if (image_) image_->setFrame(sheet_, position);
}

bool Sprite::setSequence(const std::string& name) {
    for (const auto& s : sequences_) {
        if (s.name != name) continue;
        // Without this cancel, ticks of the previous sequence would keep replacing the new one's
        // frames.
        if (timer_) timers_.cancel(timer_);
        timer_ = 0;
        // Points into sequences_, which must not change while a sequence is current or its timer
        // runs.
        current_ = &s;
        if (!s.frames.empty()) show(s.frames.front());
        return true;
    }
    return false;
}

void Sprite::play() {
    // A sequence with fewer than two frames or no positive time stays still, as "idle" does.
    if (!current_ || current_->frames.size() < 2 || !current_->time || *current_->time <= 0) return;
    if (timer_) timers_.cancel(timer_);
    const SpriteSequence* seq = current_;
    show(seq->frames.front());
    const int n = static_cast<int>(seq->frames.size());
    // The first frame is already up, so the first pass needs n - 1 ticks and each further pass n:
    // 8 frames take 7 ticks for one loop, 15 for two. A loopCount below 1 counts as 1. For
    // "walking" the interval is 445 / 8 = 55.625 ms.
    const int ticks = (n - 1) + n * (std::max(1, seq->loopCount) - 1);
    timer_ = timers_.performWithDelay(*seq->time / n, life_.guard([this, seq, n, ticks](const engine::TimerEvent& ev) {
        show(seq->frames[static_cast<std::size_t>(ev.count % n)]);
        // Clearing the id on the last tick makes isPlaying false, while the last frame stays up.
        if (ev.count >= ticks) timer_ = 0;
    }),
                                      ticks);
}

// ---- AnimationClass ----------------------------------------------------------------------------------

std::vector<SpriteSequence> AnimationClass::sequences() const {
    // Both bounds are included. Names the table lacks are skipped, which shortens the sequence and
    // lengthens each remaining frame's share of its time.
    auto run = [&](const std::string& prefix, int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            if (auto p = stickman_->getFrameIndex(prefix + std::to_string(i))) out.push_back(*p);
        return out;
    };
    return {
        {"idle", run("JumpVertical/Stickman-Jump_vertical2_", 0, 0), std::nullopt, 1},
        {"walking", run("Run/Stickman-Run2_", 1, 8), 445, 1},
        {"jumpV", run("JumpVertical/Stickman-Jump_vertical2_", 0, 14), 990, 1},
        {"jumpS", run("JumpSide/Stickman-Jump_side2_", 0, 13), 990, 1},
        {"slide", run("Slide/Stickman-Slide2_", 0, 14), 500, 1},
    };
}

AnimationClass::SheetSetup AnimationClass::spriteSheetSetup() const {
    return {d::ImageSheet::load(Stickman::kImage, stickman_->getSheet()), sequences()};
}

std::unique_ptr<Sprite> AnimationClass::newSprite(d::Group* parent) const {
    auto setup = spriteSheetSetup();
    if (!setup.sheet) {
        engine::log::warn("AnimationClass", std::string(Stickman::kImage) + " does not load");
        return nullptr;
    }
    auto sprite = std::make_unique<Sprite>(timers_, setup.sheet, std::move(setup.sequences), parent);
    sprite->setSequence("idle");
    return sprite;
}

void AnimationClass::animation(Sprite* sprite, const std::string& sequence) const {
    if (!sprite) return;
    // An unknown name leaves the running animation alone; the current name restarts it from its
    // first frame.
    if (sprite->setSequence(sequence)) sprite->play();
}

}  // namespace match
