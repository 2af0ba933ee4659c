// Headless screenshots of the waiting-room pop-up in each of its states, written to
// build/screenshots/lobby/ for a person to look at, and checked: the screen beneath is dimmed, every
// part lies on the frame and no two parts overlap, in both layouts.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/display/renderer.h"
#include "support/lobby_fixture.h"

using lobby_test::LobbyFixture;
namespace d = engine::display;

namespace {

struct Rgb {
    int r, g, b;
};

struct LobbyScreenshotTest : ::testing::Test, LobbyFixture {
    std::unique_ptr<d::Renderer> renderer;
    std::unique_ptr<screens::Lobby> lobby = make();
    std::filesystem::path dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots" / "lobby";

    void SetUp() override {
        d::RendererOptions o;
        o.headless = true;
        o.pixelWidth = 960;
        o.pixelHeight = 540;
        renderer = d::Renderer::create(stage, o);
        ASSERT_TRUE(renderer);
        std::filesystem::create_directories(dir);
        lobby->create(screen, [](net::LobbyPopupPort::Close) {});
    }

    // Renders the frame, writes it and gives its pixels back.
    std::optional<d::PixelBuffer> shoot(const std::string& name) {
        renderer->render();
        auto frame = renderer->readFrame();
        EXPECT_TRUE(frame && frame->savePng(dir / (name + ".png"))) << name;
        return frame;
    }
    static Rgb at(const d::PixelBuffer& p, double contentX, double contentY) {
        const auto px = p.at(static_cast<int>(contentX / 2), static_cast<int>(contentY / 2));
        return {px.r, px.g, px.b};
    }
    void addPlayers(int n) {
        const char* codes[] = {"r1", "r2", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
        for (int i = 0; i < n; ++i) lobby->add("player" + std::to_string(i + 1), codes[i]);
    }

    // Every shown part on the frame, and no two of them overlapping (a text by its glyphs' height,
    // without the line's spacing).
    void expectTidy(const char* state) {
        SCOPED_TRACE(state);
        const auto frame = find("lobby.frame")->contentBounds();
        std::vector<std::pair<std::string, d::Bounds>> parts;
        auto take = [&](const std::string& name) {
            auto o = find(name);
            if (!o || !o->isVisible()) return;
            auto b = o->contentBounds();
            if (auto t = std::dynamic_pointer_cast<d::Text>(o)) {
                if (t->text().empty()) return;
                const double mid = (b.yMin + b.yMax) / 2, half = t->fontSize() * t->yScale() / 2;
                b.yMin = mid - half;
                b.yMax = mid + half;
            }
            parts.push_back({name, b});
        };
        take("lobby.status");
        take("lobby.spinner");
        take("lobby.countdown");
        take("lobby.leave");
        for (int i = 1; i <= 10; ++i) take("lobby.slotframe" + std::to_string(i));
        for (int i = 1; i <= 10; ++i) take("lobby.slot" + std::to_string(i));
        for (const auto& [name, b] : parts) {
            EXPECT_GE(b.xMin, frame.xMin) << name;
            EXPECT_LE(b.xMax, frame.xMax) << name;
            EXPECT_GE(b.yMin, frame.yMin) << name;
            EXPECT_LE(b.yMax, frame.yMax) << name;
        }
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const auto &a = parts[i].second, &b = parts[j].second;
                const bool slotAndItsFrame = parts[i].first.starts_with("lobby.slotframe") &&
                                             parts[j].first == "lobby.slot" + parts[i].first.substr(15);
                if (slotAndItsFrame) continue;
                const bool overlap = a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
                EXPECT_FALSE(overlap) << parts[i].first << " and " << parts[j].first;
            }
    }
};

}  // namespace

TEST_F(LobbyScreenshotTest, EachStateAsAPersonSeesIt) {
    auto before = shoot("lobby-created");
    ASSERT_TRUE(before);
    // The screen beneath at a tenth of its brightness (the backdrop is black at 0.9).
    const Rgb dim = at(*before, 40, 40);
    EXPECT_NEAR(dim.r, 0.35 * 255 / 10, 6);
    EXPECT_NEAR(dim.b, 0.85 * 255 / 10, 6);
    // The frame in the middle is drawn over the backdrop.
    const auto frame = find("lobby.frame")->contentBounds();
    const Rgb mid = at(*before, frame.xMin + 30, (frame.yMin + frame.yMax) / 2);
    EXPECT_GT(mid.r + mid.g + mid.b, dim.r + dim.g + dim.b + 60);
    expectTidy("created");

    addPlayers(3);
    lobby->setTimeCount(25);
    shoot("lobby-waiting");
    expectTidy("waiting");
    // An avatar is drawn inside its slot's frame, not hidden behind it.
    auto avatar = find("lobby.avatar.player1");
    ASSERT_TRUE(avatar);
    EXPECT_GT(avatar->parent()->indexOf(avatar.get()).value(),
              avatar->parent()->indexOf(find("lobby.slotframe1").get()).value());

    addPlayers(7);
    lobby->setTimeCount(8);
    shoot("lobby-ten-slots");
    expectTidy("ten slots");

    lobby->remove("player4");
    lobby->remove("player8");
    lobby->remove("player9");
    lobby->setTimeCount(5);
    shoot("lobby-seven-players");
    expectTidy("seven players");

    lobby->setTimeCount(std::string("Starting.."));
    rt.runFor(1100);
    shoot("lobby-getting-ready");
    EXPECT_EQ(status(), "Getting Krandors Ready!");
    expectTidy("getting ready");
}

TEST_F(LobbyScreenshotTest, LeavingInTheCompactLayout) {
    addPlayers(2);
    lobby->setTimeCount(40);
    touch.tap(find("lobby.leave"));
    shoot("lobby-leaving");
    EXPECT_EQ(status(), "Leaving room please wait..");
    expectTidy("leaving");
}
