#pragma once
// Between the connection handler and the codecs: cuts every received frame into packages and hands
// each to the handler of its type, builds the DATA packages of requests and notifications, and
// starts the handshake when the socket opens. One per connection handler, kept across its
// reconnections.
//
// A listener or callback run from handle may tear the whole client down, this handler included;
// handle stops cutting the frame then.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "frame/callback_handler.h"
#include "pomelo/bytes.h"
#include "pomelo/data_handler.h"
#include "pomelo/handshake_handler.h"
#include "pomelo/heartbeat_handler.h"

namespace pomelo {

class PomeloConfig;

class MessageHandler {
public:
    static constexpr const char* SENDER = "se";

    // sender: sends one package's bytes (the connection handler's).
    MessageHandler(PomeloConfig& config, Sender sender);
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // One socket frame: data is its bytes, one character per byte; type "binary" or "text" (a text
    // frame's characters are taken as bytes too). Packages are dispatched in order as they are cut;
    // an incomplete rest is dropped. Every frame with data then moves the heartbeat deadline.
    void handle(std::string_view data, std::string_view type);

    // The bytes of one DATA package: a REQUEST (the callback is registered and its id used) or a
    // NOTIFY (no callback, no id). Nothing when the message breaks a limit (logged); a request's
    // callback stays registered then, as it does for any request that is never answered.
    std::optional<Bytes> createPacket(int type, const nlohmann::json& msg, const std::string& route,
                                      frame::CallbackHandler::Callback callback = nullptr);

    // The socket opened: stops heartbeat timers left from the previous socket, sends the handshake.
    void onOpen();
    // The socket closed: stops the heartbeat timers.
    void onClose();
    // Stops the heartbeat.
    void disconnect();

    HeartbeatHandler& getHeartbeatObj() { return heartbeat_; }
    HandShakeHandler& getHandShakeObj() { return handshake_; }
    DataHandler& getDataObj() { return data_; }

    // Cleans the data handler (which empties the stored handshake reply), the handshake and
    // heartbeat handlers; afterwards the handler does nothing.
    void clean();
    bool isCleaned() const { return cleaned_; }

private:
    void dispatch(const Package& package);

    PomeloConfig& config_;
    Sender sender_;
    DataHandler data_;
    HandShakeHandler handshake_;
    HeartbeatHandler heartbeat_;
    bool cleaned_ = false;
    engine::Liveness life_;
};

}  // namespace pomelo
