#pragma once
// A plain drawn dialog for alerts: a shade that takes every touch, a box with a title and a text, and
// one button per label in a row. Releasing a button removes the dialog and answers with the
// button's position (from 1). Names for tests: "alert", "alert.title", "alert.text", "alert.button<N>".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/object.h"

namespace engine::display {
class Stage;
}

namespace engine::widget {

struct AlertDialogOptions {
    std::string title, text;
    std::vector<std::string> buttons;
    std::string font;  // empty: the fallback font
    std::function<void(int button)> onAnswer;
};

// Puts the dialog on top of layer, centred in the visible area.
std::shared_ptr<display::Group> showAlertDialog(display::Group& layer, const display::Stage& stage,
                                                AlertDialogOptions options);

}  // namespace engine::widget
