/*
 * Carries bytes both ways between a test and a real message handler, without a socket. Outgoing
 * packages land in sent through the callback set in SetUp. Incoming ones are built from the inside
 * out: a body is wrapped as a message, serverPackage adds the header, concat joins several into
 * one frame, and receive hands it to the handler as text. A test calls listen before the step
 * whose events it wants, since earlier ones are not recorded.
 */
#pragma once
// A protocol core on a manual clock (the shared stack of tests/support), a message handler whose
// sender records every package, and helpers that build the server's packages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pomelo/message.h"
#include "pomelo/message_handler.h"
#include "pomelo/package.h"
#include "pomelo/protocol.h"
#include "support/protocol_stack.h"

namespace pomelo_test {

using nlohmann::json;
using pomelo::Bytes;

// Taking int lets letters and hex values share one list; values outside 0 to 255 keep only their
// low eight bits.
inline Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline std::string asText(const Bytes& bytes) { return pomelo::toText(bytes); }

// Server-side packages: a 24-bit big-endian length.
inline Bytes serverPackage(int type, const Bytes& body = {}) {
    // A body of 300 bytes gives the length bytes 00 01 2C.
    const std::size_t n = body.size();
    Bytes out{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
              static_cast<std::uint8_t>(n)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes jsonBytes(const json& value) {
    const std::string text = value.dump();
    return Bytes(text.begin(), text.end());
}

inline Bytes handshakeReply(const json& reply) {
    return serverPackage(pomelo::Package::TYPE_HANDSHAKE, jsonBytes(reply));
}
inline Bytes serverHeartbeat() { return serverPackage(pomelo::Package::TYPE_HEARTBEAT); }

inline Bytes pushMessage(const std::string& route, const Bytes& body) {
    // Flag 0x06 marks a push with a plain route. The route's length has one byte, so it must not
    // exceed 255.
    Bytes out{0x06, static_cast<std::uint8_t>(route.size())};
    out.insert(out.end(), route.begin(), route.end());
    out.insert(out.end(), body.begin(), body.end());
    return serverPackage(pomelo::Package::TYPE_DATA, out);
}

inline Bytes responseMessage(std::uint64_t id, const Bytes& body) {
    auto message = pomelo::Message::encode(id, pomelo::Message::TYPE_RESPONSE, 0, std::monostate{}, body);
    return serverPackage(pomelo::Package::TYPE_DATA, *message);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The handler is destroyed before sent and before the base that holds config, so what it refers to
// outlives it.
struct ProtocolFixture : ::testing::Test, testsupport::ProtocolStack<> {
    std::vector<Bytes> sent;
    std::unique_ptr<pomelo::MessageHandler> handler;
    std::vector<frame::BusEvent> busEvents;

    void SetUp() override {
        handler = std::make_unique<pomelo::MessageHandler>(config, [this](const Bytes& b) { sent.push_back(b); });
    }

    // Records every event of the given names.
    void listen(std::initializer_list<const char*> names) {
        for (const char* name : names)
            emitter.register_(name, [this](const frame::BusEvent& e) { busEvents.push_back(e); });
    }

    void receive(const Bytes& frame) { handler->handle(asText(frame), "binary"); }

    // A socket opens and the server accepts the handshake with this reply.
    void connect(json reply) {
        handler->onOpen();
        receive(handshakeReply(reply));
    }
};

}  // namespace pomelo_test
