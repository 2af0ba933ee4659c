#pragma once
// The stand-in server, started on construction in a directory of its own that goes with it.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/server_process.h"

namespace e2e {

class ServerProcess : public testsupport::ServerProcess {
public:
    // extraArgs go after the loopback host, free ports, data directory and ports file.
    explicit ServerProcess(const std::vector<std::string>& extraArgs = {})
        : testsupport::ServerProcess(freshDir(), {{}, "data"}) {
        if (!start(extraArgs)) throw std::runtime_error("the server did not come up: " + log());
    }
    ~ServerProcess() override {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dataDir(), ec);
    }

    int wsPort() const { return port("ws"); }

private:
    static std::filesystem::path freshDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-e2e-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        return tmpl;
    }
};

}  // namespace e2e
