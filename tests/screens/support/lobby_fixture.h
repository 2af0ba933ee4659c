/*
 * Gives tests a stage with a plain background, a way to make the real pop-up on it, and lookups by
 * object name that read back what the player would see. Pop-ups from make() share the fixture's
 * input, textures and module, and their sounds land in one list. LobbyConnectorFixture builds on
 * this.
 */
#pragma once
// The waiting-room pop-up on a manual clock over a stand-in screen group, with the real textures,
// input and touch driver; sounds are recorded.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"
#include "frame/texture_manager.h"
#include "screens/lobby.h"

namespace lobby_test {

namespace d = engine::display;

struct Sound {
    std::string key;
    frame::AudioOptions options;
};

struct LobbyFixture {
    // Declared in order of need: the runtime takes the clock, input takes runtime and stage, and
    // the screen group is created under the stage's root.
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    frame::textureManager textures;
    std::shared_ptr<d::Group> screen = d::Group::create(stage.root().get());
    std::shared_ptr<screens::LobbyModule> module = std::make_shared<screens::LobbyModule>();
    std::vector<Sound> sounds;

    LobbyFixture() {
        // Something on the screen beneath, to show it dimmed.
        auto bg = d::Rect::create(screen.get(), stage.contentCenterX(), stage.contentCenterY(), stage.viewableWidth(),
                                  stage.viewableHeight());
        bg->setFill({0.35, 0.6, 0.85, 1});
        bg->setName("screen.background");
    }

    // The caller owns the pop-up, but it points into this fixture and must not outlive it. Module
    // state carries over from one pop-up to the next because they share the same module.
    std::unique_ptr<screens::Lobby> make() {
        screens::LobbyServices s;
        s.runtime = &rt;
        s.input = &input;
        s.stage = &stage;
        s.textures = &textures;
        s.playSound = [this](std::string_view key, const frame::AudioOptions& o) {
            sounds.push_back({std::string(key), o});
        };
        s.module = module;
        return std::make_unique<screens::Lobby>(std::move(s));
    }

    std::shared_ptr<d::Object> find(const std::string& name) const { return stage.root()->findByName(name); }
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<d::Text>(find(name));
        return t && !t->isRemoved() ? t->text() : "<none>";
    }
    std::string status() const { return textOf("lobby.status"); }
    std::string countdown() const { return textOf("lobby.countdown"); }
    bool visible(const std::string& name) const {
        auto o = find(name);
        // Looks at the object's own flag and not at its parents, so an item in a hidden group
        // still counts as visible.
        return o && o->isVisible();
    }
    std::shared_ptr<engine::widget::ImageButton> leave() const {
        return std::dynamic_pointer_cast<engine::widget::ImageButton>(find("lobby.leave"));
    }
    // Centre of a display object in content units.
    static d::Point centre(const std::shared_ptr<d::Object>& o) { return engine::input::TouchDriver::centreOf(*o); }
};

}  // namespace lobby_test
