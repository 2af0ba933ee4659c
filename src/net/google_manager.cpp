/*
 * Leads the plug-in from initialisation through log-in to a server auth code. getAuthCode waits
 * and calls requestCode when the plug-in is connected, and otherwise goes through loginThenRetry,
 * which comes back to getAuthCode after a successful log-in. A "reconnect required" answer sends
 * requestCode round the same loop, with retries_ as the bound shared by all requests.
 */
#include "net/google_manager.h"

#include "engine/core/log.h"

namespace net {

GoogleManager::GoogleManager(GoogleManagerServices services) : s_(std::move(services)) {
    auto load = [this] {
        if (s_.loadPlugin) gpgs_ = s_.loadPlugin();
    };
    // gpgs_ is tested right after this, so load has to have run by the time run returns.
    if (s_.runtime) s_.runtime->dispatcher().run("GoogleManager", load);
    else load();
    if (!gpgs_) engine::log::warn("GoogleManager", "no game-services plug-in");
    init();
}

void GoogleManager::init() {
    if (!gpgs_) return;
    // init_ follows the latest answer: a failed repeat clears an earlier success.
    gpgs_->init(life_.guard([this](const GameServicesEvent& e) { init_ = !e.isError; }));
}

void GoogleManager::login(bool userInitiated, GameServicesCallback callback) {
    if (!gpgs_) return;
    if (!init_) return init();
    gpgs_->login(userInitiated, life_.guard([callback = std::move(callback)](const GameServicesEvent& e) {
        if (callback) callback(e);
    }));
}

void GoogleManager::getAuthCode(const std::string& serverId, GameServicesCallback onSuccess,
                                GameServicesCallback onFail) {
    if (gpgs_ && gpgs_->isConnected() && s_.runtime) {
        s_.runtime->timers().after(kAuthCodeDelayMs, life_.guard([this, serverId, onSuccess, onFail] {
            requestCode(serverId, onSuccess, onFail);
        }));
        return;
    }
    loginThenRetry(serverId, std::move(onSuccess), std::move(onFail));
}

void GoogleManager::requestCode(const std::string& serverId, GameServicesCallback onSuccess,
                                GameServicesCallback onFail) {
    if (!gpgs_) return;
    gpgs_->getServerAuthCode(serverId, life_.guard([this, serverId, onSuccess, onFail](const GameServicesEvent& e) {
        // The count is not kept per request: after three such answers in the run, the fourth goes
        // to onFail, even if it belongs to a different request.
        if (e.isError && e.errorMessage == engine::native::GameServicesSignIn::kReconnectRequired &&
            retries_ < kMaxRetries) {
            ++retries_;
            if (gpgs_) gpgs_->logout();
            if (!s_.runtime) return;
            // With a connected plug-in a retry takes at least 5000 ms: 3000 here, then 2000 in
            // getAuthCode after the log-in.
            s_.runtime->timers().after(kRetryLoginDelayMs, life_.guard([this, serverId, onSuccess, onFail] {
                loginThenRetry(serverId, onSuccess, onFail);
            }));
            return;
        }
        if (e.isError) {
            if (onFail) onFail(e);
            return;
        }
        if (onSuccess) onSuccess(e);
    }));
}

void GoogleManager::loginThenRetry(const std::string& serverId, GameServicesCallback onSuccess,
                                   GameServicesCallback onFail) {
    login(true, [this, serverId, onSuccess, onFail](const GameServicesEvent& e) {
        // A failed log-in ends the chain here without using up a retry.
        if (e.isError) {
            if (onFail) onFail(e);
            return;
        }
        getAuthCode(serverId, onSuccess, onFail);
    });
}

}  // namespace net
