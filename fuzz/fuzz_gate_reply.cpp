// What a gate server sends back, as the gate step reads it: a frame cut into packages, the
// handshake reply and the answer naming the connector. Nothing may crash, and an address that goes
// on must be usable (a host and a port in range, or neither).
#include <cstddef>
#include <cstdint>

#include "pomelo/gate_connecter.h"
#include "pomelo/package.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void readAnswer(const pomelo::Bytes& body, const pomelo::json_body::Limits& limits) {
    const auto answer = pomelo::GateConnecter::readAnswer(body, limits);
    if (!answer) return;
    check(answer->host.has_value() == answer->port.has_value());
    if (answer->host) check(!answer->host->empty() && *answer->port > 0 && *answer->port <= 65535);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pomelo::json_body::Limits limits{};
    const pomelo::Bytes bytes(data, data + size);
    // The input as a whole frame from the gate...
    if (const auto packages = pomelo::Package::decode(bytes)) {
        for (const auto& p : *packages) {
            if (p.type == pomelo::Package::TYPE_HANDSHAKE)
                (void)pomelo::GateConnecter::handshakeAccepted(p.body, limits);
            else if (p.type == pomelo::Package::TYPE_DATA) readAnswer(p.body, limits);
        }
    }
    // ...and as one package's body, so the JSON readers are reached without a valid header.
    (void)pomelo::GateConnecter::handshakeAccepted(bytes, limits);
    readAnswer(bytes, limits);
    return 0;
}
