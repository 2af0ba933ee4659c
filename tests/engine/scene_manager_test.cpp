// Scene changes: phase order across a fade, parameters, rebuilds, removal, touches and the overlay.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/touch_driver.h"
#include "engine/scene/scene_manager.h"

namespace d = engine::display;
namespace s = engine::scene;

namespace {

// Callbacks of all scenes in the order they ran, and beside them the parameter records, which are
// cleared separately: tests empty lines and leave params to build up.
struct Journal {
    std::vector<std::string> lines;
    std::vector<s::Params> params;
};

// Writes each callback it gets, under its own name, into the shared journal. The journal is held
// by reference and must outlive the scene, because destroy writes to it too.
class Recorder : public s::Scene {
public:
    Recorder(Journal& j, std::string name) : j_(j), name_(std::move(name)) {}
    void create(const s::Params& p) override {
        j_.lines.push_back(name_ + ".create");
        j_.params.push_back(p);
        // A rectangle centred in the 200 by 100 content area and filling it, so a tap at (100, 50)
        // hits whichever scene is on top.
        auto r = d::Rect::create(view().get(), 100, 50, 200, 100);
        r->setName(name_ + ".bg");
        r->addTouchListener([this](const d::TouchEvent& ev) {
            // A tap also sends an end phase; counting only the start gives one line per tap.
            if (ev.phase == d::TouchPhase::Began) j_.lines.push_back(name_ + ".touched");
            return true;
        });
    }
    void show(s::ScenePhase ph, const s::Params& p) override {
        j_.lines.push_back(name_ + ".show." + (ph == s::ScenePhase::Will ? "will" : "did"));
        // Only the second phase stores its record, so a change that builds a scene adds two: one
        // from create and one from here.
        if (ph == s::ScenePhase::Did) j_.params.push_back(p);
    }
    void hide(s::ScenePhase ph) override {
        j_.lines.push_back(name_ + ".hide." + (ph == s::ScenePhase::Will ? "will" : "did"));
        // Removes the scene from within its own callback, in the middle of a change, which the
        // manager has to put up with.
        if (ph == s::ScenePhase::Did && removeWhenHidden) manager()->removeScene(sceneName());
    }
    void destroy() override { j_.lines.push_back(name_ + ".destroy"); }
    bool removeWhenHidden = false;

private:
    Journal& j_;
    std::string name_;
};

struct SceneManager : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(200, 100, 200, 100)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    Journal j;  // before the manager, whose end destroys the scenes that write here
    s::SceneManager scenes{rt, stage, &input};

    void SetUp() override {
        // Only a factory is registered here; a scene is built when it is first gone to. The lambda
        // copies the pointer to a literal, so it stays valid after the loop.
        for (const char* name : {"menu", "game", "over"})
            scenes.registerScene(name, [this, name] { return std::make_unique<Recorder>(j, name); });
    }
};

TEST_F(SceneManager, PhaseOrderAcrossAFade) {
    // Without an effect the whole change happens inside the call, so the name can be checked with
    // no frame run.
    ASSERT_TRUE(scenes.gotoScene("menu"));
    EXPECT_EQ(scenes.currentName(), "menu");
    j.lines.clear();
    scenes.gotoScene("game", "fade", 400, {{"room", 7}});
    EXPECT_TRUE(scenes.isChanging());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"menu.hide.will", "game.create", "game.show.will"}));
    // 150 ms lies within the first half of the 400 ms fade, while the old scene is still the one
    // that dims. No callback may come in this stretch.
    rt.runFor(150);  // fading out
    auto menuView = scenes.find("menu")->view();
    EXPECT_LT(menuView->alpha(), 1);
    EXPECT_EQ(j.lines.size(), 3u);
    // 450 ms in total is past the end of the fade. Both closing phases arrive then, the old
    // scene's hide before the new scene's show.
    rt.runFor(300);
    EXPECT_FALSE(scenes.isChanging());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"menu.hide.will", "game.create", "game.show.will", "menu.hide.did",
                                                 "game.show.did"}));
    EXPECT_FALSE(menuView->isVisible());
    EXPECT_EQ(scenes.find("game")->view()->alpha(), 1);
    EXPECT_EQ(scenes.currentName(), "game");
    EXPECT_EQ(scenes.previousName(), "menu");
    // The parameter record reaches create and both show phases' caller.
    ASSERT_EQ(j.params.size(), 4u);
    EXPECT_EQ(j.params[2]["room"], 7);
    EXPECT_EQ(j.params[3]["room"], 7);
}

TEST_F(SceneManager, TouchesDuringAFadeGoNowhere) {
    scenes.gotoScene("menu");
    scenes.gotoScene("game", "fade", 400, {});
    j.lines.clear();
    EXPECT_FALSE(touch.tap(100, 50));
    EXPECT_TRUE(j.lines.empty());
    rt.runFor(500);
    // The end of the fade has written two more phase lines, which would otherwise stand before the
    // touch.
    j.lines.clear();
    touch.tap(100, 50);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"game.touched"}));
}

