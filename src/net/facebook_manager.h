#pragma once
// The social-network plug-in's wrapper: one request at a time (log-in, graph request or dialog),
// told apart by a process id; a request made while another is in progress waits in the one queue
// slot, replacing whatever waited there. The plug-in is loaded 2000 ms after the manager is made
// (never in the simulator); without it a request is dropped and its callbacks never run.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/native/social_sign_in.h"

namespace net {

using SocialEvent = engine::native::SocialEvent;
using SocialCallback = std::function<void(const SocialEvent&)>;

struct FacebookManagerServices {
    engine::Runtime* runtime = nullptr;
    // The plug-in, or nullptr when there is none.
    std::function<engine::native::SocialSignIn*()> loadPlugin;
    bool simulator = false;
};

class facebookManager {
public:
    static constexpr double kPluginLoadDelayMs = 2000;
    static const std::vector<std::string>& permissions();

    struct Dialog {
        std::string action;
        nlohmann::json options;
    };
    // One request: exactly one of login, request and dialog is set.
    struct Request {
        SocialCallback callback;
        SocialCallback errorback;
        bool login = false;
        std::optional<engine::native::SocialRequestArgs> request;
        std::optional<Dialog> dialog;
        bool fromQueue = false;
    };

    explicit facebookManager(FacebookManagerServices services);
    facebookManager(const facebookManager&) = delete;
    facebookManager& operator=(const facebookManager&) = delete;

    void login(SocialCallback callback, SocialCallback errorback = nullptr);
    // A graph request; without an access token a log-in comes first, whose failure goes to
    // callback. Both the success and the failure of the graph request go to callback.
    void request(engine::native::SocialRequestArgs args, SocialCallback callback);
    // Without an access token a log-in comes first (its failure is not reported).
    void showDialog(std::string action, nlohmann::json options, SocialCallback callback);
    bool isLogined() const { return getAccessToken().has_value(); }
    std::optional<std::string> getAccessToken() const;

    void facebookRequest(Request request);
    void completeFacebookReqest(const SocialEvent& event, bool failed);
    int createProcessId() { return ++processId_; }
    engine::native::SocialSignIn* getFacebookPlugin() const { return facebook_; }

    std::optional<int> currentProcess() const { return currentProcess_; }
    bool hasWaitingRequest() const { return queue_.has_value(); }

private:
    void onPluginEvent(const SocialEvent& event);

    FacebookManagerServices s_;
    engine::native::SocialSignIn* facebook_ = nullptr;
    std::optional<int> currentProcess_;
    int processId_ = 0;
    std::map<int, std::pair<SocialCallback, SocialCallback>> requestCallbackList_;
    std::optional<Request> queue_;  // slot 1, the only one ever filled
    int queueCounter_ = 0;
    engine::Liveness life_;
};

}  // namespace net
