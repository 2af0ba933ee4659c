/*
 * Logs and stores each alert first, then hands it with its answer callback to the presenter, if
 * one is set.
 */
#include "engine/native/alerts.h"

#include "engine/core/log.h"

namespace engine::native {

void Alerts::show(const Alert& alert, Answer answer) {
    std::string buttons;
    for (const auto& b : alert.buttons) buttons += (buttons.empty() ? "" : ", ") + b;
    log::info("alert", alert.title + " | " + alert.text + " [" + buttons + "]");
    shown_.push_back(alert);
    // Called through a copy, so a presenter that calls setPresenter does not destroy itself while
    // running.
    auto presenter = presenter_;
    if (presenter) presenter(alert, std::move(answer));
}

}  // namespace engine::native
