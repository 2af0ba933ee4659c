#pragma once
// Writing a file so that its name holds either what it held before or all of the bytes, never a
// part: the bytes go into "<name>.tmp-<pid>" beside it (created exclusively, no link followed),
// are synced, and the temporary is renamed over the name, then the directory is synced. A write
// killed mid-way leaves only its temporary; removeStaleTemporaries() takes those away when their
// process no longer runs. Writes are synchronous, so a temporary of this process's own id is
// stale as well: call it before the first write into a directory, not during one.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine::storage {

enum class FileMode {
    Private,  // exactly 0600
    Plain,    // as fopen makes a file: 0666 less the process's umask
};

// True when the name holds the bytes; else the file under it is untouched, no temporary stays, and
// error (when given) says why. The parent directories are made as needed. Logs nothing: the
// caller knows what the file is.
bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                         FileMode mode = FileMode::Private, std::string* error = nullptr);

// Removes the temporaries of dir left by writes whose process is gone: those of fileName only,
// or of every name when fileName is empty. Each one removed is logged.
void removeStaleTemporaries(const std::filesystem::path& dir, std::string_view fileName = {});

}  // namespace engine::storage
