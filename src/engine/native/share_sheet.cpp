/*
 * Shows a share request between a Suspend and a Resume event. showPopup records the request,
 * raises the count of open sheets and hands the presenter a callback that leads to closed(), which
 * lowers the count again.
 */
#include "engine/native/share_sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace engine::native {

bool ShareSheet::canShowPopup(const std::string& service) const {
    auto it = available_.find(service);
    // A service missing from the map counts as available; an empty name never does.
    return !service.empty() && (it == available_.end() || it->second);
}

bool ShareSheet::showPopup(const ShareRequest& request) {
    if (!canShowPopup(request.service)) {
        log::warn("share sheet", "no " + request.service + " service to share with");
        return false;
    }
    record(request);
    // Counted before Suspend goes out, so its handlers already see isShowing() as true.
    ++showing_;
    if (events_) events_->dispatch({AppEventType::Suspend});
    if (!presenter_) {
        // Both Suspend and Resume are dispatched before showPopup returns in this case.
        closed();
        return true;
    }
    // The presenter may answer more than once (a double tap on a drawn button): one close counts.
    auto once = std::make_shared<bool>(false);
    // The flag is held by shared_ptr because copies of a std::function would otherwise each carry
    // their own.
    presenter_(request, life_.guard([this, once] {
        if (std::exchange(*once, true)) return;
        closed();
    }));
    return true;
}

void ShareSheet::closed() {
    // Lowered before Resume, so handlers see the new state. With two sheets open the count goes
    // from 2 to 1 and isShowing() stays true, though Resume is still sent.
    if (showing_ > 0) --showing_;
    log::info("share sheet", "closed; back in the game");
    if (events_) events_->dispatch({AppEventType::Resume});
}

void ShareSheet::record(const ShareRequest& request) {
    shown_.push_back(request);
    std::string links;
    for (const auto& u : request.urls) links += " " + u;
    log::info("share sheet", request.service + ": \"" + request.message + "\"" + links +
                                 (request.image.empty() ? "" : " picture " + request.image.string()));
    nlohmann::json line = {{"service", request.service},
                           {"message", request.message},
                           {"image", request.image.string()},
                           {"urls", request.urls}};
    // Messages may hold invalid UTF-8, which is replaced so that dump does not throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const int fd = ::open((dataDir_ / "shares.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::warn("share sheet", "cannot write shares.jsonl");
        return;
    }
    if (::write(fd, text.data(), text.size()) < 0) log::warn("share sheet", "cannot write shares.jsonl");
    ::close(fd);
}

}  // namespace engine::native
