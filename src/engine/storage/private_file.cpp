#include "engine/storage/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.h"
#include "engine/storage/atomic_file.h"

namespace engine::storage {
namespace {

constexpr const char* kWhere = "storage";

// An existing directory is accepted at mkdir and judged afterwards, so new and old ones pass the
// same checks. Missing parents get default permissions; only the last level is made 0700.
bool privateDirectory(const std::filesystem::path& dir, std::string& why) {
    std::error_code ec;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create the directory: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a link to a directory fails the S_ISDIR test below.
    if (::lstat(dir.c_str(), &st) != 0) {
        why = "cannot examine the directory: " + std::string(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "not a directory (a link or a file stands in its place)";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "the directory belongs to another user";
        return false;
    }
    // Tightens an older directory, for example 0755 to 0700, and is reached only once the owner is
    // known to be this user.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        why = "cannot make the directory private: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> writePrivateFile(const std::filesystem::path& dir, const std::string& name,
                                                      std::span<const std::uint8_t> bytes, std::string* error) {
    const std::filesystem::path target = dir / name;
    std::string why;
    auto fail = [&](std::string reason) -> std::optional<std::filesystem::path> {
        log::error(kWhere, "cannot write " + target.string() + ": " + reason);
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return fail("not a plain file name");
    if (!privateDirectory(dir, why)) return fail(why);

    if (!writeFileAtomically(target, bytes, FileMode::Private, &why)) return fail(why);
    return target;
}

}  // namespace engine::storage
