/*
 * Hands each side its parsed schemas, or an empty set when opts is no object or lacks the key;
 * clear empties both sides.
 */
#include "pomelo/protobuf.h"

namespace pomelo {

void Protobuf::init(const nlohmann::json& opts) {
    const auto pick = [&](const char* key) {
        if (!opts.is_object()) return ProtoSchemas{};
        const auto it = opts.find(key);
        return it == opts.end() ? ProtoSchemas{} : Parser::parse(*it);
    };
    encoder_.init(pick("encoderProtos"));
    decoder_.init(pick("decoderProtos"));
}

void Protobuf::clear() {
    encoder_.init({});
    decoder_.init({});
}

}  // namespace pomelo
