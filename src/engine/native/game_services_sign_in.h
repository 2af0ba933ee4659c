#pragma once
// Stand-in for the phone's game-services sign-in plug-in: initialise, log in (at the person's
// request a drawn prompt shows the made-up account; a test scripts the outcome), log out, the
// connection state and a one-time server auth code for a web client id. Answers come to the
// caller's listener on a later frame. Auth codes are never logged.
//
// The code a stand-in server receives carries the account's player id before its first ':' (a
// real game server would exchange the code with the provider for that id).

#include <functional>
#include <string>

#include "engine/native/sign_in_stand_in.h"

namespace engine::native {

struct GameServicesAccount {
    std::string playerId = "g5200117";
    std::string name = "Sam Rivera";
};

struct GameServicesEvent {
    std::string name;  // "init", "login", "serverAuthCode"
    bool isError = false;
    std::string errorMessage;  // a status name, such as STATUS_CLIENT_RECONNECT_REQUIRED
    std::string code;          // the server auth code
};

class GameServicesSignIn : public SignInStandIn {
public:
    using Listener = std::function<void(const GameServicesEvent&)>;

    // Operation names for script().
    static constexpr const char* kInit = "init";
    static constexpr const char* kLogin = "login";
    static constexpr const char* kAuthCode = "authCode";
    static constexpr const char* kReconnectRequired = "STATUS_CLIENT_RECONNECT_REQUIRED";

    explicit GameServicesSignIn(Runtime& runtime, GameServicesAccount account = {});

    void init(Listener listener);
    // Not at the person's request: succeeds only once the account was chosen in this run.
    void login(bool userInitiated, Listener listener);
    void logout();
    bool isConnected() const { return connected_; }
    void getServerAuthCode(const std::string& serverClientId, Listener listener);

    const GameServicesAccount& account() const { return account_; }
    void setAccount(GameServicesAccount account) { account_ = std::move(account); }

private:
    void answer(Listener listener, GameServicesEvent ev);
    void finishLogin(SignInOutcome outcome, Listener listener);
    static GameServicesEvent failure(const std::string& name, SignInOutcome outcome);

    GameServicesAccount account_;
    bool connected_ = false;
    bool chosen_ = false;  // the person picked the account in this run
};

}  // namespace engine::native
