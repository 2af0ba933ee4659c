// Quads that share an edge must cover every pixel along it exactly once: tiles and panels laid side
// by side may show neither a dark seam nor a doubled-up line, whatever the scale and sub-pixel offset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/display/image.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"

namespace d = engine::display;

namespace {

constexpr int kPixelW = 200, kPixelH = 100;
constexpr double kQuad = 8;  // content units per quad side

// Two 8x8 opaque white frames with a transparent gutter around them: a source rectangle one texel
// off would bring a transparent column or row into the picture.
std::shared_ptr<d::ImageSheet> twoFrameSheet() {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inFrame = y >= 1 && y < 9 && ((x >= 1 && x < 9) || (x >= 11 && x < 19));
            const std::uint8_t v = inFrame ? 255 : 0;
            px.insert(px.end(), {v, v, v, v});
        }
    d::SheetData data;
    data.frames = {{1, 1, 8, 8}, {11, 1, 8, 8}};
    data.sheetContentWidth = 20;
    data.sheetContentHeight = 10;
    return d::ImageSheet::fromBitmap(d::Bitmap::fromPixels(20, 10, px), data);
}

// How the 2 x 2 block of quads is drawn: plain rects or sheet frames, upright (the renderer's copy
// and fill paths) or turned and sheared (the general path).
enum class Kind { Rects, SheetImages, RectsTurned90, RectsTilted, SheetImagesSheared };

struct KindCase {
    Kind kind;
    const char* name;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

struct Placement {
    double areaWidth, areaHeight;  // content area drawn into 200 x 100 pixels (letterboxed)
    double groupScale;
};

const Placement kPlacements[] = {
    {200, 100, 1},       // whole pixels
    {200, 100, 0.5},     // half pixels
    {200, 100, 0.3},     // an arena's tiles at match scale in a half-size window
    {200, 100, 0.9987},  // a full-HD window's content area: nearly one pixel per texel
    {200, 100, 1.003},  {200, 100, 1.7},
    {200, 100, 2.5},    {1920, 1080, 6},  // the real content area letterboxed with a fractional bar
};
const double kOffsets[] = {0, 0.25, 0.5, 0.51, 0.75, 0.97};

class DisplaySeams : public ::testing::TestWithParam<KindCase> {
protected:
    d::Stage stage{d::makeContentArea(200, 100, kPixelW, kPixelH)};
    std::unique_ptr<d::Renderer> renderer;
    std::shared_ptr<d::ImageSheet> sheet = twoFrameSheet();

    void SetUp() override {
        renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = kPixelW, .pixelHeight = kPixelH});
        ASSERT_TRUE(renderer);
        ASSERT_TRUE(sheet);
    }

    // The block's outer group at (x, y); returns the group the quads go into.
    std::shared_ptr<d::Group> place(Kind kind, double scale, double x, double y) {
        auto outer = d::Group::create(stage.root().get());
        outer->setPosition(x, y);
        outer->setScale(scale, scale);
        if (kind == Kind::RectsTurned90 || kind == Kind::RectsTilted) {
            outer->setRotation(kind == Kind::RectsTurned90 ? 90 : 30);
            return outer;
        }
        if (kind == Kind::SheetImagesSheared) {
            // Stretched along x after turning: no longer a rotated rectangle.
            outer->setScale(scale * 1.5, scale);
            auto turned = d::Group::create(outer.get());
            turned->setRotation(30);
            return turned;
        }
        return outer;
    }

    void addQuad(Kind kind, d::Group* g, int i, int j) {
        std::shared_ptr<d::Object> q;
        if (kind == Kind::SheetImages || kind == Kind::SheetImagesSheared) {
            q = d::Image::fromSheet(g, sheet, 1 + (i + j) % 2, kQuad, kQuad);
        } else {
            q = d::Rect::create(g, 0, 0, kQuad, kQuad);
            q->setFill({1, 1, 1, 1});
        }
        ASSERT_TRUE(q);
        q->setAnchor(0, 0);
        q->setPosition(i * kQuad, j * kQuad);
        q->setAlpha(0.5);  // a pixel drawn twice comes out brighter than one drawn once
    }
};

