#include "pomelo/data_handler.h"

#include "pomelo/json_body.h"
#include "pomelo/pomelo_config.h"
#include "pomelo/protocol.h"

namespace pomelo {

std::optional<nlohmann::json> DataHandler::decodeBody(const Message& message) const {
    auto& logger = config_->getLogger();
    const auto* route = std::get_if<std::string>(&message.route);
    const auto& protobuf = config_->getDictionary().getProtoBuf();
    if (route && protobuf.hasDecoder(*route)) {
        auto decoded = protobuf.decode(*route, message.body);
        if (!decoded) logger.echo("FROM DataHandler : body does not fit its schema, dropped:", *route);
        return decoded;
    }
    auto parsed = json_body::parse(textView(message.body), config_->getBodyLimits());
    switch (parsed.status) {
        case json_body::Parsed::Status::Ok: return std::move(parsed.value);
        case json_body::Parsed::Status::TooLarge:
            logger.echo("FROM DataHandler : body too large, dropped:", static_cast<double>(message.body.size()));
            return std::nullopt;
        case json_body::Parsed::Status::TooDeep:
            logger.echo("FROM DataHandler : body nested too deep, dropped");
            return std::nullopt;
        case json_body::Parsed::Status::NotJson: break;
    }
    auto pieces = nlohmann::json::array();
    for (auto& piece : Protocol::strdecode2(message.body).second) pieces.push_back(json_body::validUtf8(piece));
    return pieces;
}

void DataHandler::handle(const Bytes& body, const Package&) {
    if (!config_) return;
    auto message = Message::decode(body);
    if (!message) {
        config_->getLogger().echo("FROM DataHandler : unreadable message dropped");
        return;
    }
    if (message->type != Message::TYPE_PUSH && message->type != Message::TYPE_RESPONSE) return;

    nlohmann::json data;
    if (const auto* code = std::get_if<std::uint32_t>(&message->route)) {
        if (const std::string* text = config_->getDictionary().routeText(*code)) message->route = *text;
    }
    if (std::holds_alternative<std::uint32_t>(message->route)) {
        // A code the stored dictionary does not know: nobody can read the body.
        data = nlohmann::json::object();
    } else {
        auto decoded = decodeBody(*message);
        if (!decoded) return;
        data = std::move(*decoded);
    }

    PomeloConfig& config = *config_;
    if (message->type == Message::TYPE_PUSH) {
        const std::string name = message->routeName();
        if (name.empty()) return;
        config.getRuntime().dispatcher().run("push", [&] { config.getEmitter().emit(name, std::move(data)); });
        return;
    }
    // Taken out before it runs, so it runs at most once even if it sends new requests.
    auto& callbacks = config.getCallbackHandler();
    const std::string id = std::to_string(message->id);
    auto callback = callbacks.getCallback(id);
    if (!callback || !*callback) return;
    callbacks.unregister(id);
    config.getRuntime().dispatcher().run("response", [&] { (*callback)(data); });
}

void DataHandler::clean() {
    if (config_) config_->getDictionary().clean();
    config_ = nullptr;
}

}  // namespace pomelo
