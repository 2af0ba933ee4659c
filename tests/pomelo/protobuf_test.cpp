// The schema codec: value encodings, the schema format, and schemas switched on by the handshake.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pomelo/protobuf.h"
#include "pomelo/protobuf_codec.h"
#include "support/protocol_fixture.h"

using namespace pomelo_test;
using pomelo::Protobuf;
namespace Codec = pomelo::Codec;

namespace {

// Client schemas go to the encoder and server schemas to the decoder, since the code under test is
// the client. With the default empty server set, decode finds no schema.
Protobuf codecFor(const json& client, const json& server = json::object()) {
    Protobuf pb;
    pb.init({{"encoderProtos", client}, {"decoderProtos", server}});
    return pb;
}

// A field's tag is its place in the list, counted from 1: id is 1, delta 3, list 8, items 11. The
// key on the wire is the tag shifted left by three plus a wire type. A line without a rule word,
// such as plain, is optional. An entry named "message Item" defines a nested type, a string entry
// points to another schema, and route.loop points to itself.
const json kSchemas = {
    {"route.all",
     {"required uInt32 id", "required string name", "optional sInt32 delta", "int32 plain", "optional bool alive",
      "optional float f", "optional double d", "repeated uInt32 list", "repeated string tags", "optional Item item",
      "repeated Item items"}},
    {"message Item", {"required uInt32 x", "optional string label"}},
    {"route.alias", "route.all"},
    {"route.alias2", "route.alias"},
    {"route.loop", "route.loop"},
};

}  // namespace

