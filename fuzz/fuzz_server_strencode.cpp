// The undoing of the client's text encoding (every byte of UTF-8 text written again as UTF-8): what
// it accepts must encode back to the very input, and the encoding of any bytes must undo to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "server/wire.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(b);
        } else {
            out.push_back(std::uint8_t(0xC0 | (b >> 6)));
            out.push_back(std::uint8_t(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto undone = server::wire::undoStrencode(input)) {
        const auto again = encode(server::wire::asBytes(*undone));
        check(again.size() == size && std::equal(again.begin(), again.end(), data));
    }
    const auto encoded = encode(input);
    const auto back = server::wire::undoStrencode(encoded);
    check(back.has_value());
    const auto backBytes = server::wire::asBytes(*back);
    check(backBytes.size() == size && std::equal(backBytes.begin(), backBytes.end(), data));
    return 0;
}
