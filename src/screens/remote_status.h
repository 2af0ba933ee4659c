#pragma once
// The remote status file of the cloud file store: {test, build}. Read by the start-up screen, and
// before every match by the main menu and the game-over screen.

#include <functional>
#include <optional>
#include <string>

#include "engine/net/http_client.h"

namespace screens {

struct RemoteStatus {
    // False for a transport error, a status other than 200, or a body that is not a JSON object
    // with a boolean `test` (no reader could act on such a file).
    bool available = false;
    bool test = false;            // under maintenance
    std::optional<double> build;  // the latest build code
};

// An HTTP(S) GET of a file below the file store's bucket ("aa/first.txt"); the answer comes later.
using FetchFile =
    std::function<void(const std::string& path, std::function<void(const engine::net::HttpResponse&)> done)>;

// "aa/ios.txt" on iOS, "aa/first.txt" elsewhere (below the game's bucket).
std::string statusFilePath(bool ios);

RemoteStatus readRemoteStatus(const engine::net::HttpResponse& response);

// A newer build than the client's own.
inline bool isNewerBuild(const RemoteStatus& s, int versionCode) { return s.build && *s.build > versionCode; }

}  // namespace screens
