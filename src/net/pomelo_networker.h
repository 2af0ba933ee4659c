#pragma once
// The connection manager: the one way screens, the lobby, the sign-in and the match reach the
// game server. It owns the current server link and one listener map (event code -> handler) that
// whoever takes over the connection replaces whole; it offers a wrapper per server operation (each
// sends only while the player is entered), the reconnecting default map with its entry watchdog,
// the reachability probes, the teardown, and the app-wide notices of the shared pop-up.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/native/outside.h"
#include "engine/net/file_store.h"
#include "engine/net/http_client.h"
#include "engine/net/tcp_probe.h"
#include "frame/app_ports.h"
#include "frame/firebase.h"
#include "net/pomelo_client_class.h"

namespace net {

class PhotonCallbackHelper {
public:
    void setListeners(ListenerMap map) { listeners_ = std::move(map); }
    void clearListeners() { listeners_.clear(); }
    // Runs the map's entry for the code, when there is one.
    void call(const std::string& code, const nlohmann::json& data);
    bool has(const std::string& code) const { return listeners_.count(code) != 0; }
    std::size_t size() const { return listeners_.size(); }

private:
    ListenerMap listeners_;
};

struct NetworkerServices {
    ServerLinkServices link;
    engine::Runtime* runtime = nullptr;
    engine::net::TcpProbe* tcpProbe = nullptr;
    engine::net::FileStoreConfig fileStore;
    std::function<frame::PopupPort*()> popup;
    std::function<frame::Firebase*()> analytics;
    engine::native::OutsideServices* outside = nullptr;
    std::function<bool()> isIOS;
    std::string iosStoreUrl;
    std::string androidStoreUrl;
    // How long after a lost connection the game keeps reconnecting before it shows the
    // disconnection notice (setting server.reconnectNoticeMs).
    double lostNoticeMs = 20000;
};

class PomeloNetworker : public frame::ConnectionNotices {
public:
    static constexpr const char* ON_MESSAGE = pomelo_client_class::ON_MESSAGE;
    static constexpr const char* ON_JOIN_ROOM = pomelo_client_class::ON_JOIN_ROOM;
    static constexpr const char* ON_ACTOR_JOIN = pomelo_client_class::ON_ACTOR_JOIN;
    static constexpr const char* ON_ACTORS_JOIN = pomelo_client_class::ON_ACTORS_JOIN;
    static constexpr const char* ON_ACTOR_LEAVE = pomelo_client_class::ON_ACTOR_LEAVE;
    static constexpr const char* ON_JOIN_LOBBY = pomelo_client_class::ON_JOIN_LOBBY;
    static constexpr const char* ON_JOIN_LOBBY_FAIL = pomelo_client_class::ON_JOIN_LOBBY_FAIL;
    static constexpr const char* ON_JOIN_ROOM_FAIL = pomelo_client_class::ON_JOIN_ROOM_FAIL;
    static constexpr const char* ON_ERROR = pomelo_client_class::ON_ERROR;
    static constexpr const char* ON_DISCONNECT = pomelo_client_class::ON_DISCONNECT;

    static constexpr const char* kBucket = "rududarodirud";
    static constexpr double kEntryWatchdogMs = 20000;
    static constexpr double kErrorRetryMs = 2000;
    static constexpr double kDisconnectRetryMs = 3000;

    using Callback = std::function<void(const nlohmann::json&)>;

    explicit PomeloNetworker(NetworkerServices services);
    ~PomeloNetworker() override;
    PomeloNetworker(const PomeloNetworker&) = delete;
    PomeloNetworker& operator=(const PomeloNetworker&) = delete;

    // --- map and connection ---
    void setCallbacks(ListenerMap map);
    void setEmptyCallbacks();
    void clearCallbacks();
    void connect();
    void disconnect();
    void clean();
    void reset();
    bool isConnected() const;
    // A teardown, then a new connection entered with the stored ids: whatever the server tied to the
    // old connection goes with it. Not from a handler of the link's own events (the link is replaced).
    void reenter();
    void setUID(const std::optional<std::string>& uid);
    void setSID(const std::optional<std::string>& sid);
    void setRID(const std::optional<std::string>& rid);

