#pragma once
// The game services' provider step: a log-in, then a one-time server auth code for the game
// server's web client id, which is the whole sign-in record.

#include <string>

#include "net/google_manager.h"
#include "net/sign_in_provider.h"

namespace net {

class GoogleHandler : public SignInProvider {
public:
    // The manager may be missing (an empty registry entry): every log-in then fails.
    GoogleHandler(GoogleManager* manager, std::string serverClientId)
        : manager_(manager), serverClientId_(std::move(serverClientId)) {}
    void login(OnRecord onRecord, OnFail onFail) override;

    // The plug-in's failure as the sign-in hands it on.
    static nlohmann::json failureOf(const GameServicesEvent& e);

private:
    GoogleManager* manager_;
    std::string serverClientId_;
};

}  // namespace net
