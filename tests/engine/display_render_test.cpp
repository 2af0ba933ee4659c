// Headless drawing: what lands on which pixel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/display/image.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "support/temp_dir.h"

namespace d = engine::display;

namespace {

// A 4x2 bitmap: left half red, right half blue (to see flips and frames).
std::shared_ptr<d::Bitmap> redBlue() {
    // Red, green, blue and alpha bytes per pixel. Both rows are alike, so only left-right flips
    // show.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x < 2) px.insert(px.end(), {255, 0, 0, 255});
            else px.insert(px.end(), {0, 0, 255, 255});
        }
    return d::Bitmap::fromPixels(4, 2, px);
}

struct DisplayRender : ::testing::Test {
    d::Stage stage{d::makeContentArea(200, 100, 200, 100)};
    // Declared after the stage it draws, so it is destroyed before it.
    std::unique_ptr<d::Renderer> renderer;
    void SetUp() override {
        d::RendererOptions o;
        o.headless = true;
        o.pixelWidth = 200;
        o.pixelHeight = 100;
        renderer = d::Renderer::create(stage, o);
        ASSERT_TRUE(renderer);
        // Sets the area again after create, so each test starts at one pixel per content unit and
        // can use stage coordinates as pixel coordinates.
        stage.setArea(d::makeContentArea(200, 100, 200, 100));
    }
    d::PixelBuffer frame() {
        renderer->render();
        auto f = renderer->readFrame();
        // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and
        // this one has a result. On failure the test goes on with an empty buffer.
        EXPECT_TRUE(f);
        return f ? *f : d::PixelBuffer{};
    }
    static bool isColor(d::PixelBuffer::RGBA p, int r, int g, int b) {
        return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8;
    }
};

TEST_F(DisplayRender, RectsImagesFlipsAndOrder) {
    auto root = stage.root().get();
    // Positions are centres: back covers x 30 to 70 and front 50 to 70, so x = 35 sees just back
    // and x = 60 sees both.
    auto back = d::Rect::create(root, 50, 50, 40, 40);
    back->setFill({0, 1, 0, 1});
    auto front = d::Rect::create(root, 60, 50, 20, 20);
    front->setFill({1, 1, 0, 1});
    auto img = d::Image::fromBitmap(root, redBlue(), 40, 20);
    img->setPosition(150, 30);
    auto flipped = d::Image::fromBitmap(root, redBlue(), 40, 20);
    flipped->setPosition(150, 70);
    // Mirrors about the centre anchor, so the image stays on x 130 to 170 and only its halves
    // trade places.
    flipped->setXScale(-1);
    auto f = frame();
    EXPECT_TRUE(isColor(f.at(35, 50), 0, 255, 0));    // back only
    EXPECT_TRUE(isColor(f.at(60, 50), 255, 255, 0));  // front covers back
    EXPECT_TRUE(isColor(f.at(135, 30), 255, 0, 0));
    EXPECT_TRUE(isColor(f.at(165, 30), 0, 0, 255));
    EXPECT_TRUE(isColor(f.at(135, 70), 0, 0, 255));  // mirrored
    EXPECT_TRUE(isColor(f.at(165, 70), 255, 0, 0));
    front->toBack();
    f = frame();
    EXPECT_TRUE(isColor(f.at(60, 50), 0, 255, 0));
}

TEST_F(DisplayRender, AlphaVisibilityAndTint) {
    auto root = stage.root().get();
    auto r = d::Rect::create(root, 20, 20, 20, 20);
    r->setFill({1, 1, 1, 1});
    // Half of 255 over the black background gives about 128.
    r->setAlpha(0.5);
    auto hidden = d::Rect::create(root, 60, 20, 20, 20);
    hidden->setVisible(false);
    auto tinted = d::Image::fromBitmap(root, redBlue(), 40, 20);
    tinted->setPosition(120, 20);
    tinted->setFill({0, 1, 0, 1});  // red x green = black, blue x green = black
    auto f = frame();
    EXPECT_NEAR(f.at(20, 20).r, 128, 8);
    EXPECT_TRUE(isColor(f.at(60, 20), 0, 0, 0));
    EXPECT_TRUE(isColor(f.at(110, 20), 0, 0, 0));
}

TEST_F(DisplayRender, ContainerAndMaskClip) {
    auto root = stage.root().get();
    auto box = d::Container::create(root, 20, 20);
    // Clips to x 40 to 60. The child is placed relative to the container's centre and would cover
    // 0 to 100 by itself.
    box->setPosition(50, 50);
    auto big = d::Rect::create(box.get(), 0, 0, 100, 100);
    big->setFill({1, 0, 0, 1});
    auto masked = d::Rect::create(root, 150, 50, 60, 60);
    masked->setFill({0, 0, 1, 1});
    masked->setMask(d::Mask{20, 20});
    // Centres the mask at 160, leaving x 150 to 170 of the rect's 120 to 180. The later -10 moves
    // the opening to 130 to 150, so the two probes swap.
    masked->setMaskX(10);
    auto f = frame();
    EXPECT_TRUE(isColor(f.at(50, 50), 255, 0, 0));
    EXPECT_TRUE(isColor(f.at(30, 50), 0, 0, 0));     // outside the container
    EXPECT_TRUE(isColor(f.at(160, 50), 0, 0, 255));  // inside the moved mask
    EXPECT_TRUE(isColor(f.at(145, 50), 0, 0, 0));
    masked->setMaskX(-10);
    f = frame();
    EXPECT_TRUE(isColor(f.at(145, 50), 0, 0, 255));
    EXPECT_TRUE(isColor(f.at(160, 50), 0, 0, 0));
}

