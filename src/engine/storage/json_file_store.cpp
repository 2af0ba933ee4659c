#include "engine/storage/json_file_store.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/log.h"
#include "engine/storage/atomic_file.h"

namespace engine::storage {
namespace {

constexpr const char* kWhere = "storage";

}  // namespace

JsonFileStore::JsonFileStore(std::filesystem::path file, JsonLimits limits) : file_(std::move(file)), limits_(limits) {
    removeStaleTemporaries(file_.parent_path(), file_.filename().string());
    load();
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
    std::string failure;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (writeFileAtomically(file_, bytes, FileMode::Private, &failure)) return true;
    log::error(kWhere, "cannot write " + file_.string() + ": " + failure);
    return false;
}

}  // namespace engine::storage
