#pragma once
// A file that only the user may read, in a directory that only the user may enter: pictures and
// other things a stand-in hands to the person rather than to the program. The directory is made
// with mode 0700 (an existing one must be a real directory of the user's, not a link); the content
// is written with writeFileAtomically (mode 0600), so a second write replaces the first whole and
// nothing planted under the name is followed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace engine::storage {

// The path written, or nothing (logged, with the reason in error when given).
std::optional<std::filesystem::path> writePrivateFile(const std::filesystem::path& dir, const std::string& name,
                                                      std::span<const std::uint8_t> bytes,
                                                      std::string* error = nullptr);

}  // namespace engine::storage
