/*
 * Builds the alert from plain display objects on each call and keeps no state outside the group it
 * returns. Children are placed by offsets from the group's origin, back to front: shade, box,
 * texts, then each button followed by its label. The button listeners share one flag, so the first
 * release that reaches a button removes the group and then calls onAnswer.
 */
#include "engine/widget/alert_dialog.h"

#include <algorithm>

#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace engine::widget {

namespace d = display;

namespace {
constexpr double kBoxWidth = 960, kBoxHeight = 440;
constexpr double kButtonWidth = 240, kButtonHeight = 90, kButtonGap = 40;
}  // namespace

std::shared_ptr<d::Group> showAlertDialog(d::Group& layer, const d::Stage& stage, AlertDialogOptions options) {
    auto group = d::Group::create(&layer);
    group->setName("alert");
    group->setPosition(stage.contentCenterX(), stage.contentCenterY());

    auto shade = d::Rect::create(group.get(), 0, 0, stage.viewableWidth(), stage.viewableHeight());
    shade->setFill({0, 0, 0, 1});
    shade->setAlpha(0.5);
    // Returning true for each phase keeps touches outside the buttons from reaching what lies
    // below the dialog.
    shade->addTouchListener([](const d::TouchEvent&) { return true; });
    auto box = d::Rect::create(group.get(), 0, 0, kBoxWidth, kBoxHeight);
    box->setFill({0.16, 0.17, 0.2, 1});
    box->setName("alert.box");

    auto text = [&](const std::string& s, double size, double y, double width, const std::string& name) {
        d::TextOptions o;
        o.text = s;
        o.font = options.font;
        o.fontSize = size;
        o.width = width;
        o.align = d::TextAlign::Center;
        o.y = y;
        auto t = d::Text::create(group.get(), o);
        t->setName(name);
        return t;
    };
    // Width 0 leaves the title unwrapped, while the body text gets the box's width less 40 units
    // on either side.
    text(options.title, 56, -kBoxHeight / 2 + 70, 0, "alert.title");
    text(options.text, 38, -20, kBoxWidth - 80, "alert.text");

    const double n = static_cast<double>(std::max<std::size_t>(1, options.buttons.size()));
    const double rowWidth = n * kButtonWidth + (n - 1) * kButtonGap;
    // Shared by the listeners of one dialog: with two fingers on two buttons, only the first
    // release answers.
    auto answered = std::make_shared<bool>(false);
    // The listeners live inside the group, so a strong pointer in them would form a cycle and keep
    // it alive.
    std::weak_ptr<d::Group> weak = group;
    for (std::size_t i = 0; i < options.buttons.size(); ++i) {
        // Centres the row on x = 0. Two buttons give rowWidth 520 and centres at -140 and 140;
        // three give 800 and -280, 0, 280.
        const double x = -rowWidth / 2 + kButtonWidth / 2 + static_cast<double>(i) * (kButtonWidth + kButtonGap);
        const double y = kBoxHeight / 2 - kButtonHeight / 2 - 30;
        auto button = d::Rect::create(group.get(), x, y, kButtonWidth, kButtonHeight);
        button->setFill({0.3, 0.55, 0.9, 1});
        button->setName("alert.button" + std::to_string(i + 1));
        auto label = text(options.buttons[i], 40, y, 0, "alert.label" + std::to_string(i + 1));
        label->setX(x);
        const int position = static_cast<int>(i) + 1;
        auto onAnswer = options.onAnswer;
        button->addTouchListener([weak, answered, position, onAnswer](const d::TouchEvent& ev) {
            if (ev.phase != d::TouchPhase::Ended || *answered) return true;
            *answered = true;
            // The dialog goes before the callback runs, so onAnswer may put up another alert in
            // the same layer.
            if (auto g = weak.lock()) g->removeSelf();
            if (onAnswer) onAnswer(position);
            return true;
        });
    }
    return group;
}

}  // namespace engine::widget
