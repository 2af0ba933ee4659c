/*
 * Checks that a JSON text is refused by its size before parsing and by its depth during it, and
 * that an accepted text gives the same document as the library's own parser. Tables pair each
 * input with the status it must give, so a new rule is mostly a new row. Texts and files go
 * through the same pair of limits, a byte cap and a depth cap, and the file cases add a status for
 * what cannot be read.
 */
#include "engine/core/json_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using engine::JsonLimits;
using engine::ParsedJson;
using nlohmann::json;
using Status = ParsedJson::Status;

namespace {

TEST(JsonGuard, CapsSizeBeforeAndDepthWhileParsing) {
    struct Case {
        const char* what;
        std::string text;
        Status status;
    };
    // 64 bytes and 3 levels. Objects and arrays both count: an object holding an array holding an
    // object is exactly 3.
    const JsonLimits limits{64, 3};
    const Case cases[] = {
        {"three levels", R"({"a": [1, {"b": 2}]})", Status::Ok},
        {"four levels", R"({"a": [1, {"b": [2]}]})", Status::TooDeep},
        {"brackets in strings do not count", R"({"a": "[[[[[[[[", "b": "\"{{{{"})", Status::Ok},
        {"a scalar", "12", Status::Ok},
        {"null is a document", "null", Status::Ok},
        {"over the size, refused unread", std::string(65, ' '), Status::TooLarge},
        {"truncated", "{\"a\": ", Status::NotJson},
        {"empty", "", Status::NotJson},
        {"trailing text", "{} x", Status::NotJson},
        {"comments are not JSON", "[1] // two", Status::NotJson},
        // The cap is met before the broken tail: a check after the parse would say "not JSON".
        {"too deep, then broken", "[[[[ x", Status::TooDeep},
        {"closing what was never opened", "]]]]", Status::NotJson},
    };
    for (const auto& c : cases) {
        const ParsedJson r = engine::parseJson(c.text, limits);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.ok(), c.status == Status::Ok) << c.what;
        if (!r.ok()) {
            // The accepted text "null" also has a null value, so callers must look at the status
            // and not at the value.
            EXPECT_TRUE(r.value.is_null()) << c.what << ": nothing of a refused text is kept";
        }
    }
}

TEST(JsonGuard, ADeepTextStopsAtTheCap) {
    // A million levels would take the stack of a recursive reader, or its memory.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    // The text is 2,000,000 bytes, under the cap of 4 MiB, so the depth has to be what refuses it.
    const ParsedJson r = engine::parseJson(deep, {4u << 20, 64});
    EXPECT_EQ(r.status, Status::TooDeep);
    EXPECT_STREQ(r.problem(), "nested too deeply");
    // The depth cap is inclusive: 64 levels pass with a cap of 64.
    EXPECT_EQ(engine::parseJson(std::string(64, '[') + std::string(64, ']'), {1024, 64}).status, Status::Ok);
}

TEST(JsonGuard, BuildsTheDocumentTheLibraryBuilds) {
    const std::string text = R"({"i": -12, "u": 18446744073709551615, "f": 1.5e3, "s": "caf\u00e9 \"q\"",
        "b": [true, false, null], "o": {"k": {"deep": [[], {}]}}, "dup": 1, "dup": 2, "": ""})";
    const ParsedJson r = engine::parseJson(text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, json::parse(text));
    EXPECT_EQ(r.value["dup"], 2) << "the later of two equal keys wins";
    // The number is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one.
    EXPECT_TRUE(r.value["u"].is_number_unsigned());
    EXPECT_TRUE(r.value["i"].is_number_integer());
    EXPECT_EQ(r.value["s"], "caf\xc3\xa9 \"q\"");
}

TEST(JsonGuard, Files) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kr-json-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so tmpl is the real directory only
    // after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    auto write = [&](const char* name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // file before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    };
    // 16 bytes and 4 levels: two brackets around 14 digits just fit, and a 15th digit is one byte
    // too many.
    const JsonLimits limits{16, 4};
    struct Case {
        const char* what;
        std::filesystem::path file;
        Status status;
    };
    const Case cases[] = {
        {"a document", write("ok.json", R"({"a": [1]})"), Status::Ok},
        {"exactly at the size cap", write("full.json", "[" + std::string(14, '1') + "]"), Status::Ok},
        {"one byte over the size cap", write("over.json", "[" + std::string(15, '1') + "]"), Status::TooLarge},
        {"too deep", write("deep.json", "[[[[[]]]]]"), Status::TooDeep},
        {"not JSON", write("bad.json", "{"), Status::NotJson},
        {"missing", dir / "none.json", Status::Unreadable},
        {"a directory", dir, Status::Unreadable},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::parseJsonFile(c.file, limits).status, c.status) << c.what;
    EXPECT_EQ(engine::parseJsonFile(dir / "ok.json", limits).value, json::parse(R"({"a": [1]})"));
    std::filesystem::remove_all(dir);
}

}  // namespace
