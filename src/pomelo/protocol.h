#pragma once
// Text <-> byte conversions of the wire format.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pomelo/bytes.h"

namespace pomelo::Protocol {

// Each byte of the text is taken as one character U+0000..U+00FF and written in UTF-8, so a text
// that already is UTF-8 comes out encoded twice; the server's decoder expects exactly that.
Bytes strencode(std::string_view text);

// One character per byte, no UTF-8 decoding.
std::string strdecode(const Bytes& bytes);
std::string strdecode(const std::uint8_t* data, std::size_t size);

// The splitter for bodies that are not JSON: an empty text and the pieces. Scanning starts at the
// first "{" or "["; of the control bytes (below 32) the first of each pair is dropped and the
// second closes the current piece; the last piece is always added, even when empty.
std::pair<std::string, std::vector<std::string>> strdecode2(const Bytes& bytes);
std::pair<std::string, std::vector<std::string>> strdecode2(const std::uint8_t* data, std::size_t size);

}  // namespace pomelo::Protocol