TEST(SchemaCodec, ValueEncodings) {
    struct Case {
        const char* type;
        // A double holds every 32-bit integer exactly, so one column serves all four types.
        double value;
        Bytes bytes;
    };
    // uInt32 puts seven bits in each byte, lowest first, with the high bit set while more follow:
    // 300 is 2 * 128 + 44, giving AC 02. sInt32 first maps n >= 0 to 2n and n < 0 to -2n - 1, so
    // -2 becomes 3 and -2147483648 becomes 4294967295. Floats and doubles are stored lowest byte
    // first.
    const Case cases[] = {
        {"uInt32", 0, bytesOf({0x00})},
        {"uInt32", 127, bytesOf({0x7F})},
        {"uInt32", 128, bytesOf({0x80, 0x01})},
        {"uInt32", 300, bytesOf({0xAC, 0x02})},
        {"uInt32", 4294967295.0, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"sInt32", 0, bytesOf({0x00})},
        {"sInt32", -1, bytesOf({0x01})},
        {"sInt32", 1, bytesOf({0x02})},
        {"sInt32", -2, bytesOf({0x03})},
        {"sInt32", 2147483647.0, bytesOf({0xFE, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"sInt32", -2147483648.0, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"float", 1.0, bytesOf({0x00, 0x00, 0x80, 0x3F})},
        {"float", -2.5, bytesOf({0x00, 0x00, 0x20, 0xC0})},
        {"double", 1.0, bytesOf({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"double", 0.1, bytesOf({0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F})},
    };
    for (const auto& c : cases) {
        Bytes out;
        const std::string type = c.type;
        if (type == "uInt32") Codec::encodeUInt32(out, static_cast<std::uint64_t>(c.value));
        else if (type == "sInt32") Codec::encodeSInt32(out, static_cast<std::int64_t>(c.value));
        else if (type == "float") Codec::encodeFloat(out, static_cast<float>(c.value));
        else Codec::encodeDouble(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.type << " " << c.value;

        // The decoders advance pos past what they read, so ending at the size shows that no byte
        // was left over.
        std::size_t pos = 0;
        double back;
        if (type == "uInt32") back = static_cast<double>(*Codec::decodeUInt32(out.data(), out.size(), pos));
        else if (type == "sInt32") back = static_cast<double>(*Codec::decodeSInt32(out.data(), out.size(), pos));
        else if (type == "float") back = *Codec::decodeFloat(out.data(), out.size(), pos);
        else back = *Codec::decodeDouble(out.data(), out.size(), pos);
        EXPECT_EQ(back, c.value) << c.type;
        EXPECT_EQ(pos, out.size());
    }
}

TEST(SchemaCodec, SpecialFloatsAndShortInput) {
    auto f = [](Bytes b) {
        std::size_t pos = 0;
        return Codec::decodeFloat(b.data(), b.size(), pos);
    };
    auto d = [](Bytes b) {
        std::size_t pos = 0;
        return Codec::decodeDouble(b.data(), b.size(), pos);
    };
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(f(bytesOf({0x01, 0x00, 0x00, 0x00})), 0.0);  // exponent 0: 0, even with a mantissa
    EXPECT_EQ(f(bytesOf({0x00, 0x00, 0x00, 0x80})), 0.0);
    // These bits are infinity in a standard float, but the float decoder gives a finite number for
    // them. The double decoder below does return infinity.
    EXPECT_TRUE(std::isfinite(*f(bytesOf({0x00, 0x00, 0x80, 0x7F}))));
    EXPECT_EQ(d(bytesOf({0, 0, 0, 0, 0, 0, 0xF0, 0x7F})), inf);
    EXPECT_EQ(d(bytesOf({0, 0, 0, 0, 0, 0, 0xF0, 0xFF})), -inf);
    EXPECT_EQ(d(bytesOf({1, 0, 0, 0, 0, 0, 0xF0, 0x7F})), 0.0);  // NaN reads as 0
    EXPECT_EQ(d(bytesOf({0, 0, 0, 0, 0, 0, 0, 0})), 0.0);
    EXPECT_FALSE(f(bytesOf({0, 0, 0})));
    EXPECT_FALSE(d(bytesOf({0, 0, 0, 0, 0, 0, 0})));
    std::size_t pos = 0;
    // A 64-bit value needs at most ten groups of seven bits, so a number that still continues in
    // the eleventh byte is refused. The second call passes a length of 3 for the same buffer: the
    // decoder must stop at the length it is given.
    const Bytes endless(11, 0x80);
    EXPECT_FALSE(Codec::decodeUInt32(endless.data(), endless.size(), pos));
    pos = 0;
    EXPECT_FALSE(Codec::decodeUInt32(endless.data(), 3, pos));
}

TEST(SchemaCodec, FieldsAreWrittenInTagOrderWithTheirKeys) {
    const Protobuf pb = codecFor(kSchemas);
    struct Case {
        const char* what;
        json msg;
        Bytes bytes;
    };
    // Some keys traced: name is (2 << 3) | 2 = 0x12, f is (6 << 3) | 5 = 0x35 and d is (7 << 3) |
    // 1 = 0x39. The bool alive gets 0x2A, tag 5 with wire type 2, yet one value byte follows and
    // no length. The int32 field plain is encoded like an sInt32, so 1 becomes 02.
    const Case cases[] = {
        {"required fields", {{"name", "ab"}, {"id", 300}}, bytesOf({0x08, 0xAC, 0x02, 0x12, 0x02, 'a', 'b'})},
        {"signed and plain ints",
         {{"id", 1}, {"name", ""}, {"delta", -1}, {"plain", 1}},
         bytesOf({0x08, 0x01, 0x12, 0x00, 0x18, 0x01, 0x20, 0x02})},
        {"bool and floats",
         {{"id", 1}, {"name", ""}, {"alive", true}, {"f", 1.0}, {"d", 1.0}},
         bytesOf(
             {0x08, 0x01, 0x12, 0x00, 0x2A, 0x01, 0x35, 0x00, 0x00, 0x80, 0x3F, 0x39, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"repeated simple: one key and a count",
         {{"id", 1}, {"name", ""}, {"list", {1, 2, 3}}},
         bytesOf({0x08, 0x01, 0x12, 0x00, 0x40, 0x03, 0x01, 0x02, 0x03})},
        {"repeated string: a key per element",
         {{"id", 1}, {"name", ""}, {"tags", {"a", "b"}}},
         bytesOf({0x08, 0x01, 0x12, 0x00, 0x4A, 0x01, 'a', 0x4A, 0x01, 'b'})},
        {"empty list left out", {{"id", 1}, {"name", ""}, {"list", json::array()}}, bytesOf({0x08, 0x01, 0x12, 0x00})},
        {"nested",
         {{"id", 1}, {"name", ""}, {"item", {{"x", 5}}}},
         bytesOf({0x08, 0x01, 0x12, 0x00, 0x52, 0x02, 0x08, 0x05})},
        {"repeated nested",
         {{"id", 1}, {"name", ""}, {"items", {{{"x", 1}}, {{"x", 2}, {"label", "z"}}}}},
         bytesOf({0x08, 0x01, 0x12, 0x00, 0x5A, 0x02, 0x08, 0x01, 0x5A, 0x05, 0x08, 0x02, 0x12, 0x01, 'z'})},
        {"unknown keys and nulls ignored",
         {{"id", 2}, {"name", "q"}, {"other", 1}, {"delta", nullptr}},
         bytesOf({0x08, 0x02, 0x12, 0x01, 'q'})},
    };
    for (const auto& c : cases) {
        // The JSON object keeps its keys sorted, so delta stands before id in it; the bytes must
        // follow the schema's lines instead.
        const auto out = pb.encode("route.all", c.msg);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(*out, c.bytes) << c.what;
        // A schema named by another name encodes exactly like it, through a chain of names too.
        EXPECT_EQ(pb.encode("route.alias", c.msg), out) << c.what;
        EXPECT_EQ(pb.encode("route.alias2", c.msg), out) << c.what;
    }
    // A name that leads back to itself has to end as no schema at all, not as an endless search.
    EXPECT_FALSE(pb.hasEncoder("route.loop"));
    EXPECT_FALSE(pb.hasEncoder("message Missing"));
}

TEST(SchemaCodec, MissingRequiredFieldsAndNoSchemaGiveNothing) {
    const Protobuf pb = codecFor(kSchemas);
    EXPECT_FALSE(pb.encode("route.all", {{"id", 1}}));
    // Null counts as absent, so it cannot satisfy a required field, just as it is skipped for an
    // optional one.
    EXPECT_FALSE(pb.encode("route.all", {{"id", 1}, {"name", nullptr}}));
    EXPECT_FALSE(pb.encode("route.all", json::array()));
    EXPECT_FALSE(pb.encode("route.none", {{"id", 1}}));
    // Every element of a repeated nested field must pass its type's check.
    EXPECT_FALSE(pb.encode("route.all", {{"id", 1}, {"name", ""}, {"items", {{{"x", 1}}, {{"label", "no x"}}}}}));
}

TEST(SchemaCodec, SchemaLinesAndTags) {
    // In r the second line has a rule word but no type or name, and in g the second entry is not a
    // string. Both are dropped without moving the later lines up, so third keeps tag 3.
    const Protobuf pb = codecFor({
        {"r",
         {"required string first", "required", "optional uInt32 third", "uInt32 fourth extra words", "uInt32 fifth"}},
        {"g", {"string a", 7, "uInt32 c"}},
    });
    // Tags are line positions; a dropped line stops the writing at its tag.
    EXPECT_EQ(pb.encode("r", {{"first", "x"}, {"third", 1}}), bytesOf({0x0A, 0x01, 'x'}));
    EXPECT_EQ(pb.encode("g", {{"a", "x"}, {"c", 1}}), bytesOf({0x0A, 0x01, 'x'}));
    // A required field on the second line has the key 0x12.
    const Protobuf second = codecFor({{"r", {"optional uInt32 a", "required string b"}}});
    EXPECT_EQ(second.encode("r", {{"b", "v"}}), bytesOf({0x12, 0x01, 'v'}));
    // A repeated simple list at tag 1: one key, the element count, the values.
    const Protobuf first = codecFor({{"r", {"repeated uInt32 n"}}});
    EXPECT_EQ(first.encode("r", {{"n", {1, 2, 3}}}), bytesOf({0x08, 0x03, 0x01, 0x02, 0x03}));
}

TEST(SchemaCodec, DecodesWhatItEncodes) {
    const Protobuf pb = codecFor(kSchemas, kSchemas);
    // These values come back exactly: 0.5 has an exact float form, and no list is empty, as an
    // empty one is not written and could not return. The delta of -70000 maps to 139999 and takes
    // three bytes.
    const json msg = {{"id", 300},
                      {"name", "n\xC3\xA9"},
                      {"delta", -70000},
                      {"plain", 5},
                      {"alive", false},
                      {"f", 0.5},
                      {"d", -1.25},
                      {"list", {1, 2, 300}},
                      {"tags", {"a", "", "c"}},
                      {"item", {{"x", 9}, {"label", "l"}}},
                      {"items", {{{"x", 1}}, {{"x", 2}}}}};
    const auto bytes = pb.encode("route.all", msg);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(pb.decode("route.all", *bytes), msg);
    EXPECT_EQ(pb.decode("route.alias", *bytes), msg);
    EXPECT_FALSE(pb.decode("route.none", *bytes));
}

TEST(SchemaCodec, DecodingStepsOverUnknownTagsAndRefusesWhatItCannotRead) {
    const Protobuf pb =
        codecFor(json::object(), {
                                     {"r", {"required uInt32 a", "optional uInt64 big", "optional Unknown u"}},
                                 });
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<json> expected;
    };
    // In the second case 0x48, 0x51, 0x5A and 0x65 are tags 9 to 12 with wire types 0, 1, 2 and 5,
    // each of which tells how far to skip. Wire type 3, in 0x4B, does not, so that message is
    // refused. The empty case shows that decoding does not insist on required fields: a is missing
    // and the result is an empty object.
    const Case cases[] = {
        {"empty", {}, json::object()},
        {"unknown varint, fixed64, bytes and fixed32 tags",
         bytesOf({0x48, 0x05, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 0x5A, 0x02, 'x', 'y', 0x65, 1, 2, 3, 4, 0x08, 0x07}),
         json{{"a", 7}}},
        {"nested type the schemas lack is stepped over", bytesOf({0x1A, 0x02, 0x08, 0x01, 0x08, 0x02}), json{{"a", 2}}},
        {"later value wins", bytesOf({0x08, 0x01, 0x08, 0x02}), json{{"a", 2}}},
        {"truncated varint", bytesOf({0x08, 0x80}), std::nullopt},
        {"truncated key", bytesOf({0x88}), std::nullopt},
        {"unknown group wire type", bytesOf({0x4B, 0x00}), std::nullopt},
        {"length past the end", bytesOf({0x5A, 0x09, 'x'}), std::nullopt},
        {"64-bit field", bytesOf({0x10, 0x01}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pb.decode("r", c.bytes), c.expected) << c.what;

    const Protobuf lists = codecFor(json::object(), {{"r", {"repeated uInt32 n", "repeated float f"}}});
    // Each run carries its own count, here 2 and then 1, and the second run is appended. A single
    // field differs: there the later value replaces the earlier one.
    EXPECT_EQ(lists.decode("r", bytesOf({0x08, 0x02, 0x01, 0x02, 0x08, 0x01, 0x03})), json({{"n", {1, 2, 3}}}));
    EXPECT_FALSE(lists.decode("r", bytesOf({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01})));  // count past the end
    EXPECT_FALSE(lists.decode("r", bytesOf({0x12, 0x02, 0x00, 0x00, 0x80, 0x3F})));        // second float cut
}

TEST(SchemaCodec, SelfNestedSchemasAreBounded) {
    const Protobuf pb = codecFor({{"r", {"optional Node n"}}, {"message Node", {"optional Node n"}}},
                                 {{"r", {"optional Node n"}}, {"message Node", {"optional Node n"}}});
    Bytes deep;
    // Each round wraps the bytes so far as field n: key 0x0A, the length, the content. A length up
    // to 127 takes one byte; 128 is written as 80 01. The encoding is valid at all 200 levels, so
    // the refusal below comes from the depth alone.
    for (int i = 0; i < 200; ++i)
        deep = [&] {
            Bytes b = bytesOf({0x0A, static_cast<int>(deep.size() & 0x7F)});
            if (deep.size() > 127)
                b = bytesOf({0x0A, static_cast<int>((deep.size() & 0x7F) | 0x80), static_cast<int>(deep.size() >> 7)});
            b.insert(b.end(), deep.begin(), deep.end());
            return b;
        }();
    EXPECT_FALSE(pb.decode("r", deep));
    // The two directions meet the bound differently: decoding refuses the whole message, while
    // encoding still returns bytes.
    json msg = json::object();
    for (int i = 0; i < 200; ++i) msg = json{{"n", msg}};
    EXPECT_TRUE(pb.encode("r", msg));  // written down to the depth bound, no deeper
}

namespace {

// The client block describes what the client sends and the server block what it receives. The
// version stands beside them and is the text a later handshake names as protoVersion.
struct SchemaHandshakeTest : ProtocolFixture {
    const json reply = {{"code", 200},
                        {"sys",
                         {{"heartbeat", 10},
                          {"useProto", true},
                          {"protos",
                           {{"version", "pv-2"},
                            {"client", {{"connector.gameHandler.shoot", {"required sInt32 a", "optional string s"}}}},
                            {"server", {{"onChat", {"required uInt32 t", "optional string msg"}}}}}}}}};
};

}  // namespace

TEST_F(SchemaHandshakeTest, SchemasFromTheHandshakeCarryRequestsAndPushes) {
    listen({"onChat", "onActorJoin"});
    connect(reply);

    const auto shoot = handler->createPacket(pomelo::Message::TYPE_NOTIFY, {{"a", -1}}, "connector.gameHandler.shoot");
    ASSERT_TRUE(shoot);
    // Only the body is compared: 0x08 is the key of a, and 0x01 is -1 after the sign mapping.
    const Bytes tail(shoot->end() - 2, shoot->end());
    EXPECT_EQ(tail, bytesOf({0x08, 0x01}));
    // A message missing a required field goes out without body bytes.
    const auto empty = handler->createPacket(pomelo::Message::TYPE_NOTIFY, {{"s", "x"}}, "connector.gameHandler.shoot");
    ASSERT_TRUE(empty);
    // Four header bytes, the flag, the route length and 27 letters of route leave nothing for a
    // body. The packet is still made, although the schema encoder gives no result for such a
    // message.
    EXPECT_EQ(empty->size(), 4u + 2 + 27);
    // Routes without a schema stay JSON.
    const auto other = handler->createPacket(pomelo::Message::TYPE_NOTIFY, {{"a", 1}}, "connector.gameHandler.jump");
    // A JSON object ends in a brace, which shows that no schema was applied.
    EXPECT_EQ(other->back(), '}');

    Bytes body = bytesOf({0x08, 0xAC, 0x02, 0x12, 0x02, 'h', 'i'});
    // The second push claims a string of five bytes but carries one, so it is dropped. The third,
    // in the same frame, still arrives and is read as JSON because its route has no schema.
    receive(concat({pushMessage("onChat", body), pushMessage("onChat", bytesOf({0x12, 0x05, 'x'})),
                    pushMessage("onActorJoin", jsonBytes({{"uid", 1}}))}));
    ASSERT_EQ(busEvents.size(), 2u);
    EXPECT_EQ(busEvents[0].data, json({{"t", 300}, {"msg", "hi"}}));
    EXPECT_EQ(busEvents[1].name, "onActorJoin");
    EXPECT_TRUE(logged("does not fit its schema"));

    // The schemas' version goes into the next handshake; a reply without schemas switches them off.
    sent.clear();
    handler->onOpen();
    EXPECT_EQ(json::parse(sent.at(0).begin() + 4, sent.at(0).end())["sys"]["protoVersion"], "pv-2");
    receive(handshakeReply({{"code", 200}, {"sys", {{"heartbeat", 10}}}}));
    busEvents.clear();
    // The route that was read by schema above is now read as JSON. With the old schema still in
    // use this text would be refused: its first byte, 0x7B, is tag 15 with wire type 3.
    receive(pushMessage("onChat", jsonBytes({{"t", 1}})));
    ASSERT_EQ(busEvents.size(), 1u);
    EXPECT_EQ(busEvents[0].data, json({{"t", 1}}));
}
