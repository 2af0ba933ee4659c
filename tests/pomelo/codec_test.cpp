// Byte tables of the package and message layers and the text conversions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pomelo/functions.h"
#include "pomelo/message.h"
#include "pomelo/package.h"
#include "pomelo/protocol.h"

using namespace pomelo;

namespace {

// Compares the codecs' output byte for byte with tables written by hand, so a change to the wire
// format shows up as a differing row. Encoding and decoding have separate tables because the two
// directions differ: client package headers pack the length into 7-bit groups, server headers into
// full bytes. Only message ids are also checked by a round trip. The small helpers here build the
// expected bytes, and the last tests cover the text conversions and the list helpers that count
// from one.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The left side is taken by value, so appending changes a copy and the named parts of a table can
// be reused in several rows.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Round brackets matter here: they give n copies of 'x', whereas braces would make a list of two
// bytes.
Bytes filler(std::size_t n) { return Bytes(n, 'x'); }

}  // namespace

TEST(PackageCodec, ClientHeadersUseSevenBitGroups) {
    struct Case {
        int type;
        std::size_t length;
        Bytes header;
    };
    // The three length bytes hold 7 bits each, highest group first. For 200 that is 1 * 128 + 72,
    // so 0x01 0x48; 16384 is 128 * 128 and moves into the first of them. The largest body fills
    // all three with 0x7F, which makes 2097151.
    const Case cases[] = {
        {Package::TYPE_DATA, 0, bytesOf({0x04, 0x00, 0x00, 0x00})},
        {Package::TYPE_DATA, 127, bytesOf({0x04, 0x00, 0x00, 0x7F})},
        {Package::TYPE_DATA, 128, bytesOf({0x04, 0x00, 0x01, 0x00})},
        {Package::TYPE_DATA, 200, bytesOf({0x04, 0x00, 0x01, 0x48})},
        {Package::TYPE_DATA, 16384, bytesOf({0x04, 0x01, 0x00, 0x00})},
        {Package::TYPE_DATA, Package::MAX_CLIENT_BODY_LENGTH, bytesOf({0x04, 0x7F, 0x7F, 0x7F})},
        {Package::TYPE_HANDSHAKE, 3, bytesOf({0x01, 0x00, 0x00, 0x03})},
        {0x85, 0, bytesOf({0x05, 0x00, 0x00, 0x00})},  // the type keeps 7 bits
    };
    for (const auto& c : cases) {
        const Bytes body = filler(c.length);
        const auto encoded = Package::encode(c.type, body);
        // Has to stop the test, since the next line dereferences the result.
        ASSERT_TRUE(encoded) << c.length;
        const Bytes& out = *encoded;
        ASSERT_EQ(out.size(), 4 + c.length) << c.length;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), c.header) << "length " << c.length;
        EXPECT_EQ(Bytes(out.begin() + 4, out.end()), body);
    }
    // Without a body argument the package is the bare header with length 0.
    EXPECT_EQ(Package::encode(Package::TYPE_HEARTBEAT), bytesOf({0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Package::encode(Package::TYPE_HANDSHAKE_ACK), bytesOf({0x02, 0x00, 0x00, 0x00}));
}

// A body the 7-bit header cannot carry is refused with a reason, never framed with a cut length.
TEST(PackageCodec, BodiesLongerThanTheHeaderCarriesAreRefused) {
    // These are 2097152 and 4194304. The low 21 bits of both are zero, so a header cut to size
    // would announce an empty body and the bytes after it would be read as further packages.
    for (std::size_t length : {Package::MAX_CLIENT_BODY_LENGTH + 1, std::size_t{1} << 22}) {
        std::string error;
        EXPECT_FALSE(Package::encode(Package::TYPE_DATA, filler(length), &error)) << length;
        // The message has to name the refused length, but its wording is left open.
        EXPECT_NE(error.find(std::to_string(length)), std::string::npos) << error;
    }
}

TEST(PackageCodec, ServerHeadersCarryA24BitLength) {
    struct Case {
        Bytes header;
        int type;
        std::size_t length;
    };
    // The same bytes mean another length in this direction: 0x01 0x48 is 256 + 72 = 328 here and
    // 200 in a client header. The type keeps all 8 bits, so 0xFF is 255.
    const Case cases[] = {
        {bytesOf({0x04, 0x00, 0x01, 0x48}), 4, 328},
        {bytesOf({0x04, 0x00, 0x00, 0x7F}), 4, 127},
        {bytesOf({0x03, 0x00, 0x00, 0x00}), 3, 0},
        {bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), 255, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        const auto head = Package::decodeHead(c.header);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->type, c.type);
        EXPECT_EQ(head->length, c.length);
    }
    // A header needs four bytes; with fewer there is no result, not one with a guessed length.
    EXPECT_FALSE(Package::decodeHead(bytesOf({0x04, 0x00, 0x00})));
    EXPECT_FALSE(Package::decodeHead(Bytes{}));
}

