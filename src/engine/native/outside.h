#pragma once
// Stand-ins for the phone's outside services: opening an address and leaving the application.
// An address is never handed to a shell: it is logged, written to opened-urls.log in the data
// directory, and, only when the setting native.launch_browser is on, given as one argument to
// xdg-open.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::native {

class OutsideServices {
public:
    OutsideServices(std::filesystem::path dataDir, bool launchBrowser, std::function<void(int)> quit)
        : dataDir_(std::move(dataDir)), launchBrowser_(launchBrowser), quit_(std::move(quit)) {}

    // Only http and https addresses are opened; anything else is refused and logged.
    bool openUrl(const std::string& url);
    // Leaves the application in an orderly way (the frame loop ends; preferences are on disk).
    void exitApp(int code = 0) {
        if (quit_) quit_(code);
    }
    const std::vector<std::string>& openedUrls() const { return opened_; }

    static bool isWebAddress(const std::string& url);

private:
    std::filesystem::path dataDir_;
    bool launchBrowser_;
    std::function<void(int)> quit_;
    std::vector<std::string> opened_;
};

}  // namespace engine::native
