#pragma once
// Small pieces the after-match screens build their views from: named images, buttons and texts from
// one atlas and font, and the two endless movements they share (a spinner's turn and a blink). Every
// object gets a name, which is how tests and touch scripts find it.

#include <memory>
#include <string>

#include "engine/core/transitions.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/skeleton/animation_state.h"
#include "engine/widget/image_button.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"

namespace screens {

using ImagePtr = std::shared_ptr<engine::display::Image>;
using TextPtr = std::shared_ptr<engine::display::Text>;
using GroupPtr = std::shared_ptr<engine::display::Group>;
using ButtonPtr = std::shared_ptr<engine::widget::ImageButton>;

// One atlas and one font, and the objects made from them.
class ViewParts {
public:
    ViewParts(frame::textureManager* textures, engine::input::Input* input, std::shared_ptr<frame::Texture> atlas,
              std::string font)
        : textures_(textures), input_(input), atlas_(std::move(atlas)), font_(std::move(font)) {}

    const std::shared_ptr<frame::Texture>& atlas() const { return atlas_; }
    const std::string& font() const { return font_; }
    void dropAtlas() { atlas_.reset(); }

    // nullptr (logged by the texture manager) when the frame is missing.
    ImagePtr image(engine::display::Group& group, const std::string& frame, double x, double y,
                   const std::string& name) const;
    // A button of the frames up and down; handler hears every phase.
    ButtonPtr button(engine::display::Group& group, const std::string& up, const std::string& down, double x, double y,
                     const std::string& name, engine::widget::ButtonHandler handler) const;
    TextPtr text(engine::display::Group& group, const std::string& text, double size, double x, double y,
                 const std::string& name, engine::display::Color color = {1, 1, 1, 1}) const;
    // The frame's size in the atlas; 0, 0 when it is missing.
    std::pair<double, double> frameSize(const std::string& frame) const;

private:
    frame::textureManager* textures_;
    engine::input::Input* input_;
    std::shared_ptr<frame::Texture> atlas_;
    std::string font_;
};

// The visible area in content units: its edges and the content's centre.
struct ScreenEdges {
    double left = 0, top = 0, right = 1920, bottom = 1080, cx = 960, cy = 540;
};
ScreenEdges edgesOf(const engine::display::Stage* stage);

// The font file of "Bronic", or its plain name when the manager does not know it.
std::string fontOf(const frame::textureManager* textures);

// A full turn from 360 to 0 degrees every periodMs, until the object's transitions are cancelled.
void startSpin(engine::Transitions& transitions, const std::shared_ptr<engine::display::Object>& object,
               double periodMs = 1000);
// Alpha to low over halfMs and back to 1 over halfMs, again and again, until cancelled.
void startBlink(engine::Transitions& transitions, const std::shared_ptr<engine::display::Object>& object,
                double halfMs = 600, double low = 0.4);
// Ends either movement (every transition of the object).
void stopMoving(engine::Transitions& transitions, const std::shared_ptr<engine::display::Object>& object);

// Starts the named animation on the track; false (logged) when the skeleton has no such animation.
bool playAnimation(engine::skeleton::AnimationState& state, int track, const std::string& name, bool loop,
                   const frame::ListenerTable& listeners = {});

// The touch ended on the button that heard it (a release, not a slide off it).
bool endedInside(const engine::widget::ButtonEvent& e);

}  // namespace screens
