#pragma once
// Stand-in for the phone's social share pop-up of a named service ("share", "facebook"): whether it
// can be shown, and showing it with a message, a picture and links. What is shared is logged, kept
// for inspection and appended as one JSON line to shares.jsonl in the data directory; the picture
// stays where the caller wrote it (pictureDir(), private to the user). A presenter shows the sheet
// (the window draws it, a test answers it); without one the sheet closes at once.
//
// As on a phone, the game is suspended while the sheet is up and resumed when it closes: screens
// that send the player out switch reload-on-resume off first and wait for that resume.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/events.h"
#include "engine/core/liveness.h"

namespace engine::native {

struct ShareRequest {
    std::string service;
    std::string message;
    std::filesystem::path image;  // empty: no picture
    std::vector<std::string> urls;
};

class ShareSheet {
public:
    using Closed = std::function<void()>;
    using Presenter = std::function<void(const ShareRequest&, Closed closed)>;

    // events: where the suspend and resume go (nullptr: nowhere).
    ShareSheet(std::filesystem::path dataDir, AppEvents* events) : dataDir_(std::move(dataDir)), events_(events) {}

    // Every service can be shown unless switched off here (an account missing, an app not installed).
    void setServiceAvailable(const std::string& service, bool available) { available_[service] = available; }
    bool canShowPopup(const std::string& service) const;
    // False (and nothing shown) for a service that cannot be shown.
    bool showPopup(const ShareRequest& request);
    bool isShowing() const { return showing_ > 0; }

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    // Every request shown in this run, oldest first.
    const std::vector<ShareRequest>& shown() const { return shown_; }
    // Where pictures for the sheet belong: a directory of the user's own in the data directory.
    std::filesystem::path pictureDir() const { return dataDir_ / "share"; }

private:
    void record(const ShareRequest& request);
    void closed();

    std::filesystem::path dataDir_;
    AppEvents* events_;
    std::map<std::string, bool> available_;
    Presenter presenter_;
    std::vector<ShareRequest> shown_;
    int showing_ = 0;
    Liveness life_;
};

}  // namespace engine::native