TEST_F(SceneManager, HiddenScenesStayUntilRemoved) {
    scenes.gotoScene("menu");
    scenes.gotoScene("game");
    scenes.gotoScene("over");
    EXPECT_TRUE(scenes.exists("menu"));
    EXPECT_TRUE(scenes.exists("game"));
    j.lines.clear();
    scenes.removeHidden();
    EXPECT_FALSE(scenes.exists("menu"));
    EXPECT_FALSE(scenes.exists("game"));
    EXPECT_TRUE(scenes.exists("over"));
    EXPECT_EQ(j.lines.size(), 2u);  // two destroys
    // Going back to a removed scene builds it anew.
    j.lines.clear();
    scenes.gotoScene("menu");
    // The old scene is told it will be hidden before the new one is built, so create may rely on
    // that having happened.
    EXPECT_EQ(j.lines.front(), "over.hide.will");
    EXPECT_EQ(j.lines[1], "menu.create");
}

TEST_F(SceneManager, ASceneMayRemoveItselfWhenHidden) {
    scenes.gotoScene("menu");
    static_cast<Recorder*>(scenes.find("menu"))->removeWhenHidden = true;
    // Holding the rectangle here keeps it readable after its scene is gone, so its removal can be
    // checked.
    auto bg = d::findByName(stage.root(), "menu.bg");
    ASSERT_TRUE(bg);
    scenes.gotoScene("game", "fade", 400, {});
    rt.runFor(500);
    EXPECT_FALSE(scenes.exists("menu"));
    EXPECT_TRUE(bg->isRemoved());
    EXPECT_EQ(scenes.currentName(), "game");
    // The change must run to its end even though the scene being left vanished halfway.
    EXPECT_EQ(j.lines.back(), "game.show.did");
}

// A scene cannot fade into itself, as the old instance has to go before the new one is built. All
// six phases are therefore expected straight after the call, with no frame run, despite the 400 ms
// asked for.
TEST_F(SceneManager, ChangingToTheCurrentSceneRebuildsIt) {
    scenes.gotoScene("menu", "", 0, {{"n", 1}});
    auto oldView = scenes.find("menu")->view();
    j.lines.clear();
    scenes.gotoScene("menu", "fade", 400, {{"n", 2}});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"menu.hide.will", "menu.hide.did", "menu.destroy", "menu.create",
                                                 "menu.show.will", "menu.show.did"}));
    EXPECT_TRUE(oldView->isRemoved());
    EXPECT_EQ(j.params.back()["n"], 2);
}

TEST_F(SceneManager, ChangesAskedForDuringAChangeRunAfterIt) {
    scenes.gotoScene("menu");
    scenes.gotoScene("game", "fade", 400, {});
    scenes.gotoScene("over");  // while fading
    // During a fade the current name is already that of the scene being faded in. The later
    // request waits, and without an effect of its own it finishes as soon as it gets its turn.
    EXPECT_EQ(scenes.currentName(), "game");
    rt.runFor(500);
    EXPECT_EQ(scenes.currentName(), "over");
    // An unregistered name is turned down with false and leaves the current scene in place.
    EXPECT_FALSE(scenes.gotoScene("nowhere"));
    EXPECT_EQ(scenes.currentName(), "over");
}

TEST_F(SceneManager, TheOverlayStaysAboveEveryScene) {
    // Placed over the same point as the scenes' rectangles, so both could take the touch and only
    // the stacking decides.
    auto popup = d::Rect::create(scenes.overlay().get(), 100, 50, 50, 50);
    std::vector<std::string> hits;
    popup->addTouchListener([&](const d::TouchEvent&) {
        hits.push_back("popup");
        return true;
    });
    scenes.gotoScene("menu");
    scenes.gotoScene("game", "fade", 400, {});
    rt.runFor(500);
    const auto& top = stage.root()->children();
    // The last child is drawn on top. Scene views join the root after the overlay exists, so the
    // manager has to keep moving it to the end or insert below it.
    EXPECT_EQ(top.back(), scenes.overlay());
    j.lines.clear();
    // Only the start of a touch is sent, because the popup's listener notes every phase and a full
    // tap would add more lines.
    touch.began(100, 50);
    EXPECT_EQ(hits, (std::vector<std::string>{"popup"}));
    EXPECT_TRUE(j.lines.empty());
}

TEST_F(SceneManager, AFaultyScenePhaseIsReportedAndTheChangeCompletes) {
    // Only create is overridden, so the single error counted below comes from there and the later
    // phases run as the base class has them.
    struct Faulty : s::Scene {
        void create(const s::Params&) override { throw std::runtime_error("broken"); }
    };
    scenes.registerScene("faulty", [] { return std::make_unique<Faulty>(); });
    scenes.gotoScene("menu");
    const int before = rt.dispatcher().errorsReported();
    scenes.gotoScene("faulty", "fade", 400, {});
    rt.runFor(500);
    EXPECT_EQ(rt.dispatcher().errorsReported(), before + 1);
    EXPECT_EQ(scenes.currentName(), "faulty");
    // The fade blocks input while it runs. If the exception had skipped the unblocking, the
    // program would ignore touches from then on.
    EXPECT_FALSE(input.blocked());
}

}  // namespace
