// Socket frames through the receive loop and every package handler, on a client that has accepted
// a handshake with a route dictionary and schemas. Nothing may crash, and every package the client
// sends back must be well formed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pomelo/message_handler.h"
#include "support/protocol_stack.h"

namespace {

using nlohmann::json;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkClientPackage(const pomelo::Bytes& b) {
    // Must come before the header bytes are read, since a shorter package has no complete header.
    check(b.size() >= 4);
    const std::size_t length = (std::size_t{b[1]} << 14) | (std::size_t{b[2]} << 7) | b[3];
    check(length == b.size() - 4);
}

// Builds a package as the server would: one type byte, then the body length in three bytes,
// highest first. A body of 300 bytes gives 0, 1, 44.
std::string serverPackage(int type, const std::string& body) {
    const std::size_t n = body.size();
    std::string out{static_cast<char>(type), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    return out + body;
}

// onChat has both a dictionary code and a server schema, and Item contains repeated Items, so
// nested bodies can be decoded to varying depth.
const json kReply = {
    {"code", 200},
    {"sys",
     {{"heartbeat", 0.01},
      {"timeout", 0.05},
      {"useDict", true},
      {"dict", {{"onChat", 1}, {"connector.entryHandler.entry", 2}}},
      {"dictVersion", "d1"},
      {"useProto", true},
      {"protos",
       {{"version", "p1"},
        {"client", {{"connector.entryHandler.entry", {"required string uid", "optional uInt32 n"}}}},
        {"server",
         {{"onChat", {"optional uInt32 t", "optional string msg", "repeated sInt32 v", "optional Item i"}},
          {"message Item", {"optional double d", "optional float f", "repeated Item more"}}}}}}}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stack is new for each input, so no handshake or dictionary survives from the one before.
    testsupport::ProtocolStack<> stack(testsupport::LogLines::Drop);
    auto& runtime = stack.runtime;
    auto& emitter = stack.emitter;
    auto& config = stack.config;
    // Dumping each event's data makes sure that whatever was decoded can also be written out as
    // JSON.
    auto sink = [](const frame::BusEvent& e) { (void)pomelo::json_body::dump(e.data); };
    for (const char* name : {"onChat", "onActorJoin", "1", "2", "prv_er", "prv_cn"}) emitter.register_(name, sink);

    auto handler =
        std::make_unique<pomelo::MessageHandler>(config, [](const pomelo::Bytes& b) { checkClientPackage(b); });
    // The connection is opened and the handshake reply (type 1) handled before any fuzz data, so
    // the frame meets a client with its routes and schemas loaded.
    handler->onOpen();
    const std::string reply = kReply.dump();
    handler->handle(serverPackage(1, reply), "binary");
    // Leaves requests waiting with callbacks, so that a response in the frame has something to
    // match.
    for (int i = 0; i < 3; ++i)
        handler->createPacket(0, {{"uid", "u"}}, "connector.entryHandler.entry",
                              [](const json& body) { (void)pomelo::json_body::dump(body); });

    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    // An odd first byte sends the frame as text first, an even one as binary. The binary pass
    // below then covers frames whose package type is odd.
    handler->handle(frame, size > 0 && (data[0] & 1) ? "text" : "binary");
    runtime.runFor(200);
    handler->handle(frame, "binary");
    // Opens again on a used handler, then cleans it and feeds the frame once more, as late data
    // would arrive after a close.
    handler->onOpen();
    runtime.runFor(200);
    handler->clean();
    handler->handle(frame, "binary");
    return 0;
}
