#include "pomelo/handshake_handler.h"

#include "pomelo/json_body.h"
#include "pomelo/pomelo_config.h"
#include "pomelo/protocol.h"

namespace pomelo {

HandShakeHandler::HandShakeHandler(PomeloConfig& config, Sender sender)
    : config_(&config), sender_(std::move(sender)), handshakeBuffer_(firstRequest()) {}

nlohmann::json HandShakeHandler::firstRequest() {
    return {{"sys",
             {{"type", "js-websocket"},
              {"version", "0.0.1"},
              {"protoVersion", "2zWPnSlRsRxjqgcU215Uxg=="},
              {"rsa", nlohmann::json::object()}}},
            {"user", nlohmann::json::object()}};
}

std::optional<Bytes> HandShakeHandler::requestPackage(const nlohmann::json& request, PomeloConfig& config) {
    std::string error;
    auto package = Package::encode(Package::TYPE_HANDSHAKE, Protocol::strencode(json_body::dump(request)), &error);
    if (!package) config.getLogger().echo("FROM HandShakeHandler : handshake not sent:", error);
    return package;
}

void HandShakeHandler::onOpen() {
    if (!config_) return;
    const auto& data = config_->getDictionary().getData();
    auto& sys = handshakeBuffer_["sys"];
    if (config_->getDictionary().hasDict()) {
        const auto it = data.find("dictVersion");
        if (it != data.end() && !it->is_null()) sys["dictVersion"] = *it;
    }
    const auto protos = data.find("protos");
    if (protos != data.end() && protos->is_object()) {
        const auto version = protos->find("version");
        if (version != protos->end() && !version->is_null()) sys["protoVersion"] = *version;
    }
    if (auto package = requestPackage(handshakeBuffer_, *config_)) sendMessage(*package);
}

void HandShakeHandler::handle(const Bytes& body, const Package&) {
    if (!config_) return;
    auto parsed = json_body::parse(Protocol::strdecode(body), config_->getBodyLimits());
    auto& emitter = config_->getEmitter();
    const auto& reply = parsed.value;
    const auto codeIt = parsed.ok() && reply.is_object() ? reply.find("code") : reply.end();
    const bool hasCode = parsed.ok() && reply.is_object() && codeIt != reply.end() && codeIt->is_number();
    const double code = hasCode ? codeIt->get<double>() : 0;

    if (hasCode && code == CODE_OLD_CLIENT) {
        emitter.emit(PomeloConfig::ON::PRIVATE_ERROR, nlohmann::json::array({"client version not fullfill"}));
        return;
    }
    if (!hasCode || code != CODE_OK) {
        emitter.emit(PomeloConfig::ON::PRIVATE_ERROR, nlohmann::json::array({"_handshake fail"}));
        return;
    }
    config_->getDictionary().updateData(reply);
    const auto alive = life_.watch();
    sendMessage(Package::encode(Package::TYPE_HANDSHAKE_ACK));
    // Sending may have torn the client down.
    if (!alive || !config_) return;
    emitter.emit(PomeloConfig::ON::PRIVATE_CONNECT);
}

void HandShakeHandler::sendMessage(const Bytes& bytes) {
    if (sender_) {
        const Sender send = sender_;
        send(bytes);
    }
}

void HandShakeHandler::clean() {
    config_ = nullptr;
    sender_ = nullptr;
    handshakeBuffer_ = nlohmann::json::object();
}

}  // namespace pomelo
