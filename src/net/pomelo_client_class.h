#pragma once
// The server link: one protocol client for the connector, the entry request sent on every
// connection and reconnection, the ids kept under the application-preference group "app", the
// copy of the entry reply's profile into the state store, the room requests, and the translation
// of the bus events and pushes into the connection manager's listener events.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/net/net_loop.h"
#include "engine/storage/preferences.h"
#include "frame/app_ports.h"
#include "frame/set_get_class.h"
#include "pomelo/pomelo_client.h"
#include "pomelo/pomelo_config.h"

namespace net {

// Event code -> handler; the handler gets the event's data (null when it carries none).
using ListenerMap = std::map<std::string, std::function<void(const nlohmann::json&)>>;

struct ConnectorEndpoint {
    std::string host = "127.0.0.1";
    int port = 700;
    bool secure = false;
    std::string caFile;
};

// What every server link needs; owned by the application.
struct ServerLinkServices {
    pomelo::PomeloConfig* pomeloConfig = nullptr;
    engine::net::NetLoop* netLoop = nullptr;
    engine::storage::AppPreferences* appPreferences = nullptr;
    frame::SetGetState* store = nullptr;
    frame::ProcessValues* values = nullptr;
    frame::ScenePort scenes;
    ConnectorEndpoint endpoint;
};

class pomelo_client_class {
public:
    static constexpr const char* ON_MESSAGE = "om";
    static constexpr const char* ON_JOIN_ROOM = "ojr";
    static constexpr const char* ON_ACTOR_JOIN = "oaj";
    static constexpr const char* ON_ACTORS_JOIN = "oasj";
    static constexpr const char* ON_ACTOR_LEAVE = "oal";
    static constexpr const char* ON_JOIN_LOBBY = "ojl";
    static constexpr const char* ON_JOIN_LOBBY_FAIL = "ojlf";
    static constexpr const char* ON_JOIN_ROOM_FAIL = "ojrf";
    static constexpr const char* ON_ERROR = "or";
    static constexpr const char* ON_DISCONNECT = "od";

    static constexpr const char* APP_GROUP = "app";
    static constexpr const char* UID = "UID";
    static constexpr const char* RID = "RID";
    static constexpr const char* SEC_ID = "SEC_ID";
    static constexpr const char* JOIN_TIME = "JOIN_TIME";

    using Callback = std::function<void(const nlohmann::json&)>;

    // Does not connect.
    pomelo_client_class(ServerLinkServices& services, ListenerMap params);
    ~pomelo_client_class();
    pomelo_client_class(const pomelo_client_class&) = delete;
    pomelo_client_class& operator=(const pomelo_client_class&) = delete;

    void connect();
    // Open AND entered.
    bool isConnected() const;
    bool isInLobby() const { return isInLobby_; }
    void request(const std::string& route, const nlohmann::json& body, Callback callback);
    void notify(const std::string& route, const nlohmann::json& body);
    void joinRandomRoom(nlohmann::json options, Callback callback);
    void leaveRoom();

    void setUID(const std::optional<std::string>& uid);
    void setSID(const std::optional<std::string>& sid);
    std::optional<std::string> getSID() const;
    void setRID(const std::optional<std::string>& rid);
    void setTime(const std::optional<std::string>& time);
    std::optional<std::string> getStored(const char* key) const;
    // The stored room id when it names a room (longer than one character).
    std::optional<std::string> storedRoomId() const;

    void destroy();
    void clean();

    // The entry reply's handling, exposed for tests of the server-side shapes.
    void onEntryReply(const nlohmann::json& reply);

private:
    void sendEntry();
    void raise(const char* code, const nlohmann::json& data);
    void store(const char* key, const std::string& value);

    ServerLinkServices& s_;
    ListenerMap params_;
    std::unique_ptr<pomelo::PomeloClient> pomelo_;
    bool isInLobby_ = false;
    engine::Liveness life_;
};

}  // namespace net
