#include "net/pomelo_networker.h"

#include "engine/core/log.h"
#include "frame/module_keys.h"

namespace net {

void PhotonCallbackHelper::call(const std::string& code, const nlohmann::json& data) {
    if (code.empty()) return;
    auto it = listeners_.find(code);
    // A code without a handler drops the event, which is how an empty map silences the link.
    if (it == listeners_.end() || !it->second) return;
    auto fn = it->second;  // a handler may install another map
    fn(data);
}

PomeloNetworker::PomeloNetworker(NetworkerServices services) : s_(std::move(services)) { reset(); }

PomeloNetworker::~PomeloNetworker() {
    // Ending life_ comes first because the guarded timers and probe answers capture this object
    // and may still be pending.
    life_.end();
    if (s_.runtime) s_.runtime->timers().cancel(watchdog_);
}

void PomeloNetworker::after(double ms, std::function<void()> fn) {
    if (!s_.runtime) return;
    s_.runtime->timers().after(ms, life_.guard(std::move(fn)));
}

// ---- map and connection ----

void PomeloNetworker::install(ListenerMap map) {
    callbackHandler_.clearListeners();
    callbackHandler_.setListeners(std::move(map));
}

// The three parts of the reconnecting state change together: the kind stops a tick that still
// runs, and renewing lossWatch_ drops the ticks and probe answers that were guarded by it.
void PomeloNetworker::leaveDefaultMap() {
    reconnecting_ = Reconnecting::None;
    watchingLoss_ = false;
    lossWatch_.renew();
}

void PomeloNetworker::setCallbacks(ListenerMap map) {
    leaveDefaultMap();
    install(std::move(map));
}
void PomeloNetworker::setEmptyCallbacks() {
    leaveDefaultMap();
    callbackHandler_.setListeners({});
}
void PomeloNetworker::clearCallbacks() {
    leaveDefaultMap();
    callbackHandler_.clearListeners();
}

void PomeloNetworker::connect() {
    if (client_) client_->connect();
}
void PomeloNetworker::disconnect() {
    if (client_) client_->destroy();
}
void PomeloNetworker::clean() {
    if (client_) client_->clean();
}

void PomeloNetworker::reset() {
    ListenerMap forward;
    for (const char* code : {ON_MESSAGE, ON_JOIN_ROOM, ON_ACTOR_JOIN, ON_ACTORS_JOIN, ON_ACTOR_LEAVE, ON_JOIN_LOBBY,
                             ON_JOIN_LOBBY_FAIL, ON_JOIN_ROOM_FAIL, ON_ERROR, ON_DISCONNECT}) {
        std::string c = code;
        // Each forwarder holds only its code and asks callbackHandler_ when the event comes, so
        // the link need not know that the map has changed.
        forward[c] = [this, c](const nlohmann::json& data) { callbackHandler_.call(c, data); };
    }
    // The old link's last events (its clean) must not reach the new map through the bus.
    client_.reset();
    client_ = std::make_unique<pomelo_client_class>(s_.link, std::move(forward));
}

bool PomeloNetworker::isConnected() const { return client_ && client_->isConnected(); }

void PomeloNetworker::reenter() {
    teardown();
    connect();
    recon();
}

void PomeloNetworker::setUID(const std::optional<std::string>& uid) {
    if (client_) client_->setUID(uid);
}
void PomeloNetworker::setSID(const std::optional<std::string>& sid) {
    if (client_) client_->setSID(sid);
}
void PomeloNetworker::setRID(const std::optional<std::string>& rid) {
    if (client_) client_->setRID(rid);
}

// ---- request wrappers ----

void PomeloNetworker::auth(const nlohmann::json& record, Callback callback) {
    if (isConnected()) client_->request("connector.entryHandler.auth", record, std::move(callback));
}

void PomeloNetworker::isConnectedUser(const nlohmann::json& record, Callback callback) {
    if (isConnected()) client_->request("connector.entryHandler.isConnectedUser", record, std::move(callback));
}

void PomeloNetworker::isUsernameExists(const std::string& name, Callback callback) {
    if (isConnected())
        client_->request("connector.entryHandler.isUsernameExists", {{"username", name}}, std::move(callback));
}

void PomeloNetworker::purchaseChar(const std::string& shortCode, Callback callback) {
    if (isConnected())
        client_->request("connector.entryHandler.purchaseChar", {{"id", shortCode}}, std::move(callback));
}

void PomeloNetworker::boost(Callback callback) {
    if (!isConnected()) return;
    nlohmann::json body = nlohmann::json::object();
    // The link's SID goes along as key when it has one; otherwise the body stays an empty object.
    if (auto key = client_->getSID()) body["key"] = *key;
    client_->request("connector.entryHandler.boost", body, std::move(callback));
}

void PomeloNetworker::updateSkillPoints(nlohmann::json table, Callback callback) {
    if (!isConnected()) return;
    // The table is this method's own copy, since it is changed here: anything but an object
    // becomes {}, and a key field from the caller is overwritten. With the SID "x", {"a":1} is
    // sent as {"a":1,"key":"x"}.
    if (!table.is_object()) table = nlohmann::json::object();
    if (auto key = client_->getSID()) table["key"] = *key;
    client_->request("connector.entryHandler.updateSkillPoints", table, std::move(callback));
}

void PomeloNetworker::replace() {
    if (isConnected()) client_->notify("connector.entryHandler.replaceData", nlohmann::json::object());
}

void PomeloNetworker::notify(const std::string& route, const nlohmann::json& body) {
    if (isConnected()) client_->notify(route, body);
}

void PomeloNetworker::joinRandomRoom(nlohmann::json options, Callback callback, std::function<void()> notConnected) {
    // The other wrappers drop a call silently; this one can tell the caller, and does so before it
    // returns.
    if (!isConnected()) {
        if (notConnected) notConnected();
        return;
    }
    client_->joinRandomRoom(options.is_object() ? std::move(options) : nlohmann::json::object(), std::move(callback));
}

void PomeloNetworker::leaveRoom() {
    if (!isConnected()) return;
    // The map is emptied before the request, so events brought on by leaving find no handler. This
    // also ends a reconnecting map, so the caller has to install a new one for what follows.
    setEmptyCallbacks();
    client_->leaveRoom();
}

// ---- defaults and probes ----

void PomeloNetworker::recon() {
    if (!s_.runtime) return;
    // At most one watchdog is pending: arming it again cancels the earlier one, so the wait counts
    // from the latest call. It fires once and does not arm itself again.
    s_.runtime->timers().cancel(watchdog_);
    watchdog_ = s_.runtime->timers().after(kEntryWatchdogMs, life_.guard([this] {
        if (!isConnected()) connect();
    }));
}

// Makes a single attempt; a further one has to come from another event or from the watchdog. After
// an error at 0 ms, first runs at 2000 ms, and a positive probe then connects and sets the
// watchdog for 20000 ms after that.
void PomeloNetworker::retryWhenReachable(double ms, std::function<void()> first, std::function<void()> unreachable) {
    after(ms, [this, first, unreachable] {
        if (first) first();
        if (isConnected()) return;
        networkConnection([this, unreachable](bool reachable) {
            if (reachable) {
                connect();
                recon();
            } else if (unreachable) {
                unreachable();
            }
        });
    });
}

void PomeloNetworker::defaultCallbacks(bool connectNow, Callback onJoin, std::function<void()> onErrOrDisc,
                                       std::function<void(const std::optional<std::string>&)> onStatus) {
    // The null argument is onRefused, so under this map a refused entry ends in the disconnection
    // notice.
    installReconnecting(Reconnecting::WithNotice, connectNow, std::move(onJoin), nullptr, std::move(onErrOrDisc),
                        std::move(onStatus));
}

void PomeloNetworker::reconnectCallbacks(Callback onJoin, std::function<void()> onRefused) {
    installReconnecting(Reconnecting::Quietly, true, std::move(onJoin), std::move(onRefused), nullptr, nullptr);
}

void PomeloNetworker::installReconnecting(Reconnecting kind, bool connectNow, Callback onJoin,
                                          std::function<void()> onRefused, std::function<void()> onErrOrDisc,
                                          std::function<void(const std::optional<std::string>&)> onStatus) {
    auto status = [onStatus](const char* text) -> std::function<void()> {
        // Without onStatus the result is an empty function, not a wrapper round one, so the null
        // tests in retryWhenReachable work and an empty onStatus is never called.
        if (!onStatus) return nullptr;
        return [onStatus, text] { onStatus(std::string(text)); };
    };
    ListenerMap map;
    map[ON_JOIN_LOBBY] = [this, onJoin, onRefused](const nlohmann::json& reply) {
        // Success and refusal arrive on the same event. The presence of an error field is enough
        // for a refusal, whatever it holds, and so is a reply that is not an object.
        if (!reply.is_object() || reply.contains("error")) {
            // The server would refuse the same ids at every reconnection: say so rather than cycle.
            // Run from a timer, since the teardown that follows replaces the link whose reply this is.
            if (s_.runtime) s_.runtime->timers().cancel(watchdog_);
            engine::log::warn("PomeloNetworker", "the entry was refused");
            if (onRefused) after(0, onRefused);
            else after(0, [this] { showDisconnection(); });
            return;
        }
        if (onJoin) onJoin(reply);
        if (s_.runtime) s_.runtime->timers().cancel(watchdog_);
    };
    // The delayed retries run to their end even when the map has been replaced meanwhile.
    map[ON_ERROR] = [this, onErrOrDisc, status](const nlohmann::json&) {
        if (onErrOrDisc) onErrOrDisc();
        retryWhenReachable(kErrorRetryMs, status("Connecting to server..."), status("Not connected to Internet!"));
    };
    map[ON_DISCONNECT] = [this, onErrOrDisc](const nlohmann::json&) {
        if (onErrOrDisc) onErrOrDisc();
        // A loss goes to the watch and not to retryWhenReachable, because it is retried many times
        // and measured from its start.
        watchLostConnection();
    };
    map[ON_JOIN_LOBBY_FAIL] = [this, status](const nlohmann::json&) {
        retryWhenReachable(kDisconnectRetryMs, nullptr, status("Not connected to Internet."));
    };
    // A reconnecting map that replaces one keeps a lost-connection watch going.
    const bool watching = reconnecting_ != Reconnecting::None && watchingLoss_;
    // leaveDefaultMap would end the watch, so watching is read before it and the call is skipped
    // when there is a watch to keep. A quiet map installed 9000 ms after a loss thus inherits the
    // running ticks; they read the new kind at their next turn, and the notice no longer comes.
    if (!watching) leaveDefaultMap();
    install(std::move(map));
    // Has to follow leaveDefaultMap, which sets None; the ticks stop when they find that value.
    reconnecting_ = kind;
    if (connectNow) {
        connect();
        recon();
    }
}

void PomeloNetworker::watchLostConnection() {
    if (watchingLoss_) return;  // the first loss since the player was last entered counts
    watchingLoss_ = true;
    // Drops whatever an earlier watch left pending, so that a single chain of ticks runs.
    lossWatch_.renew();
    const double lostAt = nowMs();
    // The time of the loss travels with the ticks, so further losses during the watch do not move
    // the start of the wait.
    after(kDisconnectRetryMs, lossWatch_.guard([this, lostAt] { lostConnectionTick(lostAt); }));
}

// One link of a chain that ends at entry, at a change to another kind of map or at the notice.
// With lostNoticeMs at 20000 and a tick every 3000 ms, the sixth tick at 18000 still probes and
// the seventh at 21000 shows the notice: the limit is tested only at ticks. Under the quiet map
// the chain has no time limit.
void PomeloNetworker::lostConnectionTick(double lostAtMs) {
    if (reconnecting_ == Reconnecting::None || isConnected()) {
        watchingLoss_ = false;
        return;
    }
    if (reconnecting_ == Reconnecting::WithNotice && nowMs() - lostAtMs >= s_.lostNoticeMs) {
        watchingLoss_ = false;
        engine::log::warn("PomeloNetworker", "the connection stays lost; showing the disconnection notice");
        showDisconnection();
        return;
    }
    // The protocol client's own attempts pause after a quick failure; this connect resumes them.
    networkConnection(lossWatch_.guard([this](bool reachable) {
        // The player may have been entered while the probe was under way, so this is tested again
        // before connecting.
        if (reachable && !isConnected()) {
            connect();
            recon();
        }
    }));
    // The next tick is set without waiting for the probe, so a slow or absent answer cannot stall
    // the watch.
    after(kDisconnectRetryMs, lossWatch_.guard([this, lostAtMs] { lostConnectionTick(lostAtMs); }));
}

void PomeloNetworker::networkConnection(std::function<void()> callback, std::function<void()> errorback) {
    // Without a net loop neither callback runs, whereas the TCP form below still answers false.
    if (!s_.link.netLoop) return;
    s_.link.netLoop->http().get(bucketUrl("aa/donotdelete.txt"),
                                life_.guard([callback, errorback](const engine::net::HttpResponse& r) {
                                    if (r.isError) {
                                        if (errorback) errorback();
                                    } else if (callback) {
                                        callback();
                                    }
                                }));
}

void PomeloNetworker::networkConnection(std::function<void(bool)> result) {
    // Without a probe the answer comes inside the call, so a caller must be ready for result
    // before this returns.
    if (!s_.tcpProbe) {
        if (result) result(false);
        return;
    }
    s_.tcpProbe->probe(s_.fileStore.host, s_.fileStore.probePort, life_.guard([result](bool reachable) {
        if (result) result(reachable);
    }));
}

// ---- notices ----

void PomeloNetworker::teardown() {
    // The handlers go first, so that the closing of the old link is not answered by a reconnecting
    // map with a retry. reset comes last because disconnect and clean act on the link it replaces.
    setEmptyCallbacks();
    // The new link stays unconnected until somebody connects it: no watchdog of the old one does.
    if (s_.runtime) s_.runtime->timers().cancel(watchdog_);
    disconnect();
    clean();
    reset();
}

void PomeloNetworker::showDisconnection() {
    teardown();
    auto* p = popup();
    if (!p) return;
    frame::PopupParams params;
    params.title = "Disconnected!";
    params.text = "Please check your internet connection";
    // The release handler holds its own copy of the scene functions, so it does not need this
    // object when the player closes the pop-up later.
    auto scenes = s_.link.scenes;
    params.onRelease = [scenes] {
        if (scenes.gotoScene) scenes.gotoScene(frame::keys::LOADING_SCENE, "", {{"canConnect", false}});
    };
    p->show(params);
}

void PomeloNetworker::showMaintenance() {
    teardown();
    auto* p = popup();
    if (!p) return;
    frame::PopupParams params;
    params.title = "Under Maintenance!";
    params.text = "Please Try Again After SomeTime";
    params.maintenance = true;
    // Only the pointer is captured, so the outside services must live as long as the pop-up may
    // call this handler.
    auto* outside = s_.outside;
    params.onRelease = [outside] {
        if (outside) outside->exitApp(0);
    };
    p->show(params);
}

void PomeloNetworker::showAppUpdateAvailable() {
    teardown();
    auto* p = popup();
    if (!p) return;
    frame::PopupParams params;
    params.title = "Update Available!";
    params.text = " There's a new version available for update. \n                 Please update the game. ";
    params.appUpdate = true;
    // The address is chosen when the notice is shown, not at its release; without an isIOS
    // function it is the Android one.
    const std::string url = (s_.isIOS && s_.isIOS()) ? s_.iosStoreUrl : s_.androidStoreUrl;
    auto* outside = s_.outside;
    params.onRelease = [outside, url] {
        if (outside) outside->openUrl(url);
    };
    p->show(params);
}

void PomeloNetworker::showQuit() {
    // Unlike the notices above, this one and the next two leave the connection and the listener
    // map as they are.
    if (auto* p = popup()) p->show({.quit = true}, true);
}

void PomeloNetworker::showFLike() {
    if (auto* p = popup()) p->show({.facebook = true}, true);
    // Logging does not depend on the pop-up: the call is made even when there was none to show.
    if (auto* a = s_.analytics ? s_.analytics() : nullptr) a->logFacebookLike();
}

void PomeloNetworker::showRateUs() {
    if (auto* p = popup()) p->show({.rateUs = true}, true);
    if (auto* a = s_.analytics ? s_.analytics() : nullptr) a->logRateShow();
}

void PomeloNetworker::reload() {
    // Reaches the same end as releasing the disconnection notice, without waiting for the player:
    // the pop-up goes, the link is replaced and the loading scene gets canConnect false.
    if (auto* p = popup()) p->destroy();
    teardown();
    if (s_.link.scenes.gotoScene) s_.link.scenes.gotoScene(frame::keys::LOADING_SCENE, "", {{"canConnect", false}});
}

bool PomeloNetworker::isShowingDisconnection() const {
    // The answer is the shared pop-up's own state, whichever notice it holds; without a pop-up it
    // is false.
    auto* p = popup();
    return p && p->isShowing();
}

}  // namespace net
