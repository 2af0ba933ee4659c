/*
 * Checks the wire codec in both directions: what the server reads is built from literal bytes or
 * by the test client's own writer, and what it writes is compared with literal bytes or read back
 * by the test client. The literal bytes matter because two sides sharing one mistake would still
 * agree with each other. Lengths differ by direction, seven bits a byte from the client and eight
 * from the server, so the two package formats are not interchangeable. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include "server/wire.h"
#include "support/test_client.h"

namespace {

using server::wire::Bytes;
namespace wire = server::wire;

struct HeaderCase {
    Bytes header;  // bytes 1..3 of a client header
    std::size_t length;
};

TEST(ClientPackages, LengthComesInThreeSevenBitGroups) {
    // Each header byte weighs 128 times the next: 00 01 48 is 1 * 128 + 72 = 200, and 7F 7F 7F is
    // the largest length, 2097151.
    const HeaderCase cases[] = {{{0x00, 0x00, 0x00}, 0},   {{0x00, 0x00, 0x7F}, 127},   {{0x00, 0x01, 0x00}, 128},
                                {{0x00, 0x01, 0x48}, 200}, {{0x01, 0x00, 0x00}, 16384}, {{0x7F, 0x7F, 0x7F}, 2097151}};
    for (const auto& c : cases) {
        // Braces make one byte of value 4, the package type; parentheses would make four zero
        // bytes.
        Bytes frame{4};
        frame.insert(frame.end(), c.header.begin(), c.header.end());
        // Pads the body to exactly the declared length, so nothing may be left over as dropped.
        frame.resize(4 + c.length, 'x');
        auto cut = wire::readClientPackages(frame);
        ASSERT_EQ(cut.packages.size(), 1u) << c.length;
        EXPECT_EQ(cut.packages[0].type, 4);
        EXPECT_EQ(cut.packages[0].body.size(), c.length);
        EXPECT_EQ(cut.droppedBytes, 0u);
    }
}

TEST(ClientPackages, TheTestClientsWriterAgreesWithTheReader) {
    // The sizes sit on both sides of 128, where the second group comes into use, and 20000 passes
    // 16384, where the third does.
    for (std::size_t n : {0u, 1u, 127u, 128u, 200u, 5000u, 20000u}) {
        const Bytes body(n, 'a');
        const Bytes pkg = server_test::clientPackage(4, body);
        auto cut = wire::readClientPackages(pkg);
        ASSERT_EQ(cut.packages.size(), 1u) << n;
        EXPECT_EQ(cut.packages[0].body, body);
    }
    // Pins the bytes themselves, which the round trip above cannot: 200 is 1 * 128 + 0x48.
    EXPECT_EQ(server_test::clientPackage(4, Bytes(200, 'a'))[2], 0x01);
    EXPECT_EQ(server_test::clientPackage(4, Bytes(200, 'a'))[3], 0x48);
}

TEST(ClientPackages, FrameCutsWholePackagesAndDropsTheRest) {
    Bytes frame = {3, 0, 0, 0, 4, 0, 0, 2, 'h', 'i'};
    // Declares five body bytes but brings two, so all six bytes count as dropped, the header
    // included.
    const Bytes half = {4, 0, 0, 5, 'a', 'b'};
    frame.insert(frame.end(), half.begin(), half.end());
    auto cut = wire::readClientPackages(frame);
    ASSERT_EQ(cut.packages.size(), 2u);
    EXPECT_EQ(cut.packages[0].type, 3);
    EXPECT_TRUE(cut.packages[0].body.empty());
    EXPECT_EQ(cut.packages[1].body, (Bytes{'h', 'i'}));
    EXPECT_EQ(cut.droppedBytes, half.size());

    // One byte short of a header, so not even a length can be read.
    const Bytes three = {4, 0, 0};
    auto none = wire::readClientPackages(three);
    EXPECT_TRUE(none.packages.empty());
    EXPECT_EQ(none.droppedBytes, 3u);
}

TEST(ServerPackages, LengthIsTwentyFourBitBigEndian) {
    // Here 00 01 48 means 256 + 72 = 328, while the same bytes from a client mean 200. 70000 is 1
    // * 65536 + 17 * 256 + 112.
    const std::pair<std::size_t, Bytes> cases[] = {{0, {0x00, 0x00, 0x00}},
                                                   {127, {0x00, 0x00, 0x7F}},
                                                   {200, {0x00, 0x00, 0xC8}},
                                                   {328, {0x00, 0x01, 0x48}},
                                                   {70000, {0x01, 0x11, 0x70}}};
    for (const auto& [n, header] : cases) {
        const Bytes body(n, 'z');
        auto pkg = wire::writeServerPackage(4, body);
        ASSERT_TRUE(pkg);
        EXPECT_EQ((*pkg)[0], 4);
        EXPECT_EQ(Bytes(pkg->begin() + 1, pkg->begin() + 4), header) << n;
        EXPECT_EQ(pkg->size(), 4 + n);
        auto back = server_test::serverPackages(*pkg);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].body.size(), n);
    }
    // An empty body still yields a full header, while one byte over the limit yields no package at
    // all.
    EXPECT_EQ(*wire::writeServerPackage(3, {}), (Bytes{3, 0, 0, 0}));
    EXPECT_FALSE(wire::writeServerPackage(4, Bytes(wire::kMaxServerBody + 1)));
}

TEST(Strencode, UndoGivesBackTheOriginalBytes) {
    // The texts include bytes that are not valid UTF-8, since the encoding works on single bytes
    // and must not care what they spell.
    const std::string texts[] = {"", "plain {\"a\":1}", "jos\xC3\xA9", "\xFF\x80\x7F", "\xE2\x82\xAC euro"};
    for (const auto& t : texts) {
        auto back = wire::undoStrencode(server_test::strencode(t));
        ASSERT_TRUE(back) << t;
        EXPECT_EQ(*back, t);
    }
    // The UTF-8 form of U+00E9 written again as UTF-8.
    EXPECT_EQ(*wire::undoStrencode(Bytes{0xC3, 0x83, 0xC2, 0xA9}), "\xC3\xA9");
}

TEST(Strencode, SequencesTheEncodingCannotMakeAreRefused) {
    // In order: a lead byte alone, a lead byte without a continuation, U+0100 (too big for one
    // byte), an overlong zero, a three-byte sequence, a stray continuation, and a cut after a good
    // character.
    const Bytes bad[] = {{0xC3}, {0xC3, 0x41}, {0xC4, 0x80}, {0xC0, 0x80}, {0xE2, 0x82, 0xAC}, {0x80}, {'a', 0xC2}};
    for (const auto& b : bad) EXPECT_FALSE(wire::undoStrencode(b)) << int(b[0]);
}

TEST(ClientMessages, RequestNotifyAndCompressedRoutes) {
    const std::string route = "connector.entryHandler.boost";
    // The flag byte holds the type above its lowest bit, which marks a compressed route. Then come
    // the id, 5, and the route's length, 0x1C = 28.
    Bytes req = {0x00, 0x05, 0x1C};
    req.insert(req.end(), route.begin(), route.end());
    const std::string body = R"({"key":"k"})";
    req.insert(req.end(), body.begin(), body.end());
    auto m = wire::readClientMessage(req);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, wire::kRequest);
    EXPECT_EQ(m->id, 5u);
    EXPECT_EQ(m->route, route);
    EXPECT_EQ(std::string(m->body.begin(), m->body.end()), body);

    // Type 1 shifted left by one gives 0x02. A notify carries no id, so the route length follows
    // the flag directly.
    Bytes notify = {0x02, 0x1C};
    notify.insert(notify.end(), route.begin(), route.end());
    m = wire::readClientMessage(notify);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, wire::kNotify);
    EXPECT_EQ(m->route, route);
    EXPECT_TRUE(m->body.empty());

    // The id is 2 * 128 + 0x2C = 300; the set low bit of the flag replaces the route's length and
    // text with a two-byte code.
    m = wire::readClientMessage(Bytes{0x01, 0x82, 0x2C, 0x00, 0x03, '{', '}'});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 300u);
    EXPECT_TRUE(m->compressed);
    EXPECT_EQ(m->routeCode, 3);
    EXPECT_EQ(m->body.size(), 2u);

    // A plain route is strencoded like the body.
    m = wire::readClientMessage(Bytes{0x02, 0x03, 'r', 0xC3, 0xA9});
    ASSERT_TRUE(m);
    // The length of 3 counted encoded bytes; decoding leaves two.
    EXPECT_EQ(m->route, "r\xE9");
}

TEST(ClientMessages, CutShortOrMalformedIsRefused) {
    const Bytes bad[] = {{},
                         {0x00},                                      // request without id
                         {0x00, 0x85},                                // id continues past the end
                         {0x00, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01},  // id of more than 32 bits
                         {0x00, 0x01, 0x05, 'a', 'b'},                // route longer than the rest
                         {0x01, 0x01, 0x00},                          // compressed route of one byte
                         {0x02},                                      // notify without route
                         {0x02, 0x01, 0xC3},                          // route that is not strencoded
                         {0x0A, 0x00}};                               // message type 5
    // Prints the size rather than the first byte, because the first row is empty.
    for (const auto& b : bad) EXPECT_FALSE(wire::readClientMessage(b)) << b.size();
}

TEST(ServerMessages, IdsResponsesAndPushes) {
    // The highest group comes first and every byte but the last has its top bit set, so 16384 = 1
    // << 14 needs three bytes.
    const std::pair<std::uint32_t, Bytes> ids[] = {
        {0, {0x00}}, {5, {0x05}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {300, {0x82, 0x2C}}, {16384, {0x81, 0x80, 0x00}}};
    for (const auto& [id, bytes] : ids) EXPECT_EQ(wire::writeId(id), bytes) << id;

    auto res = server_test::serverMessage(wire::writeResponse(300, R"({"ok":1})"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->type, 2);
    EXPECT_EQ(res->id, 300u);
    EXPECT_EQ(res->body["ok"], 1);

    auto push = wire::writePush("onChat", std::nullopt, R"({"t":3})");
    ASSERT_TRUE(push);
    // Push is type 3, so 3 << 1 = 6 with the low bit clear for a plain route.
    EXPECT_EQ((*push)[0], 0x06);
    auto m = server_test::serverMessage(*push);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->route, "onChat");
    EXPECT_EQ(m->body["t"], 3);

    // The two bytes of the code differ, so a swapped order would show.
    push = wire::writePush("onChat", std::uint16_t(0x0112), "{}");
    ASSERT_TRUE(push);
    EXPECT_EQ(Bytes(push->begin(), push->begin() + 3), (Bytes{0x07, 0x01, 0x12}));
    // A plain route's length has one byte, which ends at 255.
    EXPECT_FALSE(wire::writePush(std::string(256, 'r'), std::nullopt, "{}"));
}

}  // namespace
