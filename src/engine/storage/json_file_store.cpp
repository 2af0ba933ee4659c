/*
 * Opening a store clears leftover temporaries, then reads the file into data_, which stays an
 * empty object on a first run or after damage. From then on reads are answered from memory, and
 * write swaps in the whole object before writeFile serialises it to disk. A damaged file steers
 * later writes: once moved aside, its name is free again; otherwise blocked_ keeps the disk
 * untouched for the life of the object.
 */
#include "engine/storage/json_file_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/log.h"

namespace engine::storage {
namespace {

constexpr const char* kWhere = "storage";

std::string errnoText() { return std::strerror(errno); }

// write may take only part of the buffer, so p and left advance by what was accepted: if 4 of 10
// bytes are taken, the next call offers the last 6. EINTR means nothing was written yet, so the
// call is repeated. On false, errno still holds the cause for errnoText.
bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The process id of "<file name>.tmp-<pid>", when name is one of this store's temporaries.
std::optional<pid_t> temporaryOwner(const std::string& name, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    // At most nine digits fit a 32-bit pid_t, so stol cannot overflow. For a.json,
    // "a.json.tmp-123" gives 123 and "a.json.tmp-12x" gives nothing.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(digits));
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it does but may
// not be signalled. The pid > 0 test matters because kill takes 0 as the caller's own process
// group.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

JsonFileStore::JsonFileStore(std::filesystem::path file, JsonLimits limits) : file_(std::move(file)), limits_(limits) {
    removeStaleTemporaries();
    load();
}

void JsonFileStore::removeStaleTemporaries() {
    std::error_code ec;
    const auto dir = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    const std::string fileName = file_.filename().string();
    // This process writes synchronously, so a temporary of its own id is stale as well.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = temporaryOwner(it->path().filename().string(), fileName);
        if (!owner || (*owner != ::getpid() && processRuns(*owner))) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (std::filesystem::remove(it->path(), typeError))
            log::info(kWhere, "removed " + it->path().string() + ", left by a write that did not finish");
    }
}

void JsonFileStore::load() {
    std::error_code ec;
    auto status = std::filesystem::status(file_, ec);
    // A missing file can set ec as well, so this test must come before the one on ec, or a first
    // run would count as damage.
    if (status.type() == std::filesystem::file_type::not_found) return;  // first run

    std::string problem;
    if (ec) {
        problem = "cannot be examined (" + ec.message() + ")";
    } else if (status.type() != std::filesystem::file_type::regular) {
        problem = "not a regular file";
    } else {
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            problem = "cannot be opened";
        } else {
            std::string text;
            // Asks for one byte beyond the cap, so an oversize file shows without being read
            // whole: with a cap of 4, a 4-byte file passes, while a 9-byte one yields 5 and is
            // refused.
            text.resize(limits_.maxBytes + 1);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // A file shorter than the buffer sets eofbit and failbit, which is normal here; badbit
            // marks a real read error.
            if (in.bad()) {
                problem = "cannot be read";
            } else {
                text.resize(static_cast<std::size_t>(in.gcount()));
                if (text.size() > limits_.maxBytes) {
                    problem = "is too large";
                } else if (auto read = parseJson(text, limits_); !read.ok()) {
                    problem = std::string("is ") + read.problem();
                } else if (!read.value.is_object()) {
                    problem = "does not hold an object";
                } else {
                    data_ = std::move(read.value);
                    return;
                }
            }
        }
    }

    // Keep the damaged file for a person to look at; the store starts empty.
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = file_;
        aside += ".corrupt-" + std::to_string(n);
        // rename would replace an existing target, so taken numbers are passed over;
        // symlink_status counts a dangling link as taken too.
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
        std::filesystem::rename(file_, aside, ec);
        if (!ec) {
            setAside_ = aside;
            log::warn(kWhere, file_.string() + " " + problem + "; moved to " + aside.string() + ", starting empty");
            return;
        }
        break;
    }
    blocked_ = true;
    log::error(kWhere, file_.string() + " " + problem + " and could not be moved aside; it will not be written");
}

bool JsonFileStore::write(nlohmann::json next) {
    if (!next.is_object()) {
        log::error(kWhere, "refusing to store a value that is not an object in " + file_.string());
        return false;
    }
    data_ = std::move(next);
    if (blocked_) {
        log::warn(kWhere, "not writing " + file_.string() + ": a damaged file is still in its place");
        return false;
    }
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw.
    return writeFile(data_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool JsonFileStore::writeFile(const std::string& text) {
    std::error_code ec;
    const auto dir = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
    std::filesystem::create_directories(dir, ec);
    std::filesystem::path tmp = file_;
    tmp += ".tmp-" + std::to_string(::getpid());

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::error(kWhere, "cannot create " + tmp.string() + ": " + errnoText());
        return false;
    }
    // The mode given to open applies only to a new file and is cut by the umask, hence fchmod.
    // fsync must precede the rename, or a crash could leave the final name on content that never
    // reached the disk.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // Taken before close, which may overwrite errno.
    std::string failure = ok ? "" : errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errnoText();
    }
    if (ok && ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ok = false;
        failure = errnoText();
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        log::error(kWhere, "cannot write " + file_.string() + ": " + failure);
        return false;
    }
    syncDirectory(dir);
    return true;
}

}  // namespace engine::storage