TEST(PackageCodec, DecodeListsWholePackagesAndLeavesOutATruncatedOne) {
    // Empty input gives no list at all, which is different from an empty list.
    EXPECT_FALSE(Package::decode(Bytes{}));

    const auto one = Package::decode(bytesOf({0x03, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].type, 3);
    EXPECT_TRUE((*one)[0].body.empty());

    // Three packages, the last announcing 9 bytes with only one present. It is left out without
    // spoiling the two before it.
    const Bytes two = bytesOf({0x04, 0x00, 0x00, 0x02, 'h', 'i', 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x09, 'x'});
    const auto list = Package::decode(two);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].body, bytesOf({'h', 'i'}));
    EXPECT_EQ((*list)[1].type, 3);
}

TEST(MessageCodec, EncodesFlagIdRouteAndBody) {
    const std::string boost = "connector.entryHandler.boost";
    const Bytes routeBytes(boost.begin(), boost.end());
    const Bytes body = Protocol::strencode(R"({"s":"x"})");
    struct Case {
        const char* what;
        std::optional<std::uint64_t> id;
        int type;
        int compress;
        Message::Route route;
        Bytes expected;
    };
    // The first byte is the type shifted left by one, with the compress flag in the lowest bit: a
    // push of type 3 gives 0x06. Ids use 7-bit groups, highest first, with the top bit set on all
    // but the last, so 300 = 2 * 128 + 44 becomes 0x82 0x2C. A text route follows its length byte,
    // counted after strencode, and a compressed one is two bytes, high byte first. Notify and push
    // carry no id, and a response drops its route.
    const Case cases[] = {
        {"request", 5, Message::TYPE_REQUEST, 0, boost, bytesOf({0x00, 0x05, 0x1C}) + routeBytes + body},
        {"gate query", 4, Message::TYPE_REQUEST, 0, std::string("gate.gateHandler.queryEntry"),
         bytesOf({0x00, 0x04, 0x1B}) + Bytes({'g', 'a', 't', 'e', '.', 'g', 'a', 't', 'e', 'H', 'a', 'n', 'd', 'l',
                                              'e', 'r', '.', 'q', 'u', 'e', 'r', 'y', 'E', 'n', 't', 'r', 'y'}) +
             body},
        {"notify", std::nullopt, Message::TYPE_NOTIFY, 0, boost, bytesOf({0x02, 0x1C}) + routeBytes + body},
        {"id 0", 0, Message::TYPE_REQUEST, 0, std::string("a"), bytesOf({0x00, 0x00, 0x01, 'a'}) + body},
        {"id 127", 127, Message::TYPE_REQUEST, 0, std::string("a"), bytesOf({0x00, 0x7F, 0x01, 'a'}) + body},
        {"id 128", 128, Message::TYPE_REQUEST, 0, std::string("a"), bytesOf({0x00, 0x81, 0x00, 0x01, 'a'}) + body},
        {"id 300", 300, Message::TYPE_REQUEST, 0, std::string("a"), bytesOf({0x00, 0x82, 0x2C, 0x01, 'a'}) + body},
        {"compressed", 7, Message::TYPE_REQUEST, 1, std::uint32_t{3}, bytesOf({0x01, 0x07, 0x00, 0x03}) + body},
        {"compressed max", std::nullopt, Message::TYPE_NOTIFY, 1, std::uint32_t{65535},
         bytesOf({0x03, 0xFF, 0xFF}) + body},
        {"no route", std::nullopt, Message::TYPE_NOTIFY, 0, std::monostate{}, bytesOf({0x02, 0x00}) + body},
        {"push", std::nullopt, Message::TYPE_PUSH, 0, std::string("onChat"),
         bytesOf({0x06, 0x06, 'o', 'n', 'C', 'h', 'a', 't'}) + body},
        {"response", 9, Message::TYPE_RESPONSE, 0, std::string("ignored"), bytesOf({0x04, 0x09}) + body},
        {"route strencoded", std::nullopt, Message::TYPE_NOTIFY, 0, std::string("\xC3\xA9"),
         bytesOf({0x02, 0x04, 0xC3, 0x83, 0xC2, 0xA9}) + body},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto out = Message::encode(c.id, c.type, c.compress, c.route, body, &error);
        ASSERT_TRUE(out) << c.what << ": " << error;
        EXPECT_EQ(*out, c.expected) << c.what;
    }
    // The callback registry hands ids out as texts.
    EXPECT_EQ(Message::encode(std::string("125"), Message::TYPE_REQUEST, 0, std::string("a")),
              bytesOf({0x00, 0x7D, 0x01, 'a'}));
}

