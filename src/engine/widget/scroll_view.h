#pragma once
// A horizontal scroll view: a clipped window onto a content group. Content coordinates have their
// origin at the view's top-left corner when the scroll position is 0; the scroll position is the
// content group's x offset. Dragging moves the content between its limits unless the view is
// locked; the view's own listener hears every touch on it either way. scrollToPosition ignores the
// limits, as callers compute their positions themselves.

#include <functional>
#include <memory>

#include "engine/display/object.h"
#include "engine/input/input.h"

namespace engine::widget {

struct ScrollViewOptions {
    double x = 0, y = 0;  // centre, in the parent
    double width = 0, height = 0;
    double scrollWidth = 0;  // content width; 0: the content's own width
    double leftPadding = 0, rightPadding = 0;
    bool isLocked = false;
    bool horizontalScrollDisabled = false;
    bool hideBackground = true;
    display::Color backgroundColor{1, 1, 1, 1};
    // Hears every touch on the view (its return value is not used; the view keeps the touch).
    std::function<void(const display::TouchEvent&)> listener;
};

class ScrollView : public display::Container {
public:
    static std::shared_ptr<ScrollView> create(display::Group* parent, input::Input& input, ScrollViewOptions options);

    const std::shared_ptr<display::Group>& content() const { return content_; }
    void insert(const std::shared_ptr<display::Object>& object) { content_->insert(object); }

    double contentX() const { return scrollX_; }
    void setLocked(bool locked) { options_.isLocked = locked; }
    bool isLocked() const { return options_.isLocked; }
    // Moves the content to x over time ms (at once when time <= 0); cancels an earlier scroll.
    void scrollToPosition(double x, double time = 0, std::function<void()> onComplete = {});
    void setContentX(double x);

protected:
    ScrollView() = default;
    void onRemoved() override;

private:
    bool onTouch(const display::TouchEvent& ev);
    double minX() const;
    double maxX() const;

    input::Input* input_ = nullptr;
    Liveness::Watch inputAlive_;
    ScrollViewOptions options_;
    std::shared_ptr<display::Group> content_;
    std::shared_ptr<display::Rect> background_;
    double scrollX_ = 0;
    double dragStartX_ = 0;
    bool dragging_ = false;
    std::uint64_t scrollTransition_ = 0;
};

}  // namespace engine::widget
