#pragma once
// A fresh directory under the temporary directory, removed with everything in it at the end.

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace e2e_app {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-e2e-app-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace e2e_app
