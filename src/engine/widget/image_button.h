#pragma once
// A button of two frames of an image sheet: the default frame at rest, the pressed frame while a
// touch that began on it is over it. onPress runs when the touch begins, onRelease when it ends on
// the button, onEvent for every phase. A disabled button ignores touches (they pass to what lies
// below); an enabled one always takes them.

#include <functional>
#include <memory>
#include <string>

#include "engine/display/image.h"
#include "engine/input/input.h"

namespace engine::widget {

struct ButtonEvent {
    display::TouchPhase phase = display::TouchPhase::Began;
    double x = 0, y = 0;  // content units
    std::uint64_t touchId = 0;
    class ImageButton* target = nullptr;
    std::string id;
};

using ButtonHandler = std::function<void(const ButtonEvent&)>;

struct ImageButtonOptions {
    std::shared_ptr<display::ImageSheet> sheet;
    int defaultFrame = 0;  // positions counted from 1
    int overFrame = 0;
    double width = 0, height = 0;  // 0: the default frame's size
    double x = 0, y = 0;
    std::string id;
    ButtonHandler onPress, onRelease, onEvent;
};

class ImageButton : public display::Group {
public:
    // Logs and gives nullptr when the sheet lacks either frame.
    static std::shared_ptr<ImageButton> create(display::Group* parent, input::Input& input, ImageButtonOptions options);

    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    bool isPressed() const { return pressed_; }
    const std::string& id() const { return options_.id; }
    const std::shared_ptr<display::Image>& defaultImage() const { return defaultImage_; }
    const std::shared_ptr<display::Image>& overImage() const { return overImage_; }
    void setOnRelease(ButtonHandler fn) { options_.onRelease = std::move(fn); }
    void setOnPress(ButtonHandler fn) { options_.onPress = std::move(fn); }
    void setOnEvent(ButtonHandler fn) { options_.onEvent = std::move(fn); }

protected:
    ImageButton() : Group(Kind::Group) {}
    void onRemoved() override;

private:
    bool onTouch(const display::TouchEvent& ev);
    void setPressedLook(bool pressed);
    bool containsPoint(double x, double y) const;

    input::Input* input_ = nullptr;
    Liveness::Watch inputAlive_;
    ImageButtonOptions options_;
    std::shared_ptr<display::Image> defaultImage_, overImage_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool tracking_ = false;
    std::uint64_t trackedId_ = 0;
};

}  // namespace engine::widget
