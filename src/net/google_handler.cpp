#include "net/google_handler.h"

namespace net {

nlohmann::json GoogleHandler::failureOf(const GameServicesEvent& e) {
    return {{"name", e.name}, {"isError", e.isError}, {"errorMessage", e.errorMessage}};
}

void GoogleHandler::login(OnRecord onRecord, OnFail onFail) {
    if (!manager_) {
        if (onFail) onFail(nullptr);
        return;
    }
    // Whatever the log-in answers, the auth code is asked for: its own log-in follows when the
    // plug-in is not connected.
    manager_->login(true, [manager = manager_, serverId = serverClientId_, onRecord, onFail](const GameServicesEvent&) {
        manager->getAuthCode(
            serverId,
            [onRecord](const GameServicesEvent& answer) {
                SignInRecord r;
                r.code = answer.code;
                if (onRecord) onRecord(r);
            },
            [onFail](const GameServicesEvent& failure) {
                if (onFail) onFail(failureOf(failure));
            });
    });
}

}  // namespace net
