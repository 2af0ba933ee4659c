#pragma once
// The game-services sign-in plug-in's wrapper: initialisation, log-in and the one-time server auth
// code. The plug-in is loaded when the manager is made and its initialisation starts at once; a
// log-in asked before the initialisation has succeeded only starts it again. A "reconnect
// required" answer to the auth-code request is retried at most three times in a run.

#include <functional>
#include <string>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/native/game_services_sign_in.h"

namespace net {

using GameServicesEvent = engine::native::GameServicesEvent;
using GameServicesCallback = std::function<void(const GameServicesEvent&)>;

struct GoogleManagerServices {
    engine::Runtime* runtime = nullptr;
    // The plug-in, or nullptr when there is none.
    std::function<engine::native::GameServicesSignIn*()> loadPlugin;
};

class GoogleManager {
public:
    static constexpr double kAuthCodeDelayMs = 2000;
    static constexpr double kRetryLoginDelayMs = 3000;
    static constexpr int kMaxRetries = 3;

    explicit GoogleManager(GoogleManagerServices services);
    GoogleManager(const GoogleManager&) = delete;
    GoogleManager& operator=(const GoogleManager&) = delete;

    void init();
    // With the plug-in initialised, its log-in, whose answer goes to callback. Loaded but not
    // initialised: only init runs again and callback is never called. No plug-in: nothing.
    void login(bool userInitiated, GameServicesCallback callback);
    void getAuthCode(const std::string& serverId, GameServicesCallback onSuccess, GameServicesCallback onFail);

    bool initialised() const { return init_; }
    int retriesUsed() const { return retries_; }
    engine::native::GameServicesSignIn* plugin() const { return gpgs_; }

private:
    void requestCode(const std::string& serverId, GameServicesCallback onSuccess, GameServicesCallback onFail);
    // The log-in, then getAuthCode again on success or onFail with the failure.
    void loginThenRetry(const std::string& serverId, GameServicesCallback onSuccess, GameServicesCallback onFail);

    GoogleManagerServices s_;
    engine::native::GameServicesSignIn* gpgs_ = nullptr;
    bool init_ = false;
    int retries_ = 0;  // for the whole run, never reset
    engine::Liveness life_;
};

}  // namespace net
