// The particle-file loader: its tag scanner and naming rules, its failure, and the stand-in file.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/pex.h"

using frame::Pex;

TEST(Pex, TagsBecomeParametersByTheNamingRules) {
    // A raw string keeps the attribute quotes unescaped, and it mixes self-closing tags with an
    // explicit closing pair to run the scanner over both.
    const char* text = R"(<?xml version="1.0"?>
<!-- a comment <with> a tag-like part -->
<particleEmitterConfig>
  <texture name="spark.png" data="H4sI+/AAA="/>
  <maxParticles value="80"/>
  <gravity x="1.5" y="-20"/>
  <startColor red="1" green="0.25" blue="0" alpha="1"></startColor>
  <finishColorVariance red="0.1"/>
  <duration value="-1.00"/>
  <angle value="ninety"/>
  <blend data="ignored" value="3"/>
</particleEmitterConfig>)";
    const auto p = Pex::parse(text);
    // A lone value attribute yields the bare tag name, while other attributes are appended to it:
    // gravity with x gives gravityx unchanged, but startColor with red gives startColorRed with a
    // capital.
    const struct {
        const char* name;
        double value;
    } expected[] = {
        {"maxParticles", 80},      {"gravityx", 1.5},     {"gravityy", -20},      {"startColorRed", 1},
        {"startColorGreen", 0.25}, {"startColorBlue", 0}, {"startColorAlpha", 1}, {"finishColorVarianceRed", 0.1},
        {"duration", -1},          {"blend", 3}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // This tests presence, not the number, so startColorBlue passes with 0; it must stop the
        // test before the dereference below.
        ASSERT_TRUE(p.get(e.name));
        EXPECT_DOUBLE_EQ(*p.get(e.name), e.value);
    }
    EXPECT_EQ(p.numbers.size(), std::size(expected)) << "closing tags, the config tag and \"data\" add nothing";
    EXPECT_FALSE(p.has("angle")) << "a value that is not a number";
    EXPECT_EQ(p.textureName, "spark.png");
    EXPECT_EQ(p.textureFileName, "spark.png");
    EXPECT_FALSE(p.has("particleLifespan"));
    // A texture given by the caller wins over the name in the text.
    EXPECT_EQ(Pex::parse(text, std::string("other.png")).textureFileName, "other.png");
}

TEST(Pex, ALifeSpanOfZeroBecomesOneAndIsCopiedToTheEmittersSpelling) {
    const struct {
        const char* text;
        double lifeSpan;
    } cases[] = {{"<particleLifeSpan value=\"0\"/>", 1}, {"<particleLifeSpan value='0.4' />", 0.4}};
    // The two spellings differ only in the capital S. 0 is raised to 1, while 0.4 stays as written
    // under both names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = Pex::parse(c.text);
        EXPECT_DOUBLE_EQ(*p.get("particleLifeSpan"), c.lifeSpan);
        EXPECT_DOUBLE_EQ(*p.get("particleLifespan"), c.lifeSpan);
    }
    EXPECT_FALSE(Pex::parse("<particleLifespan value=\"2\"/>").has("particleLifespan"))
        << "without particleLifeSpan there is none";
}

TEST(Pex, AFileThatCannotBeReadFailsWithItsPathAndNotFound) {
    Pex pex{KR_ASSET_DIR};
    try {
        pex.load("data/effects/nothing.pex");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message carries the path as it was passed, without the asset directory in front.
        EXPECT_STREQ(e.what(), "data/effects/nothing.pex not found");
    }
    const auto p =
        pex.load("data/effects/player_destroy/particle.pex", std::string("effects/player_destroy/texture_destroy.png"));
    // A missing parameter falls back to 0 and so fails here too.
    EXPECT_GT(p.get("maxParticles").value_or(0), 0);
    // Tokens hold letters, digits, "." and "-" only: the file's "texture_destroy.png" reads as
    // "texture", which is why the burst names its texture itself.
    EXPECT_EQ(p.textureName, "texture");
    EXPECT_EQ(p.textureFileName, "effects/player_destroy/texture_destroy.png");
}
