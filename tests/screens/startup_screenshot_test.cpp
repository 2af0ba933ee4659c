// Headless screenshots of the start-up screen and of the disconnection notice over it, written as
// PNG files and read back pixel by pixel; and the notice's button back to a fresh start-up screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/display/renderer.h"
#include "engine/input/touch_driver.h"
#include "net/pomelo_networker.h"
#include "screens/popup.h"
#include "support/startup_fixture.h"

using startup_test::StartupFixture;
namespace d = engine::display;

namespace {

struct Rgb {
    int r, g, b;
};

// Pixels of a PNG file as it was written.
struct Png {
    std::shared_ptr<d::Bitmap> bitmap;
    explicit Png(const std::filesystem::path& file) : bitmap(d::Bitmap::load(file.string())) {}
    Rgb at(int x, int y) const {
        SDL_Surface* s = bitmap->surface();
        const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }
};

bool near(Rgb a, Rgb b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

struct StartupScreenshotTest : ::testing::Test {
    StartupFixture f;
    std::unique_ptr<d::Renderer> renderer;
    std::unique_ptr<screens::Popup> popup;
    std::unique_ptr<net::PomeloNetworker> networker;
    engine::input::TouchDriver touch{f.input};

    void SetUp() override {
        d::RendererOptions o;
        o.headless = true;
        o.pixelWidth = 960;
        o.pixelHeight = 540;
        renderer = d::Renderer::create(f.stage, o);
        ASSERT_TRUE(renderer);

        screens::PopupServices p;
        p.runtime = &f.rt;
        p.input = &f.input;
        p.stage = &f.stage;
        p.layer = [this] { return f.scenes.overlay(); };
        p.textures = &f.textures;
        p.preferences = f.prefs.get();
        popup = std::make_unique<screens::Popup>(p);

        net::NetworkerServices n;
        n.runtime = &f.rt;
        n.link.store = f.state.get();
        n.link.scenes.currentSceneName = [this] { return f.scenes.currentName(); };
        n.link.scenes.gotoScene = [this](const std::string& name, const std::string& effect,
                                         const nlohmann::json& params) {
            f.scenes.gotoScene(name, {.effect = effect, .params = params});
        };
        n.popup = [this]() -> frame::PopupPort* { return popup.get(); };
        networker = std::make_unique<net::PomeloNetworker>(n);
    }
    void TearDown() override {
        networker.reset();
        popup.reset();
    }

    std::filesystem::path shoot(const std::string& name) {
        // The frame as the window shows it.
        const auto file = f.dir / (name + ".png");
        renderer->render();
        auto frame = renderer->readFrame();
        EXPECT_TRUE(frame && frame->savePng(file));
        return file;
    }
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<d::Text>(f.find(name));
        return t ? t->text() : "<none>";
    }
    // Pixel of a content point in the 960 x 540 capture (half a unit per pixel).
    static int px(double content) { return static_cast<int>(content / 2); }
    // True when some pixel inside the object's box is (nearly) white.
    static bool hasWhiteIn(const Png& png, const d::Object& o) {
        const auto b = o.contentBounds();
        for (double x = b.xMin; x < b.xMax; x += 2)
            for (double y = b.yMin; y < b.yMax; y += 2)
                if (near(png.at(px(x), px(y)), {255, 255, 255}, 40)) return true;
        return false;
    }
};

const Rgb kLogoBlack{24, 24, 30};     // the stand-in art's colours: the dark logo's plate,
const Rgb kLogoColour{244, 111, 49};  // the coloured logo's near its left edge,
const Rgb kPlate{20, 27, 50};         // the status plate over the background

}  // namespace

