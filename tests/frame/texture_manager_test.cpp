// textureManager over the generated atlases: cache and destroy rules, frame lookups, images.
#include <gtest/gtest.h>

#include "engine/display/object.h"
#include "frame/texture_manager.h"

namespace {

using frame::textureManager;

// A cached texture is handed out again as the same object until it is destroyed. After that a
// request builds a new object, while the old one stays valid to call but answers with empty
// results.
TEST(TextureManager, CachesUntilDestroyedAndRebuildsAfter) {
    textureManager tm;
    auto a = tm.getTexture("share");
    ASSERT_TRUE(a);
    EXPECT_EQ(tm.getTexture("share"), a);
    EXPECT_EQ(a->atlas(), "share");
    // Taken before the destroy, so that it can be compared with the table of the rebuilt texture.
    auto table = a->imagesheetData();
    tm.destroyTexture("share");
    EXPECT_FALSE(tm.isCached("share"));
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_FALSE(a->getImageSheet());
    EXPECT_FALSE(a->getFrameIndex("Bill"));  // a destroyed texture answers nothing, safely
    EXPECT_EQ(a->getWidthHeight("Bill"), (std::pair<double, double>{0, 0}));

    auto b = tm.getTexture("share");
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->getImageSheet());
    EXPECT_EQ(b->imagesheetData(), table);  // the frame table is read once
    // The old object, destroyed again, must not drop its successor from the cache.
    a->destroy();
    EXPECT_TRUE(tm.isCached("share"));
    EXPECT_EQ(tm.getTexture("share"), b);
}

TEST(TextureManager, DestroyOfWhatIsNotCachedChangesNothing) {
    textureManager tm;
    // The returned pointer is dropped at once, yet the count below is 1: the cache entry does not
    // depend on the caller keeping the texture.
    tm.getTexture("gameover");
    tm.destroyTexture("lobby");  // never asked for
    EXPECT_EQ(tm.cachedCount(), 1u);
    tm.destroyTexture("gameover");
    // The second call finds no entry and must leave the count at 0.
    tm.destroyTexture("gameover");
    EXPECT_EQ(tm.cachedCount(), 0u);
    // Unknown keys and half-given explicit files give nothing and cache nothing.
    EXPECT_EQ(tm.getTexture("nope"), nullptr);
    // An image without its frame table is not enough to build a texture, so the result is null.
    EXPECT_EQ(tm.newTexture({.atlas = std::nullopt, .image = "images/share/share.png", .data = std::nullopt}), nullptr);
    EXPECT_EQ(tm.cachedCount(), 0u);
}

TEST(TextureManager, ExplicitFilesAreNotCached) {
    textureManager tm;
    // With no atlas name there is no key to cache under: atlas() is empty and the count stays 0,
    // but frame lookups work as usual.
    auto t = tm.newTexture(
        {.atlas = std::nullopt, .image = "images/gameover/gameover.png", .data = "images.gameover.gameover"});
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->atlas().empty());
    EXPECT_EQ(tm.cachedCount(), 0u);
    EXPECT_TRUE(t->getFrameIndex("victorystand"));
}

// The data name is the image path with dots for slashes and no extension:
// images/character/Robo.png gives images.character.Robo. The key can differ from the file name, as
// Robos does. frameTableFile() turns the dots back into slashes and appends .sheet.json.
TEST(TextureManager, AtlasTableFormsFrameTableNames) {
    const auto& table = textureManager::allGuiFilenames();
    EXPECT_EQ(table.size(), 24u);
    EXPECT_EQ(table.at("Robos").image, "images/character/Robo.png");
    EXPECT_EQ(table.at("Robos").data, "images.character.Robo");
    EXPECT_EQ(table.at("quit_rate_us").data, "images.popups.quit_rate_us.quit_rate_us");
    EXPECT_EQ(textureManager::frameTableFile("images.mainmenu.mainmenu"), "images/mainmenu/mainmenu.sheet.json");
}

TEST(TextureManager, FrameLookups) {
    textureManager tm;
    auto share = tm.getTexture("share");
    ASSERT_TRUE(share);
    auto bill = share->getFrameIndex("Bill");
    ASSERT_TRUE(bill);
    EXPECT_EQ(*bill, 1);  // the table lists the names in order
    EXPECT_FALSE(share->getFrameIndex("nothing"));
    EXPECT_FALSE(share->getFrame("nothing"));
    auto f = share->getFrame("Bill");
    ASSERT_TRUE(f);
    // getWidthHeight() gives the frame's own size as doubles. A pair of zeros, as the destroyed
    // texture gave above, stands for no answer.
    EXPECT_EQ(share->getWidthHeight("Bill"), (std::pair<double, double>{double(f->width), double(f->height)}));
    EXPECT_EQ(share->getFontFileName("Bronic"), "data/fonts/Bronic");
    EXPECT_EQ(tm.getFontFileName("Bronic"), "data/fonts/Bronic");
    // An unknown font name gives an empty optional, not a path built from the name.
    EXPECT_FALSE(tm.getFontFileName("Arial"));
}

// Width and height are optional one by one. A missing one falls back to the frame's own size, 249
// by 39 for healthbarbase, with no scaling to keep the proportions: asking for width 100 alone
// gives 100 by 39.
TEST(TextureManager, NewImageRectSizesAndPlacement) {
    textureManager tm;
    auto tex = tm.getTexture("healthbar");
    ASSERT_TRUE(tex);
    struct Case {
        std::optional<double> w, h;
        double wantW, wantH;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 249, 39},
        {100, std::nullopt, 100, 39},
        {std::nullopt, 10, 249, 10},
        {50, 60, 50, 60},
    };
    for (const auto& c : cases) {
        auto img = tm.newImageRect({.texture = tex, .frame = "healthbarbase", .w = c.w, .h = c.h});
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), c.wantW);
        EXPECT_EQ(img->height(), c.wantH);
        // Without a parent in the request the image belongs to no group.
        EXPECT_EQ(img->parent(), nullptr);
    }
    auto group = engine::display::Group::create();
    auto placed = tm.newImageRect({.texture = tex, .frame = "healthbar", .x = 5, .y = 7, .parent = group.get()});
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->parent(), group.get());
    EXPECT_EQ(placed->x(), 5);
    EXPECT_EQ(placed->y(), 7);
    // A missing frame and a null texture both give a null image, so callers have to check the
    // result.
    EXPECT_EQ(tm.newImageRect({.texture = tex, .frame = "missing"}), nullptr);
    EXPECT_EQ(tm.newImageRect({.texture = nullptr, .frame = "healthbar"}), nullptr);
}

TEST(TextureManager, ImagesKeepTheirPixelsAfterTheAtlasIsDestroyed) {
    textureManager tm;
    auto tex = tm.getTexture("ingame");
    ASSERT_TRUE(tex);
    auto img = tm.newImageRect({.texture = tex, .frame = "jumpup"});
    ASSERT_TRUE(img);
    tm.destroyTexture("ingame");
    // Drops the test's own reference too, so that neither the cache entry nor this pointer can be
    // what keeps the pixels alive for the checks below.
    tex.reset();
    ASSERT_TRUE(img->bitmap());
    EXPECT_GT(img->bitmap()->width(), 0);
    EXPECT_NE(img->bitmap()->surface(), nullptr);
}

}  // namespace