    // --- request wrappers: nothing is sent and nothing called back unless entered ---
    void auth(const nlohmann::json& record, Callback callback);
    void isConnectedUser(const nlohmann::json& record, Callback callback);
    void isUsernameExists(const std::string& name, Callback callback);
    void purchaseChar(const std::string& shortCode, Callback callback);
    void boost(Callback callback);
    void updateSkillPoints(nlohmann::json table, Callback callback);
    void replace();
    void notify(const std::string& route, const nlohmann::json& body);
    void joinRandomRoom(nlohmann::json options, Callback callback, std::function<void()> notConnected = nullptr);
    void leaveRoom();

    // --- defaults, probes, notices ---
    void defaultCallbacks(bool connectNow, Callback onJoin, std::function<void()> onErrOrDisc,
                          std::function<void(const std::optional<std::string>&)> onStatus);
    // The in-match reconnect's own map, connecting now: it reconnects as the default map does
    // (entry watchdog, retries after an error and after a loss) but never shows the disconnection
    // notice by itself, since the match gives up on its own clock. onJoin runs at each entry;
    // onRefused (from a timer, after the reply) when the server refuses the stored ids.
    void reconnectCallbacks(Callback onJoin, std::function<void()> onRefused);
    // (Re)arms the entry watchdog of the latest default map.
    void recon();
    // The lobby's probe: an HTTP GET of the probe file; any answer calls callback, a transport
    // error calls errorback.
    void networkConnection(std::function<void()> callback, std::function<void()> errorback);
    // The default map's probe: a TCP connection to the file store's host.
    void networkConnection(std::function<void(bool reachable)> result);

    void showDisconnection() override;
    void showMaintenance();
    void showAppUpdateAvailable();
    void showQuit() override;
    void showFLike();
    void showRateUs();
    void reload() override;
    bool isShowingDisconnection() const override;
    // In this order: an empty map, disconnect, clean, a new server link left unconnected.
    void teardown();

    pomelo_client_class* client() { return client_.get(); }
    const engine::net::FileStoreConfig& fileStore() const { return s_.fileStore; }
    // The address of a file in the game's bucket of the file store.
    std::string bucketUrl(const std::string& path) const {
        return s_.fileStore.urlFor(std::string(kBucket) + "/" + path);
    }
    const PhotonCallbackHelper& callbackHandler() const { return callbackHandler_; }

private:
    // Which reconnecting map is in force, if any: the default map, which ends a long loss with the
    // disconnection notice, or the in-match reconnect's, which leaves that to the match.
    enum class Reconnecting { None, WithNotice, Quietly };

    void install(ListenerMap map);
    void installReconnecting(Reconnecting kind, bool connectNow, Callback onJoin, std::function<void()> onRefused,
                             std::function<void()> onErrOrDisc,
                             std::function<void(const std::optional<std::string>&)> onStatus);
    // Another map (or none) replaces the reconnecting one: a lost-connection watch ends with it.
    void leaveDefaultMap();
    // After a loss under a reconnecting map: every kDisconnectRetryMs, while the player is not
    // entered again, probe and connect; under the default map, lostNoticeMs after the loss, the
    // disconnection notice instead.
    void watchLostConnection();
    void lostConnectionTick(double lostAtMs);
    double nowMs() const { return s_.runtime ? s_.runtime->clock().engineMs() : 0; }
    void after(double ms, std::function<void()> fn);
    // After ms, unless entered by then (first runs before that test): probe, then connect and re-arm
    // the watchdog, or run unreachable.
    void retryWhenReachable(double ms, std::function<void()> first, std::function<void()> unreachable);
    frame::PopupPort* popup() const { return s_.popup ? s_.popup() : nullptr; }

    NetworkerServices s_;
    PhotonCallbackHelper callbackHandler_;
    std::unique_ptr<pomelo_client_class> client_;
    engine::TimerId watchdog_ = 0;
    Reconnecting reconnecting_ = Reconnecting::None;
    bool watchingLoss_ = false;
    engine::Liveness lossWatch_;  // renewed whenever a watch starts or ends
    engine::Liveness life_;
};

}  // namespace net