TEST_F(DisplayRender, RotationTurnsAboutTheAnchor) {
    auto root = stage.root().get();
    auto bar = d::Rect::create(root, 100, 50, 80, 10);
    bar->setFill({1, 1, 1, 1});
    // Before the turn the bar covers x 60 to 140, after it y 10 to 90. Each probe lies in just one
    // of the two shapes.
    bar->setRotation(90);
    auto f = frame();
    EXPECT_TRUE(isColor(f.at(100, 20), 255, 255, 255));
    EXPECT_TRUE(isColor(f.at(130, 50), 0, 0, 0));
}

TEST_F(DisplayRender, LetterboxedContentArea) {
    // A 100x100 content area in a 200x100 window: scale 1, bars of 50 pixels left and right.
    stage.setArea(d::makeContentArea(100, 100, 200, 100));
    // Fills the content area, which lands on pixels 50 to 150; x = 25 and x = 175 fall in the
    // bars, where nothing is drawn.
    auto r = d::Rect::create(stage.root().get(), 50, 50, 100, 100);
    r->setFill({1, 1, 1, 1});
    auto f = frame();
    EXPECT_TRUE(isColor(f.at(25, 50), 0, 0, 0));
    EXPECT_TRUE(isColor(f.at(100, 50), 255, 255, 255));
    EXPECT_TRUE(isColor(f.at(175, 50), 0, 0, 0));
}

TEST_F(DisplayRender, TextRasterisedOnlyOnChange) {
    d::TextOptions o;
    o.text = "Hello";
    o.fontSize = 20;
    o.color = {1, 1, 1, 1};
    auto t = d::Text::create(stage.root().get(), o);
    t->setPosition(100, 50);
    frame();
    frame();
    EXPECT_EQ(t->rasterCount(), 1u);
    EXPECT_GT(t->width(), 20);
    t->setText("Hello");  // the same text: nothing to do
    // Colour is applied when drawing, so a new fill needs no new raster, unlike the longer string
    // below.
    t->setFill({1, 0, 0, 1});
    frame();
    EXPECT_EQ(t->rasterCount(), 1u);
    const double narrow = t->width();
    t->setText("Hello, world");
    frame();
    EXPECT_EQ(t->rasterCount(), 2u);
    EXPECT_GT(t->width(), narrow);
    // Some pixel of the text is red now.
    auto f = frame();
    // Glyph edges are blended and their shapes depend on the font, so the test asks for some red
    // pixel on the middle row, not a given one.
    int red = 0;
    for (int x = 0; x < 200; ++x)
        if (f.at(x, 50).r > 128 && f.at(x, 50).g < 64) ++red;
    EXPECT_GT(red, 0);
}

TEST_F(DisplayRender, TextLineBreaksAndAlignmentInItsBox) {
    d::TextOptions o;
    o.text = "Hi";
    o.fontSize = 16;
    auto one = d::Text::create(stage.root().get(), o);
    o.text = "Hi\nHi";
    auto two = d::Text::create(stage.root().get(), o);
    EXPECT_GT(two->height(), one->height() * 1.5);
    EXPECT_NEAR(two->width(), one->width(), 2);
    // Removed so that neither label is drawn into the frames measured below.
    one->removeSelf();
    two->removeSelf();

    // In a 180-unit box the right-aligned line ends near the box's right edge.
    struct Case {
        d::TextAlign align;
        int brightFrom, brightTo;  // where the lit pixels must fall (box spans 10..190)
    };
    const Case cases[] = {
        {d::TextAlign::Left, 10, 80}, {d::TextAlign::Right, 120, 190}, {d::TextAlign::Center, 60, 140}};
    for (const auto& c : cases) {
        o.text = "Hi";
        o.width = 180;
        o.align = c.align;
        auto t = d::Text::create(stage.root().get(), o);
        // Puts the box's left edge at x = 10; with the default centre anchor it would start at
        // -80.
        t->setAnchor(0, 0.5);
        t->setPosition(10, 50);
        EXPECT_EQ(t->width(), 180);
        auto f = frame();
        // With no lit pixel these starting values satisfy both range checks, so hi > lo below is
        // what catches an empty frame.
        int lo = 200, hi = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 35; y < 65; ++y)
                if (f.at(x, y).r > 128) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        EXPECT_GE(lo, c.brightFrom) << int(c.align);
        EXPECT_LE(hi, c.brightTo) << int(c.align);
        EXPECT_GT(hi, lo);
        // Clears the stage for the next alignment; leftover text would widen the measured span.
        t->removeSelf();
    }
}

