#pragma once
// The stand-in game server and file store on free loopback ports. The player database lives in a
// directory the test keeps, so a restart (stop, then start again) finds every player it had.

#include <filesystem>
#include <utility>

#include "support/server_process.h"

namespace e2e_app {

class StandInServer : public testsupport::ServerProcess {
public:
    explicit StandInServer(std::filesystem::path dataDir)
        : testsupport::ServerProcess(std::move(dataDir), {{"http", "probe"}, "players"}) {}
};

}  // namespace e2e_app