TEST_F(StartupScreenshotTest, TheLogoIsRevealedFromTheTopOverTheStatusPlate) {
    f.open();
    const auto logo = f.find("loading.logocolour");
    ASSERT_TRUE(logo);
    const double lx = logo->x() - logo->width() / 2 + 100;  // clear of the lettering
    const double top = logo->y() - logo->height() / 2 + 30, bottom = logo->y() + logo->height() / 2 - 30;

    Png before(shoot("startup-before"));
    ASSERT_TRUE(before.bitmap);
    EXPECT_TRUE(near(before.at(px(lx), px(top)), kLogoBlack)) << str(before.at(px(lx), px(top)));
    EXPECT_TRUE(near(before.at(px(lx), px(bottom)), kLogoBlack)) << str(before.at(px(lx), px(bottom)));
    const auto plate = f.find("loading.plate");
    ASSERT_TRUE(plate);
    const double plateX = plate->x() - plate->width() / 2 + 30;
    EXPECT_TRUE(near(before.at(px(plateX), px(plate->y())), kPlate)) << str(before.at(px(plateX), px(plate->y())));
    EXPECT_GE(plate->y() + plate->height() / 2, f.stage.contentHeight() - 1) << "on the bottom edge";
    const auto status = f.find("loading.status");
    ASSERT_TRUE(status);
    EXPECT_TRUE(hasWhiteIn(before, *status)) << "the status line is drawn";

    f.rt.runFor(2250);  // halfway: the top of the logo is in colour, the bottom not yet
    Png halfway(shoot("startup-halfway"));
    EXPECT_TRUE(near(halfway.at(px(lx), px(top)), kLogoColour)) << str(halfway.at(px(lx), px(top)));
    EXPECT_TRUE(near(halfway.at(px(lx), px(bottom)), kLogoBlack)) << str(halfway.at(px(lx), px(bottom)));

    f.rt.runFor(2400);
    Png after(shoot("startup-after"));
    EXPECT_TRUE(near(after.at(px(lx), px(top)), kLogoColour)) << str(after.at(px(lx), px(top)));
    EXPECT_TRUE(near(after.at(px(lx), px(bottom)), kLogoColour)) << str(after.at(px(lx), px(bottom)));
}

TEST_F(StartupScreenshotTest, DisconnectionNoticeDimsTheScreenAndItsButtonOpensAFreshStartUpScreen) {
    f.open();
    f.connectThrough();
    f.rt.runFor(500);
    const int bx = 20, by = 400;
    Png before(shoot("notice-before"));
    const Rgb bg = before.at(bx, by);

    networker->showDisconnection();
    ASSERT_TRUE(popup->isShowing());
    Png shot(shoot("notice"));
    ASSERT_TRUE(shot.bitmap);
    // The shade: the screen beneath at a tenth of its brightness.
    const Rgb dim = shot.at(bx, by);
    EXPECT_TRUE(near(dim, {bg.r / 10, bg.g / 10, bg.b / 10}, 6)) << str(dim) << " over " << str(bg);
    // The base and the title on it, in the middle, above the shade.
    auto base = f.find("popup.base");
    auto title = f.find("popup.title");
    ASSERT_TRUE(base && title);
    const auto bb = base->contentBounds();
    const Rgb mid = shot.at(px(bb.xMin + 20), px((bb.yMin + bb.yMax) / 2));
    EXPECT_GT(mid.r + mid.g + mid.b, dim.r + dim.g + dim.b + 60) << str(mid);
    EXPECT_TRUE(hasWhiteIn(shot, *title)) << "the title is drawn";
    EXPECT_EQ(textOf("popup.title"), "Disconnected!");
    EXPECT_EQ(textOf("popup.text"), "Please check your internet connection");

    // Its button: a fresh start-up screen at once, and the notice gone.
    const auto filesBefore = f.files.size();
    ASSERT_TRUE(touch.tap(f.find("popup.button")));
    EXPECT_FALSE(popup->isShowing());
    EXPECT_EQ(f.scenes.currentName(), frame::keys::LOADING_SCENE);
    EXPECT_EQ(f.status(), "Initializing...");
    EXPECT_EQ(f.files.size(), filesBefore + 1) << "the status file is read again";
    Png again(shoot("notice-after"));
    EXPECT_TRUE(near(again.at(bx, by), bg, 6));
}