TEST_F(DisplayRender, CaptureWritesTheObjectsBounds) {
    auto g = d::Group::create(stage.root().get());
    auto a = d::Rect::create(g.get(), 20, 20, 20, 20);
    a->setFill({1, 0, 0, 1});
    auto b = d::Rect::create(g.get(), 50, 20, 20, 20);
    b->setFill({0, 0, 1, 1});
    // The group spans x 10 to 60 and y 10 to 30, hence 50 x 20. Captured pixels count from that
    // corner: (45, 10) is (55, 20) on the stage, inside b.
    auto cap = renderer->capture(*g);
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->width, 50);
    EXPECT_EQ(cap->height, 20);
    EXPECT_TRUE(isColor(cap->at(5, 10), 255, 0, 0));
    EXPECT_TRUE(isColor(cap->at(45, 10), 0, 0, 255));
    EXPECT_EQ(cap->at(25, 10).a, 0);  // the gap stays transparent
    const auto file = std::filesystem::temp_directory_path() / "kr_display_capture.png";
    ASSERT_TRUE(renderer->captureToPng(*g, file));
    auto back = d::Bitmap::load(file.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 50);
    std::filesystem::remove(file);
}

// A screenshot whose write is cut short, by a kill or by a write that fails, never leaves a part
// of a picture (or an empty file) under its name: the picture written before stays whole.
struct CutShortCase {
    const char* name;
    bool killed;  // killed mid-write (its temporary stays for the next start); else the write fails
};

class ScreenshotCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(ScreenshotCutShort, LeavesThePictureBeforeItWhole) {
    const auto& c = GetParam();
    testsupport::TempDir dir("kr-shot");
    const auto file = dir.path / "007-LevelUpScene.png";
    ASSERT_TRUE((d::PixelBuffer{2, 2, std::vector<std::uint8_t>(16, 200)}).savePng(file));
    auto contents = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string before = contents(file);

    // Noise does not compress: its picture is far above the file size limit the writer gets.
    d::PixelBuffer noise{128, 128, std::vector<std::uint8_t>(128 * 128 * 4)};
    std::uint32_t x = 12345;
    for (auto& b : noise.rgba) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const rlimit noCore{0, 0}, fileSize{1024, 1024};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &fileSize);       // past it the kernel kills the writer (SIGXFSZ)
        if (!c.killed) ::signal(SIGXFSZ, SIG_IGN);  // ... or fails its write (EFBIG)
        ::_exit(noise.savePng(file) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    if (c.killed) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the failure is reported";
    }

    EXPECT_EQ(contents(file), before);
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path() != file) beside.push_back(e.path().filename().string());
    const std::vector<std::string> left =
        c.killed ? std::vector<std::string>{file.filename().string() + ".tmp-" + std::to_string(writer)}
                 : std::vector<std::string>{};
    EXPECT_EQ(beside, left);
}

INSTANTIATE_TEST_SUITE_P(Writes, ScreenshotCutShort,
                         ::testing::Values(CutShortCase{"Killed", true}, CutShortCase{"Failing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The window path, on SDL's dummy video driver (the test environment sets it): the same drawing
// reaches the window's renderer, and a resize gives a new letterboxed content area.
TEST(DisplayWindow, DrawsIntoAWindowAndFollowsItsSize) {
    d::Stage stage;
    d::RendererOptions o;
    o.headless = false;
    o.pixelWidth = 320;
    o.pixelHeight = 180;
    auto renderer = d::Renderer::create(stage, o);
    if (!renderer) GTEST_SKIP() << "no video driver for windows here";
    EXPECT_NE(renderer->window(), nullptr);
    EXPECT_NEAR(stage.contentWidth(), 1920, 1e-9);
    // At about a sixth of a pixel per unit the square is some 67 pixels wide around (160, 90),
    // well away from the corner probe.
    auto r = d::Rect::create(stage.root().get(), stage.contentCenterX(), stage.contentCenterY(), 400, 400);
    r->setFill({0, 1, 0, 1});
    renderer->render();
    auto f = renderer->readFrame();
    ASSERT_TRUE(f);
    EXPECT_GT(f->at(160, 90).g, 200);
    EXPECT_LT(f->at(5, 5).g, 50);
    renderer->onResize(180, 320);  // turned to portrait
    // 1080 * 1.78 / 1.7778 is about 1081.35. The long side stays 1920 and is now the height.
    EXPECT_NEAR(stage.contentWidth(), 1080 * 1.78 / (320.0 / 180), 1e-9);
    EXPECT_NEAR(stage.contentHeight(), 1920, 1e-9);
}

}  // namespace
