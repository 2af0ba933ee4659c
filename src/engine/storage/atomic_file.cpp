#include "engine/storage/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "engine/core/log.h"

namespace engine::storage {
namespace {

constexpr const char* kWhere = "storage";
constexpr std::string_view kTemporaryMark = ".tmp-";

std::string errnoText() { return std::strerror(errno); }

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The process id of "<name>.tmp-<pid>": for fileName's temporaries only, or any name's when empty.
std::optional<pid_t> temporaryOwner(std::string_view entry, std::string_view fileName) {
    const std::size_t mark = entry.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    if (!fileName.empty() && entry.substr(0, mark) != fileName) return std::nullopt;
    const std::string_view digits = entry.substr(mark + kTemporaryMark.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Exclusively, so that nothing planted under the temporary's name is written through; one left
// by this process before is stale (writes are synchronous) and makes way.
int createTemporary(const std::filesystem::path& tmp, FileMode mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const mode_t bits = mode == FileMode::Private ? 0600 : 0666;
    int fd = ::open(tmp.c_str(), flags, bits);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) fd = ::open(tmp.c_str(), flags, bits);
    if (fd >= 0 && mode == FileMode::Private && ::fchmod(fd, 0600) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, FileMode mode,
                         std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (file.filename().empty()) return fail("not a file name");
    const auto dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::path tmp = file;
    tmp += std::string(kTemporaryMark) + std::to_string(::getpid());

    const int fd = createTemporary(tmp, mode);
    if (fd < 0) return fail("cannot create " + tmp.string() + ": " + errnoText());
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    std::string failure = ok ? "" : errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errnoText();
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        failure = errnoText();
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(failure);
    }
    syncDirectory(dir);
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& dir, std::string_view fileName) {
    std::error_code ec;
    const auto where = dir.empty() ? std::filesystem::path(".") : dir;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = temporaryOwner(it->path().filename().string(), fileName);
        if (!owner || (*owner != ::getpid() && processRuns(*owner))) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (std::filesystem::remove(it->path(), typeError))
            log::info(kWhere, "removed " + it->path().string() + ", left by a write that did not finish");
    }
}

}  // namespace engine::storage