TEST(MessageCodec, RefusesWhatBreaksALimit) {
    struct Case {
        int type;
        int compress;
        Message::Route route;
        const char* error;
    };
    // The limits are one byte for the length of a text route and two for a route number, so 256
    // and 65536 are the first values refused. With the compress flag set, the route must be a
    // number.
    const Case cases[] = {
        {Message::TYPE_REQUEST, 1, std::string("connector.entryHandler.entry"), "error flag for number route!"},
        {Message::TYPE_REQUEST, 1, std::uint32_t{65536}, "route number is overflow"},
        {Message::TYPE_NOTIFY, 0, std::string(256, 'r'), "route maxlength is overflow"},
        // 128 bytes of 0xE9 become 256 after strencode.
        {Message::TYPE_NOTIFY, 0, std::string(128, '\xE9'), "route maxlength is overflow"},
        {7, 0, std::string("a"), "unkonw message _type: 7"},
        {-1, 0, std::string("a"), "unkonw message _type: -1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Message::encode(std::uint64_t{1}, c.type, c.compress, c.route, {}, &error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The other side of the limit: 255 characters still fit the length byte.
    EXPECT_TRUE(Message::encode(std::nullopt, Message::TYPE_NOTIFY, 0, std::string(255, 'r'), {}, &error));
    // An id given as text must be a number; "x1" is refused.
    EXPECT_FALSE(Message::encode(std::string("x1"), Message::TYPE_REQUEST, 0, std::string("a")));
}

TEST(MessageCodec, DecodesWhatTheServerSends) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint64_t id;
        int type;
        int compress;
        Message::Route route;
        Bytes body;
    };
    // Fields that a type does not carry come back as id 0 and an empty route. 0xF6 is 1111 0110 in
    // bits: the flag is 0, the next three bits give type 3, and the upper four are ignored. 0x0A
    // gives type 5, which is none of the known ones, so everything after the flag byte becomes the
    // body. The route code 0x01 0x02 is 256 + 2 = 258.
    const Case cases[] = {
        {"push plain", bytesOf({0x06, 0x02, 'o', 'n', '{', '}'}), 0, Message::TYPE_PUSH, 0, std::string("on"),
         bytesOf({'{', '}'})},
        {"push compressed", bytesOf({0x07, 0x01, 0x02, 'b'}), 0, Message::TYPE_PUSH, 1, std::uint32_t{258},
         bytesOf({'b'})},
        {"push empty route", bytesOf({0x06, 0x00}), 0, Message::TYPE_PUSH, 0, std::string(), {}},
        {"response", bytesOf({0x04, 0x05, '{', '}'}), 5, Message::TYPE_RESPONSE, 0, std::monostate{},
         bytesOf({'{', '}'})},
        {"response id 300", bytesOf({0x04, 0x82, 0x2C}), 300, Message::TYPE_RESPONSE, 0, std::monostate{}, {}},
        {"high flag bits ignored", bytesOf({0xF6, 0x00, 'z'}), 0, Message::TYPE_PUSH, 0, std::string(), bytesOf({'z'})},
        {"request", bytesOf({0x00, 0x01, 0x01, 'r', 'b'}), 1, Message::TYPE_REQUEST, 0, std::string("r"),
         bytesOf({'b'})},
        {"unknown type", bytesOf({0x0A, 0x01, 0x02}), 0, 5, 0, std::monostate{}, bytesOf({0x01, 0x02})},
    };
    for (const auto& c : cases) {
        const auto m = Message::decode(c.bytes);
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->id, c.id) << c.what;
        EXPECT_EQ(m->type, c.type) << c.what;
        EXPECT_EQ(m->compressRoute, c.compress) << c.what;
        EXPECT_EQ(m->route, c.route) << c.what;
        EXPECT_EQ(m->body, c.body) << c.what;
    }
}

