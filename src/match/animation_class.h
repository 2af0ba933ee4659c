#pragma once
// The stick figure: its frame table (Stickman) and its sprite-sheet animations (AnimationClass).
// Registered with the other match classes; nothing in a match plays them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/timers.h"
#include "engine/display/image.h"

namespace match {

// The frame table of "images/stickman.png": 53 frames of four runs, in the image's packing order.
class Stickman {
public:
    static constexpr const char* kImage = "images/stickman.png";

    Stickman();
    const engine::display::SheetData& getSheet() const { return sheet_; }
    // Position from 1; nothing for a name the table lacks.
    std::optional<int> getFrameIndex(const std::string& name) const;

private:
    engine::display::SheetData sheet_;
};

// A sequence of frames of the sheet, played once.
struct SpriteSequence {
    std::string name;
    std::vector<int> frames;     // positions from 1
    std::optional<double> time;  // ms for the whole sequence; none: it stays on its first frame
    int loopCount = 1;
};

// An image that shows one sequence at a time.
class Sprite {
public:
    Sprite(engine::Timers& timers, std::shared_ptr<engine::display::ImageSheet> sheet,
           std::vector<SpriteSequence> sequences, engine::display::Group* parent);
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // False (nothing changes) for a name the sprite lacks.
    bool setSequence(const std::string& name);
    void play();
    const std::string& sequence() const { return current_ ? current_->name : empty_; }
    // The sheet position shown now.
    int frame() const { return frame_; }
    bool isPlaying() const { return timer_ != 0; }
    const std::shared_ptr<engine::display::Image>& image() const { return image_; }

private:
    void show(int position);

    engine::Timers& timers_;
    std::shared_ptr<engine::display::ImageSheet> sheet_;
    std::vector<SpriteSequence> sequences_;
    std::shared_ptr<engine::display::Image> image_;
    const SpriteSequence* current_ = nullptr;
    int frame_ = 0;
    engine::TimerId timer_ = 0;
    std::string empty_;
    engine::Liveness life_;
};

class AnimationClass {
public:
    struct SheetSetup {
        std::shared_ptr<engine::display::ImageSheet> sheet;  // nullptr when the image does not load
        std::vector<SpriteSequence> sequences;
    };

    AnimationClass(engine::Timers& timers, std::shared_ptr<const Stickman> stickman)
        : timers_(timers), stickman_(std::move(stickman)) {}

    // "idle", "walking", "jumpV", "jumpS" and "slide".
    std::vector<SpriteSequence> sequences() const;
    SheetSetup spriteSheetSetup() const;
    // A sprite of the stick figure, showing "idle"; nullptr when the image does not load.
    std::unique_ptr<Sprite> newSprite(engine::display::Group* parent) const;
    // Switches the sprite to the sequence and plays it; nothing without a sprite.
    void animation(Sprite* sprite, const std::string& sequence) const;

private:
    engine::Timers& timers_;
    std::shared_ptr<const Stickman> stickman_;
};

}  // namespace match
