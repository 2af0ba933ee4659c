// Message decoding and the body readers (capped JSON, the splitter) on any input. A message that
// decodes must encode back to the same bytes when its form is the canonical one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "pomelo/data_handler.h"
#include "pomelo/json_body.h"
#include "pomelo/message.h"
#include "support/protocol_stack.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Harness : testsupport::ProtocolStack<> {
    Harness() : ProtocolStack(testsupport::LogLines::Drop, {4096, 16}) {}
    pomelo::DataHandler data{config};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Harness h;
    const auto message = pomelo::Message::decode(bytes, size);
    if (!message) return 0;
    check(message->type >= 0 && message->type <= 7);

    // Canonical: no stray flag bits, no leading zero group in the id, a plain route in ASCII (a
    // wider one would be strencoded on the way back).
    bool asciiRoute = true;
    if (const auto* text = std::get_if<std::string>(&message->route))
        for (char ch : *text) asciiRoute = asciiRoute && static_cast<unsigned char>(ch) < 0x80;
    const bool canonical = message->type <= 3 && (bytes[0] & 0xF0) == 0 && asciiRoute &&
                           !(pomelo::Message::hasId(message->type) && size > 1 && bytes[1] == 0x80);
    if (canonical) {
        const auto again = pomelo::Message::encode(
            pomelo::Message::hasId(message->type) ? std::optional<std::uint64_t>(message->id) : std::nullopt,
            message->type, message->compressRoute, message->route, message->body);
        if (again) check(*again == pomelo::Bytes(bytes, bytes + size));
    }

    if (const auto body = h.data.decodeBody(*message)) {
        const std::string text = pomelo::json_body::dump(*body);
        check(!text.empty());
    }
    return 0;
}
