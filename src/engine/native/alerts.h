#pragma once
// Stand-in for the phone's native alert: a title, a text and buttons, answered by a callback with
// the position of the button pressed (from 1). It never blocks the frame loop. Every alert is logged
// and kept for inspection; a presenter shows it (the window draws a dialog, a test answers it).

#include <functional>
#include <string>
#include <vector>

namespace engine::native {

struct Alert {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

class Alerts {
public:
    using Answer = std::function<void(int button)>;
    using Presenter = std::function<void(const Alert&, Answer)>;

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    // Without a presenter the alert is only logged and never answered.
    void show(const Alert& alert, Answer answer);
    // Every alert shown in this run, oldest first.
    const std::vector<Alert>& shown() const { return shown_; }

private:
    Presenter presenter_;
    std::vector<Alert> shown_;
};

}  // namespace engine::native
