// Building a request package, and taking a 300-byte push (JSON body) from its frame to the bus,
// beside parsing that body alone.
#include <benchmark/benchmark.h>

#include <string>

#include "pomelo/message.h"
#include "pomelo/message_handler.h"
#include "pomelo/package.h"
#include "support/allocations.h"
#include "support/protocol_stack.h"

namespace {

using nlohmann::json;

struct Client : testsupport::ProtocolStack<> {
    Client() : ProtocolStack(testsupport::LogLines::Drop) {}
    std::size_t sentBytes = 0;
    pomelo::MessageHandler handler{config, [this](const pomelo::Bytes& b) { sentBytes += b.size(); }};
};

// The body of a state-frame push of the match: 300 bytes of JSON.
std::string pushBody() {
    json body = {{"msg", {{"tm", 123456789}, {"s", std::string(200, 'A')}}}, {"uid", "u-1"}};
    std::string text = body.dump();
    body["pad"] = std::string(300 - text.size() - 9, 'p');
    return body.dump();
}

// That body in its package and message, as the socket delivers it.
std::string pushFrame() {
    const std::string text = pushBody();
    const std::string route = "onChat";
    std::string message;
    message += char(0x06);
    message += char(route.size());
    message += route;
    message += text;
    const std::size_t n = message.size();
    std::string frame;
    frame += char(4);
    frame += char(n >> 16);
    frame += char((n >> 8) & 0xFF);
    frame += char(n & 0xFF);
    frame += message;
    return frame;
}

void BM_BuildRequest(benchmark::State& state) {
    Client client;
    const json msg = {{"uid", "5f2b9c1e7a"}, {"rid", "room-42"}, {"sid", "0123456789abcdef"}};
    for (auto _ : state) {
        auto packet = client.handler.createPacket(pomelo::Message::TYPE_REQUEST, msg, "connector.entryHandler.entry",
                                                  [](const json&) {});
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_BuildRequest);

void BM_DecodePush300(benchmark::State& state) {
    Client client;
    std::size_t heard = 0;
    client.emitter.register_("onChat", [&](const frame::BusEvent& e) { heard += e.data.size(); });
    const std::string frame = pushFrame();
    client.handler.handle(frame, "binary");
    const std::size_t before = bench::allocations();
    for (auto _ : state) client.handler.handle(frame, "binary");
    bench::reportAllocations(state, before);
    benchmark::DoNotOptimize(heard);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodePush300);

// The same body parsed alone by the JSON library: the floor of BM_DecodePush300.
void BM_ParseBody300(benchmark::State& state) {
    const std::string body = pushBody();
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        json value = json::parse(body.begin(), body.end(), nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    bench::reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseBody300);

}  // namespace

BENCHMARK_MAIN();
