#pragma once
// Scenes and the changes between them. A scene is made by its registered factory the first time
// it is shown; its view group lives under the scenes layer, and an overlay layer stays above every
// scene. A change from A to B runs, in order:
//   A.hide(Will), [B.create(params) when B has no view], B.show(Will, params),
//   the effect ("fade": A fades out over half the time, then B fades in), A.hide(Did), B.show(Did, params).
// A hidden scene keeps its view (invisible) until it is removed. Changing to the current scene
// rebuilds it: hide, destroy, create and show again. Touches go nowhere while an effect runs. A change
// asked for while one is under way runs when that one ends (the latest request wins).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/listeners.h"
#include "engine/core/liveness.h"
#include "engine/display/object.h"

namespace engine {
class Runtime;
}
namespace engine::display {
class Stage;
}
namespace engine::input {
class Input;
}

namespace engine::scene {

using Params = nlohmann::json;

enum class ScenePhase { Will, Did };

class SceneManager;

class Scene {
public:
    virtual ~Scene() = default;
    virtual void create(const Params& params) { (void)params; }
    virtual void show(ScenePhase phase, const Params& params) {
        (void)phase;
        (void)params;
    }
    virtual void hide(ScenePhase phase) { (void)phase; }
    virtual void destroy() {}

    // Valid from before create until the scene is removed (then inert).
    const std::shared_ptr<display::Group>& view() const { return view_; }
    const std::string& sceneName() const { return name_; }
    SceneManager* manager() const { return manager_; }
    // Ends when the scene is removed: delayed work of a screen is guarded by it.
    Liveness::Watch liveness() const { return life_.watch(); }
    bool isRemoved() const { return !life_.alive(); }

protected:
    // For a screen's own callbacks: life().guard(fn) runs fn only while the scene is not removed.
    const Liveness& life() const { return life_; }

private:
    friend class SceneManager;
    std::shared_ptr<display::Group> view_;
    std::string name_;
    SceneManager* manager_ = nullptr;
    Liveness life_;
};

struct SceneOptions {
    std::string effect;  // "fade" or "" (no effect)
    double time = 400;   // ms, whole effect
    Params params = Params::object();
};

class SceneManager {
public:
    using Factory = std::function<std::unique_ptr<Scene>()>;

    SceneManager(engine::Runtime& runtime, display::Stage& stage, input::Input* input = nullptr);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    void registerScene(const std::string& name, Factory factory);
    bool isRegistered(const std::string& name) const { return factories_.count(name) != 0; }

    // False (and logged) for a name nobody registered.
    bool gotoScene(const std::string& name, SceneOptions options = {});
    // "fade" over 400 ms.
    bool gotoScene(const std::string& name, const std::string& effect, double time, Params params);

    // Name of the current scene; empty before the first change.
    std::string currentName() const { return current_; }
    std::string previousName() const { return previous_; }
    Scene* current() const { return find(current_); }
    // A scene that exists (shown or hidden).
    Scene* find(const std::string& name) const;
    bool exists(const std::string& name) const { return find(name) != nullptr; }
    bool isChanging() const { return changing_; }

    // Destroys the scene and its view; the current scene may be removed too (then nothing is current).
    void removeScene(const std::string& name);
    // Every scene but the current one (and the one being shown).
    void removeHidden();

    const std::shared_ptr<display::Group>& scenesLayer() const { return scenesLayer_; }
    const std::shared_ptr<display::Group>& overlay() const { return overlay_; }

private:
    struct Request {
        std::string name;
        SceneOptions options;
    };
    void run(Request req);
    void finish(const std::string& from, const std::string& to, const Params& params);
    void afterChange();
    std::shared_ptr<Scene> entry(const std::string& name) const;
    std::shared_ptr<Scene> make(const std::string& name, const Params& params);
    void destroyScene(const std::shared_ptr<Scene>& s);
    template <class F>
    void call(const char* where, F&& fn);

    engine::Runtime& runtime_;
    display::Stage& stage_;
    input::Input* input_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::shared_ptr<Scene>> scenes_;
    std::string current_, previous_, incoming_;
    bool changing_ = false;
    std::optional<Request> pending_;
    std::shared_ptr<display::Group> scenesLayer_, overlay_;
    Liveness life_;
};

}  // namespace engine::scene
