#include "pomelo/message_handler.h"

#include "pomelo/json_body.h"
#include "pomelo/message.h"
#include "pomelo/pomelo_config.h"
#include "pomelo/protocol.h"

namespace pomelo {

MessageHandler::MessageHandler(PomeloConfig& config, Sender sender)
    : config_(config), sender_(sender), data_(config), handshake_(config, sender), heartbeat_(config, sender) {}

void MessageHandler::handle(std::string_view data, std::string_view) {
    if (cleaned_ || data.empty()) return;
    // Whoever owns the frame may be gone once a package has been dispatched: each package takes
    // its body out first, and what follows it is read from a copy of our own, made (once) before
    // the first dispatch that leaves bytes behind. A frame of one package is not copied whole.
    Bytes own;
    const auto* rest = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t left = data.size();
    const auto alive = life_.watch();
    while (left >= Package::HEADER_LENGTH) {
        const auto head = Package::decodeHead(rest, left);
        const std::size_t need = head->length + Package::HEADER_LENGTH;
        if (left < need) break;
        const Package package{head->type, Bytes(rest + Package::HEADER_LENGTH, rest + need)};
        rest += need;
        left -= need;
        if (left > 0 && own.empty()) {
            own.assign(rest, rest + left);
            rest = own.data();
        }
        dispatch(package);
        if (!alive || cleaned_) return;
    }
    if (left > 0)
        config_.getLogger().echo("FROM MessageHandler : incomplete package dropped, bytes:", static_cast<double>(left));
    heartbeat_.updateTimeout();
}

void MessageHandler::dispatch(const Package& package) {
    switch (package.type) {
        case Package::TYPE_HANDSHAKE: handshake_.handle(package.body, package); break;
        case Package::TYPE_HEARTBEAT: heartbeat_.handle(package.body, package); break;
        case Package::TYPE_DATA: data_.handle(package.body, package); break;
        default: break;  // acknowledgements, kicks and unknown types are not acted on
    }
}

std::optional<Bytes> MessageHandler::createPacket(int type, const nlohmann::json& msg, const std::string& route,
                                                  frame::CallbackHandler::Callback callback) {
    if (cleaned_) return std::nullopt;
    std::optional<std::string> id;
    if (callback) id = config_.getCallbackHandler().register_(std::move(callback));

    Dictionary& dictionary = config_.getDictionary();
    Bytes body;
    const Protobuf& protobuf = dictionary.getProtoBuf();
    if (protobuf.hasEncoder(route)) {
        // A message that misses a required field goes out without body bytes.
        body = protobuf.encode(route, msg).value_or(Bytes{});
    } else {
        body = Protocol::strencode(json_body::dump(msg));
    }

    Message::Route wireRoute = route;
    int compressRoute = 0;
    if (const auto code = dictionary.routeCode(route)) {
        wireRoute = *code;
        compressRoute = 1;
    }

    std::string error;
    auto message = id ? Message::encode(*id, type, compressRoute, wireRoute, body, &error)
                      : Message::encode(std::nullopt, type, compressRoute, wireRoute, body, &error);
    if (!message) {
        config_.getLogger().echo(error);
        return std::nullopt;
    }
    if (message->size() > Package::MAX_CLIENT_BODY_LENGTH) {
        config_.getLogger().echo("FROM MessageHandler : message too long for a package, not sent:", route);
        return std::nullopt;
    }
    return Package::encode(Package::TYPE_DATA, *message);
}

void MessageHandler::onOpen() {
    if (cleaned_) return;
    heartbeat_.onOpen();
    handshake_.onOpen();
}

void MessageHandler::onClose() {
    if (!cleaned_) heartbeat_.onClose();
}

void MessageHandler::disconnect() {
    if (!cleaned_) heartbeat_.disconnect();
}

void MessageHandler::clean() {
    if (cleaned_) return;
    cleaned_ = true;
    data_.clean();
    handshake_.clean();
    heartbeat_.clean();
    sender_ = nullptr;
}

}  // namespace pomelo
