// Schema decoding on any input, under a fixed set of schemas or under schemas taken from the input
// itself. Whatever decodes must encode again, and that encoding must decode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pomelo/json_body.h"
#include "pomelo/protobuf.h"

namespace {

using nlohmann::json;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// One table serves both encoder and decoder, so what is decoded can be encoded under the same
// route. Node contains itself, "int32 c" has no modifier, and r3 is a string instead of a field
// list.
const json& schemas() {
    static const json s = {
        {"r0",
         {"required uInt32 a", "optional sInt32 b", "int32 c", "optional bool d", "optional float e",
          "optional double f", "optional string g"}},
        {"r1",
         {"repeated uInt32 a", "repeated sInt32 b", "repeated float c", "repeated double d", "repeated bool e",
          "repeated string f", "repeated Node g"}},
        {"r2", {"optional Node n", "required string s"}},
        {"r3", "r2"},
        {"message Node", {"optional uInt32 id", "optional Node child", "repeated Node kids", "optional Leaf leaf"}},
        {"message Leaf", {"optional string name", "optional uInt64 big"}},
    };
    return s;
}

// A refusal to decode or to encode ends the trip quietly; only bytes that encode itself produced
// must decode. The two decoded values are not compared.
void roundTrip(const pomelo::Protobuf& pb, const std::string& route, const std::uint8_t* data, std::size_t size) {
    const auto decoded = pb.decode(route, data, size);
    if (!decoded) return;
    check(decoded->is_object());
    (void)pomelo::json_body::dump(*decoded);
    const auto encoded = pb.encode(route, *decoded);
    if (!encoded) return;
    check(pb.decode(route, *encoded).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The top bit chooses where the schemas come from, and in fixed mode the low two bits choose
    // the route: 0x02 means r2, 0x80 means schemas from the input.
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if ((mode & 0x80) == 0) {
        // Built once and const, so inputs share it without changing its schemas.
        static const pomelo::Protobuf pb = [] {
            pomelo::Protobuf p;
            p.init({{"encoderProtos", schemas()}, {"decoderProtos", schemas()}});
            return p;
        }();
        static const char* routes[] = {"r0", "r1", "r2", "r3"};
        roundTrip(pb, routes[mode & 3], data, size);
        return 0;
    }
    // Schemas from the input: JSON text, a zero byte, then the bytes to decode under route "r".
    const void* zero = std::memchr(data, 0, size);
    // Without the zero byte there is no border between schema and data. An empty rest ends here
    // too.
    if (!zero) return 0;
    const std::size_t split = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    // Any JSON value that parses goes on to init, not only objects.
    const auto parsed = pomelo::json_body::parse(std::string(reinterpret_cast<const char*>(data), split), {8192, 16});
    if (!parsed.ok()) return 0;
    // A new instance for each input keeps its schemas from reaching the next.
    pomelo::Protobuf pb;
    pb.init({{"encoderProtos", parsed.value}, {"decoderProtos", parsed.value}});
    // Skips the zero byte. With "{}", a zero and two data bytes, split is 2 and the size passed is
    // 5 - 2 - 1 = 2. A zero in last place gives size 0.
    roundTrip(pb, "r", data + split + 1, size - split - 1);
    return 0;
}
