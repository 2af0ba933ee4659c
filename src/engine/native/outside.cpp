/*
 * Checks an address, records it in memory, in the log and in a file, and only then starts the
 * browser if that is switched on.
 */
#include "engine/native/outside.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include "engine/core/log.h"

extern char** environ;

namespace engine::native {

bool OutsideServices::isWebAddress(const std::string& url) {
    auto lower = url.substr(0, 8);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool scheme = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
    if (!scheme || url.size() > 2048) return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass and are not taken for negative values
    // below 0x21.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;  // no spaces or control characters
    return true;
}

// True means the address was accepted; a failed file write or browser start is logged but does not
// change the result.
bool OutsideServices::openUrl(const std::string& url) {
    if (!isWebAddress(url)) {
        log::warn("open address", "refused (not an http(s) address): " + url.substr(0, 200));
        return false;
    }
    opened_.push_back(url);
    log::info("open address", url);
    const std::string line = url + "\n";
    int fd = ::open((dataDir_ / "opened-urls.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, line.data(), line.size()) < 0) log::warn("open address", "cannot write opened-urls.log");
        ::close(fd);
    }
    if (launchBrowser_) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
            // Reaped without blocking the frame; xdg-open returns at once.
            ::waitpid(pid, nullptr, WNOHANG);
        } else {
            log::warn("open address", "xdg-open is not available");
        }
    }
    return true;
}

}  // namespace engine::native