// Half-transparent white on black: 0 where nothing was drawn, about 128 where one quad was, about
// 191 where two were. The block's outline is convex, so in every row and every column its pixels
// must form one unbroken run.
// Gives the lit pixels' bounds (x0, y0, x1, y1, the far ends exclusive).
std::array<int, 4> expectOneCoatWithoutGaps(const d::PixelBuffer& f, double expectedArea, double expectedPerimeter) {
    int lit = 0, doubled = 0, brokenRows = 0, brokenColumns = 0;
    std::array<int, 4> box{f.width, f.height, 0, 0};
    for (int y = 0; y < f.height; ++y) {
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < f.width; ++x) {
            const int v = f.at(x, y).r;
            if (v > 160) ++doubled;
            const bool on = v > 40;
            lit += on;
            runs += on && !inRun;
            inRun = on;
            if (on) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        }
        brokenRows += runs > 1;
    }
    for (int x = 0; x < f.width; ++x) {
        int runs = 0;
        bool inRun = false;
        for (int y = 0; y < f.height; ++y) {
            const bool on = f.at(x, y).r > 40;
            runs += on && !inRun;
            inRun = on;
        }
        brokenColumns += runs > 1;
    }
    EXPECT_EQ(doubled, 0) << "pixels drawn by two quads";
    EXPECT_EQ(brokenRows, 0) << "rows with a seam";
    EXPECT_EQ(brokenColumns, 0) << "columns with a seam";
    EXPECT_NEAR(lit, expectedArea, expectedPerimeter + 4) << "the block's size";
    return box;
}

TEST_P(DisplaySeams, AdjacentQuadsTileWithoutGapsOrOverlaps) {
    const Kind kind = GetParam().kind;
    for (const Placement& p : kPlacements) {
        stage.setArea(d::makeContentArea(p.areaWidth, p.areaHeight, kPixelW, kPixelH));
        const d::ContentArea& area = stage.area();
        const double pixelsPerUnit = area.scale * p.groupScale;
        for (const double offset : kOffsets) {
            SCOPED_TRACE("area " + std::to_string(p.areaWidth) + " scale " + std::to_string(p.groupScale) + " offset " +
                         std::to_string(offset));
            // Where the block's corner falls in content units: about 60 x 30 pixels in.
            const double x = (60 - area.offsetX) / area.scale + offset, y = (30 - area.offsetY) / area.scale + offset;
            auto g = place(kind, p.groupScale, x, y);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) addQuad(kind, g.get(), i, j);
            renderer->render();
            auto f = renderer->readFrame();
            ASSERT_TRUE(f);
            const double side = 2 * kQuad * pixelsPerUnit;
            const double stretch = kind == Kind::SheetImagesSheared ? 1.5 : 1;
            const auto lit = expectOneCoatWithoutGaps(*f, side * side * stretch, 2 * side * (1 + stretch));
            if (kind == Kind::Rects || kind == Kind::SheetImages || kind == Kind::RectsTurned90) {
                // Each outer edge lands on the pixel boundary nearest to it (turned 90 degrees
                // clockwise about its corner, the block lies to the left of it).
                const double left = area.toPixelX(kind == Kind::RectsTurned90 ? x - 2 * kQuad * p.groupScale : x);
                const double top = area.toPixelY(y);
                EXPECT_NEAR(lit[0], left, 0.5 + 1e-6);
                EXPECT_NEAR(lit[1], top, 0.5 + 1e-6);
                EXPECT_NEAR(lit[2], left + side, 0.5 + 1e-6);
                EXPECT_NEAR(lit[3], top + side, 0.5 + 1e-6);
            }
            (kind == Kind::SheetImagesSheared ? g->parent() : g.get())->removeSelf();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DisplaySeams,
                         ::testing::Values(KindCase{Kind::Rects, "Rects"}, KindCase{Kind::SheetImages, "SheetImages"},
                                           KindCase{Kind::RectsTurned90, "RectsTurned90"},
                                           KindCase{Kind::RectsTilted, "RectsTilted"},
                                           KindCase{Kind::SheetImagesSheared, "SheetImagesSheared"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Snapping edges must not make thin lines vanish: a rect thinner than a pixel still shows the pixel
// under its middle, and one of no width at all shows nothing.
TEST(DisplaySeamsThin, SubPixelRectsShowOnePixelAndEmptyOnesNone) {
    d::Stage stage{d::makeContentArea(200, 100, kPixelW, kPixelH)};
    auto renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = kPixelW, .pixelHeight = kPixelH});
    ASSERT_TRUE(renderer);
    stage.setArea(d::makeContentArea(200, 100, kPixelW, kPixelH));
    struct Case {
        double centreX, width;
        int litColumns, firstColumn;
    };
    const Case cases[] = {{50.3, 0.4, 1, 50}, {50.9, 0.1, 1, 50}, {51.0, 0.3, 1, 51},
                          {50.5, 0, 0, -1},   {50.5, 1.0, 1, 50}, {50.2, 1.6, 2, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE("centre " + std::to_string(c.centreX) + " width " + std::to_string(c.width));
        auto line = d::Rect::create(stage.root().get(), c.centreX, 50, c.width, 20);
        line->setFill({1, 1, 1, 1});
        renderer->render();
        auto f = renderer->readFrame();
        ASSERT_TRUE(f);
        int lit = 0, first = -1;
        for (int x = 0; x < kPixelW; ++x)
            if (f->at(x, 50).r > 128) {
                ++lit;
                if (first < 0) first = x;
            }
        EXPECT_EQ(lit, c.litColumns);
        EXPECT_EQ(first, c.firstColumn);
        line->removeSelf();
    }
}

}  // namespace