TEST(MessageCodec, UnreadableMessagesGiveNothing) {
    const Bytes cases[] = {
        {},
        bytesOf({0x04}),                                                                    // response without id
        bytesOf({0x04, 0x85}),                                                              // id ends inside a group
        bytesOf({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),  // more than 64 bits
        bytesOf({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x9A, 0x30}),        // 10 groups, 66 bits
        bytesOf({0x06}),                                                                    // push without route length
        bytesOf({0x06, 0x05, 'a', 'b'}),  // route longer than the rest
        bytesOf({0x07, 0x01}),            // half a route code
    };
    // The rows have no names, so a failure prints the number of bytes to tell them apart.
    for (const auto& bytes : cases) EXPECT_FALSE(Message::decode(bytes)) << bytes.size();
}

TEST(MessageCodec, RoundTripsIdsAndRoutes) {
    // The ids sit at the edges of the 7-bit groups: 16383 fills two and 16384 is the first to need
    // three. The largest 64-bit id takes ten, as nine carry only 63 bits. A response is used
    // because it carries an id but no route.
    for (std::uint64_t id : {0ull, 1ull, 125ull, 300ull, 16383ull, 16384ull, 0xFFFFFFFFull, ~0ull}) {
        const auto out = Message::encode(id, Message::TYPE_RESPONSE, 0, std::monostate{}, bytesOf({'x'}));
        ASSERT_TRUE(out);
        const auto back = Message::decode(*out);
        ASSERT_TRUE(back) << id;
        EXPECT_EQ(back->id, id);
        EXPECT_EQ(back->body, bytesOf({'x'}));
    }
}

TEST(TextConversions, StrencodeWritesEachByteAsOneCharacter) {
    struct Case {
        std::string text;
        Bytes expected;
    };
    // Bytes below 0x80 stay as they are, and the others become the two-byte UTF-8 form of the
    // character with that number, so 0xE2 turns into 0xC3 0xA2. The row with a zero byte passes
    // its length explicitly, because the text would otherwise end there.
    const Case cases[] = {
        {"connector.entryHandler.entry", Bytes({'c', 'o', 'n', 'n', 'e', 'c', 't', 'o', 'r', '.', 'e', 'n', 't', 'r',
                                                'y', 'H', 'a', 'n', 'd', 'l', 'e', 'r', '.', 'e', 'n', 't', 'r', 'y'})},
        {"", {}},
        {std::string("\x7F\x00", 2), bytesOf({0x7F, 0x00})},
        {"\x80", bytesOf({0xC2, 0x80})},
        {"\xFF", bytesOf({0xC3, 0xBF})},
        {"\xC3\xA9", bytesOf({0xC3, 0x83, 0xC2, 0xA9})},  // UTF-8 text is encoded once more
        {"a\xE2\x82\xAC", bytesOf({'a', 0xC3, 0xA2, 0xC2, 0x82, 0xC2, 0xAC})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Protocol::strencode(c.text), c.expected) << c.text;
        // strdecode keeps one character per byte: it undoes nothing of strencode.
        EXPECT_EQ(Protocol::strdecode(c.expected), std::string(c.expected.begin(), c.expected.end()));
    }
}

TEST(TextConversions, Strdecode2SplitsAtPairsOfControlBytes) {
    struct Case {
        Bytes bytes;
        std::vector<std::string> pieces;
    };
    // Scanning starts at the first "{" or "[". Control bytes are dropped, and every second one
    // closes the piece, even with text between the two. In the first row 0x01 is the first of a
    // pair, 'b' joins the piece, 0x00 closes "{ab", and 0x02 opens the next pair before 'c'. A
    // space is no control byte and is kept.
    const Case cases[] = {
        {bytesOf({0x78, 0x78, 0x7B, 0x61, 0x01, 0x62, 0x00, 0x02, 0x63}), {"{ab", "c"}},
        {bytesOf({'[', '1', 0x01, 0x01}), {"[1", ""}},  // the last piece is added even when empty
        {bytesOf({'x', 'y'}), {""}},                    // no "{" or "[": nothing scanned
        {{}, {""}},
        {bytesOf({'{', 0x05, 'a', 0x06, 'b', 0x07, 'c', 0x08, 'd'}), {"{a", "bc", "d"}},
        {bytesOf({'a', '[', '{', ' ', 0x1F}), {"[{ "}},
    };
    for (const auto& c : cases) {
        const auto [text, pieces] = Protocol::strdecode2(c.bytes);
        // The first half of the result is empty in every row; the text is found only in the
        // pieces.
        EXPECT_EQ(text, "");
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(ArrayHelpers, SliceTableAndCopyArrayCountFromOne) {
    const std::vector<int> list{10, 20, 30, 40};
    using V = std::vector<int>;
    struct Case {
        std::optional<long long> first, last;
        V expected;
    };
    // Both ends are included, and a negative last counts from the end: with four elements -2 means
    // position 3, so 2 to -2 gives 20 and 30. A last beyond the end is cut to the size, while a
    // first of 0, a first beyond the end or a reversed range gives an empty list.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {10, 20, 30, 40}},
        {2, std::nullopt, {20, 30, 40}},
        {2, 3, {20, 30}},
        {1, -1, {10, 20, 30, 40}},
        {2, -2, {20, 30}},
        {3, 99, {30, 40}},
        {0, 2, {}},
        {5, 9, {}},
        {3, 2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(functions::sliceTable(list, c.first, c.last), c.expected);

    V dest{1, 2, 3};
    // The arguments are the target and its start, the source and its start, then the count. Two
    // elements from source position 3 replace positions 2 and 3.
    functions::copyArray(&dest, 2, &list, 3, 2);
    EXPECT_EQ(dest, (V{1, 30, 40}));
    // Writing past the end makes the target grow: three elements from position 3 on turn its
    // length from 3 into 5.
    functions::copyArray(&dest, 3, &list, 1, 3);
    EXPECT_EQ(dest, (V{1, 30, 10, 20, 30}));
    functions::copyArray(&dest, 1, &list, 4, 5);  // the source ends first
    EXPECT_EQ(dest, (V{40, 30, 10, 20, 30}));
    // A count of 0, a null source and a null target each do nothing, so the list compared below is
    // still the one from the previous check. The element type is spelled out where nullptr gives
    // nothing to deduce it from.
    functions::copyArray(&dest, 1, &list, 1, 0);
    functions::copyArray<int>(&dest, 1, nullptr, 1, 2);
    functions::copyArray<int>(nullptr, 1, &list, 1, 2);
    EXPECT_EQ(dest, (V{40, 30, 10, 20, 30}));
}
