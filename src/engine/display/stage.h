#pragma once
// The root of the display tree and the content area it is laid out in. Scenes, the overlay and
// everything drawn hang below root(); the renderer draws it and the input service hit-tests it.

#include <memory>

#include "engine/display/content_area.h"
#include "engine/display/object.h"

namespace engine::display {

class Stage {
public:
    explicit Stage(ContentArea area = makeContentArea(960, 540));
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage();

    const std::shared_ptr<Group>& root() const { return root_; }
    const ContentArea& area() const { return area_; }
    void setArea(const ContentArea& area) { area_ = area; }

    double contentWidth() const { return area_.width; }
    double contentHeight() const { return area_.height; }
    double contentCenterX() const { return area_.width / 2; }
    double contentCenterY() const { return area_.height / 2; }
    double viewableWidth() const { return area_.viewableWidth(); }
    double viewableHeight() const { return area_.viewableHeight(); }
    int pixelWidth() const { return area_.pixelWidth; }
    int pixelHeight() const { return area_.pixelHeight; }

private:
    std::shared_ptr<Group> root_;
    ContentArea area_;
};

}  // namespace engine::display
