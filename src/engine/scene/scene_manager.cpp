/*
 * Keeps built scenes in a map and moves between them one change at a time. gotoScene starts run at
 * once, or parks the request in pending_ while changing_ is set. run reaches finish directly, or
 * through two tweens for a fade; finish and the failed build both end in afterChange, which starts
 * a parked request. Scene hooks may call back into the manager, so state is set before they run
 * and scenes are looked up again by name afterwards.
 */
#include "engine/scene/scene_manager.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"

namespace engine::scene {

SceneManager::SceneManager(engine::Runtime& runtime, display::Stage& stage, input::Input* input)
    : runtime_(runtime), stage_(stage), input_(input) {
    scenesLayer_ = display::Group::create(stage_.root().get());
    scenesLayer_->setName("scenes");
    overlay_ = display::Group::create(stage_.root().get());
    overlay_->setName("overlay");
}

SceneManager::~SceneManager() {
    // Ended before anything else: the fade callbacks capture this and test the watch before they
    // touch it.
    life_.end();
    // The hooks run over a local map, so a destroy hook that calls find or removeScene meets an
    // empty scenes_ and cannot disturb this loop.
    auto scenes = std::move(scenes_);
    scenes_.clear();
    for (auto& [name, s] : scenes) destroyScene(s);
    // A fade cut short here never reaches finish, which would have lifted the block.
    if (input_ && changing_) input_->setBlocked(false);
    scenesLayer_->removeSelf();
    overlay_->removeSelf();
}

// Callers capture locals by reference and read the results on the next line, so they rely on run
// executing fn before it returns.
template <class F>
void SceneManager::call(const char* where, F&& fn) {
    runtime_.dispatcher().run(where, std::forward<F>(fn));
}

// Registering a name again replaces its factory, but a scene already built under that name stays.
// An empty factory is ignored.
void SceneManager::registerScene(const std::string& name, Factory factory) {
    if (factory) factories_[name] = std::move(factory);
}

Scene* SceneManager::find(const std::string& name) const { return entry(name).get(); }

// The shared pointer keeps the scene alive for the caller even if a hook erases it from the map
// meanwhile.
std::shared_ptr<Scene> SceneManager::entry(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second;
}

bool SceneManager::gotoScene(const std::string& name, const std::string& effect, double time, Params params) {
    SceneOptions o;
    o.effect = effect;
    o.time = time;
    o.params = std::move(params);
    return gotoScene(name, std::move(o));
}

bool SceneManager::gotoScene(const std::string& name, SceneOptions options) {
    if (!factories_.count(name) && !scenes_.count(name)) {
        log::warn("scene", "no scene registered as " + name);
        return false;
    }
    // A JSON null becomes an empty object, so the hooks do not receive null.
    if (options.params.is_null()) options.params = Params::object();
    Request req{name, std::move(options)};
    if (changing_) {
        // Overwrites an earlier parked request: asking for C and then D during a change from A to
        // B leaves only D. True means accepted, not shown.
        pending_ = std::move(req);
        return true;
    }
    run(std::move(req));
    return true;
}

std::shared_ptr<Scene> SceneManager::make(const std::string& name, const Params& params) {
    auto f = factories_.find(name);
    if (f == factories_.end()) return nullptr;
    std::unique_ptr<Scene> made;
    call("scene.factory", [&] { made = f->second(); });
    if (!made) {
        log::error("scene", "factory of " + name + " made no scene");
        return nullptr;
    }
    std::shared_ptr<Scene> s(std::move(made));
    s->name_ = name;
    s->manager_ = this;
    s->view_ = display::Group::create(scenesLayer_.get());
    s->view_->setName(name);
    s->view_->setVisible(false);
    // Stored before create runs, so the hook can already find its own scene by name.
    scenes_[name] = s;
    call("scene.create", [&] { s->create(params); });
    return s;
}

void SceneManager::destroyScene(const std::shared_ptr<Scene>& s) {
    // Liveness marks a scene as destroyed, so a second call does nothing. It ends after the
    // destroy hook, which therefore still sees a live scene.
    if (!s || !s->life_.alive()) return;
    call("scene.destroy", [&] { s->destroy(); });
    s->life_.end();
    if (s->view_) s->view_->removeSelf();
}

void SceneManager::removeScene(const std::string& name) {
    auto s = entry(name);
    if (!s) return;
    // Erased before the hook runs, so a nested removeScene for the same name finds nothing and
    // returns.
    scenes_.erase(name);
    // During a change current_ is left for finish, which clears it if the scene is gone.
    if (current_ == name && !changing_) current_.clear();
    destroyScene(s);
}

void SceneManager::removeHidden() {
    std::vector<std::string> names;
    // Names are collected first because removeScene erases from the map being walked. During a
    // fade current_ already names the new scene, so the outgoing one is collected too.
    for (auto& [name, s] : scenes_)
        if (name != current_ && name != incoming_) names.push_back(name);
    for (auto& n : names) removeScene(n);
}

void SceneManager::run(Request req) {
    // Set before the first hook, so a gotoScene made from a hook is parked instead of starting a
    // nested change.
    changing_ = true;
    const std::string to = req.name;
    std::string from = current_;
    const Params& params = req.options.params;

    if (!from.empty() && from == to) {
        // The current scene again: build it anew.
        if (auto s = entry(from)) {
            call("scene.hide", [&] { s->hide(ScenePhase::Will); });
            if (s->view_) s->view_->setVisible(false);
            call("scene.hide", [&] { s->hide(ScenePhase::Did); });
            scenes_.erase(from);
            destroyScene(s);
        }
        // With from empty the rest runs like a first show: no second hide, and previous_ keeps its
        // value. The cleared effect rules out a fade.
        from.clear();
        req.options.effect.clear();
    }

    auto fromScene = entry(from);
    if (fromScene) call("scene.hide", [&] { fromScene->hide(ScenePhase::Will); });

    incoming_ = to;
    auto toScene = entry(to);
    if (!toScene) toScene = make(to, params);
    if (!toScene) {
        log::error("scene", "cannot build scene " + to);
        incoming_.clear();
        changing_ = false;
        afterChange();
        return;
    }
    if (!from.empty()) previous_ = from;
    current_ = to;
    // Another effect name, or a time of zero or less, shows the scene at once.
    const bool fade = req.options.effect == "fade" && req.options.time > 0;
    if (toScene->view_) {
        toScene->view_->toFront();
        toScene->view_->setVisible(true);
        toScene->view_->setAlpha(fade ? 0 : 1);
    }
    call("scene.show", [&] { toScene->show(ScenePhase::Will, params); });

    if (!fade) {
        finish(from, to, params);
        return;
    }
    if (input_) input_->setBlocked(true);
    // A time of 400 gives 200 ms out and 200 ms in.
    const double half = req.options.time / 2;
    const auto alive = life_.watch();
    // Weak pointers, so a tween does not keep the view of a removed scene alive; its getter then
    // reads 0 and its setter does nothing.
    std::weak_ptr<display::Group> outView = fromScene ? fromScene->view_ : nullptr;
    std::weak_ptr<display::Group> inView = toScene->view_;
    auto alphaProp = [](std::weak_ptr<display::Group> view, double target) {
        return TweenProperty{[view] {
                                 auto v = view.lock();
                                 return v ? v->alpha() : 0.0;
                             },
                             [view](double a) {
                                 if (auto v = view.lock()) v->setAlpha(a);
                             },
                             target};
    };
    // Names and params are captured by copy because req is gone once run returns, long before the
    // tweens end.
    auto fadeIn = [this, alive, inView, alphaProp, half, from, to, params] {
        if (!alive) return;
        TransitionParams p;
        p.target = alive;
        p.properties.push_back(alphaProp(inView, 1));
        p.time = half;
        p.onComplete = [this, alive, from, to, params] {
            if (alive) finish(from, to, params);
        };
        runtime_.transitions().to(std::move(p));
    };
    // With no visible outgoing view the first half is skipped, and the fade in alone takes half
    // the time.
    if (fromScene && fromScene->view_ && fromScene->view_->isVisible()) {
        TransitionParams p;
        p.target = alive;
        p.properties.push_back(alphaProp(outView, 0));
        p.time = half;
        p.onComplete = fadeIn;
        runtime_.transitions().to(std::move(p));
    } else {
        fadeIn();
    }
}

void SceneManager::finish(const std::string& from, const std::string& to, const Params& params) {
    // Looked up by name again, since either scene may have been removed during the fade.
    if (auto s = entry(from); s && from != to) {
        if (s->view_) {
            s->view_->setVisible(false);
            // The fade left the hidden view at alpha 0; it is put back to 1 for its next use.
            s->view_->setAlpha(1);
        }
        call("scene.hide", [&] { s->hide(ScenePhase::Did); });
    }
    if (auto s = entry(to)) {
        if (s->view_) s->view_->setAlpha(1);
        call("scene.show", [&] { s->show(ScenePhase::Did, params); });
    }
    incoming_.clear();
    if (current_ == to && !entry(to)) current_.clear();  // removed while it was being shown
    // Cleared only after the last hook, so a request made in show(Did) is parked and picked up by
    // afterChange.
    changing_ = false;
    if (input_) input_->setBlocked(false);
    afterChange();
}

void SceneManager::afterChange() {
    overlay_->toFront();
    if (pending_) {
        // Moved out and reset before run, because the new change may park a request of its own.
        Request next = std::move(*pending_);
        pending_.reset();
        run(std::move(next));
    }
}

}  // namespace engine::scene
