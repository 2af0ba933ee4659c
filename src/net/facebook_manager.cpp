/*
 * Puts log-ins, graph requests and dialogs through the plug-in one at a time. The public calls
 * build a Request for facebookRequest, which stores its callbacks under a new process id and
 * starts the plug-in. The plug-in's events come back through onPluginEvent, which decides between
 * success and failure, and completeFacebookReqest then frees the manager, runs the matching
 * callback and submits the waiting request.
 */
#include "net/facebook_manager.h"

#include "engine/core/log.h"

namespace net {

const std::vector<std::string>& facebookManager::permissions() {
    static const std::vector<std::string> list = {"email", "user_friends"};
    return list;
}

facebookManager::facebookManager(FacebookManagerServices services) : s_(std::move(services)) {
    (void)queueCounter_;  // stays 0: one slot is all the queue ever uses
    // On this way out facebook_ stays null: getAccessToken gives nothing and facebookRequest drops
    // what it gets.
    if (s_.simulator || !s_.runtime) return;
    s_.runtime->timers().after(kPluginLoadDelayMs, life_.guard([this] {
        if (s_.loadPlugin) facebook_ = s_.loadPlugin();
        if (!facebook_) engine::log::warn("facebookManager", "no social-network plug-in");
    }));
}

std::optional<std::string> facebookManager::getAccessToken() const {
    if (!facebook_) return std::nullopt;
    auto token = facebook_->getCurrentAccessToken();
    // An empty token counts as no token, so the next graph request or dialog logs in first.
    if (!token || token->token.empty()) return std::nullopt;
    return token->token;
}

void facebookManager::login(SocialCallback callback, SocialCallback errorback) {
    Request r;
    r.login = true;
    r.callback = std::move(callback);
    r.errorback = std::move(errorback);
    facebookRequest(std::move(r));
}

void facebookManager::request(engine::native::SocialRequestArgs args, SocialCallback callback) {
    // The step owns its arguments and copies them into the request, because it may run long after
    // this call has returned, once the log-in has answered.
    auto graph = [this, args = std::move(args), callback] {
        Request r;
        r.request = args;
        r.callback = callback;
        r.errorback = callback;
        facebookRequest(std::move(r));
    };
    if (getAccessToken()) return graph();
    login(life_.guard([graph](const SocialEvent&) { graph(); }), callback);
}

void facebookManager::showDialog(std::string action, nlohmann::json options, SocialCallback callback) {
    auto dialog = [this, action = std::move(action), options = std::move(options), callback] {
        Request r;
        r.dialog = Dialog{action, options};
        r.callback = callback;
        facebookRequest(std::move(r));
    };
    if (getAccessToken()) return dialog();
    login(life_.guard([dialog](const SocialEvent&) { dialog(); }));
}

void facebookManager::facebookRequest(Request request) {
    if (!facebook_) return;
    if (currentProcess_) {
        // Busy: the request waits, replacing the one that waited; one already taken from the
        // queue keeps its place.
        if (!request.fromQueue) {
            request.fromQueue = true;
            queue_ = std::move(request);
        }
        return;
    }
    if (request.fromQueue) queue_.reset();
    // The id and the callbacks are stored before the plug-in is called, so that an answer arriving
    // during the call finds them.
    const int id = createProcessId();
    currentProcess_ = id;
    requestCallbackList_[id] = {std::move(request.callback), std::move(request.errorback)};
    facebook_->setListener(life_.guard([this](const SocialEvent& e) { onPluginEvent(e); }));
    if (request.login) facebook_->login(permissions());
    else if (request.request) facebook_->request(*request.request);
    else if (request.dialog) facebook_->showDialog(request.dialog->action, request.dialog->options);
}

void facebookManager::onPluginEvent(const SocialEvent& e) {
    if (e.name == "session") {
        // A session event that is neither of these phases nor an error changes nothing, and the
        // log-in goes on waiting.
        if (e.phase == "login") completeFacebookReqest(e, false);
        // A failed log-in ends the request too, or the manager would stay busy for good.
        else if (e.phase == "loginCancelled" || e.isError) completeFacebookReqest(e, true);
        return;
    }
    if (e.name == "request") return completeFacebookReqest(e, e.isError);
    if (e.name == "dialog") return completeFacebookReqest(e, false);
    // Any other event: an error is a failure, not a success.
    if (e.isError || e.didComplete == false) completeFacebookReqest(e, true);
}

void facebookManager::completeFacebookReqest(const SocialEvent& event, bool failed) {
    SocialCallback callback, errorback;
    if (currentProcess_) {
        auto it = requestCallbackList_.find(*currentProcess_);
        if (it != requestCallbackList_.end()) {
            // The callbacks are taken out and the entry erased before either runs, since a
            // callback may itself make a new request.
            std::tie(callback, errorback) = std::move(it->second);
            requestCallbackList_.erase(it);
        }
    }
    // Freed before the callback: after a log-in, the callback starts its graph request or dialog
    // at once instead of queueing it. That follow-up therefore goes ahead of a request that was
    // already waiting.
    currentProcess_.reset();
    if (failed) {
        if (errorback) errorback(event);
    } else if (callback) {
        callback(event);
    }
    // Passed as a copy, because facebookRequest clears the slot when it starts the request. If the
    // callback has made the manager busy again, the request stays in the slot until the next
    // completion.
    if (queue_) facebookRequest(*queue_);
}

}  // namespace net
