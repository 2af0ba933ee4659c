/*
 * Turns SDL events into touches, keys, text and suspend or resume events, and routes each to its
 * listeners. Once attached, a hook in the runtime's input phase polls SDL and passes each event to
 * handleSdlEvent, which converts positions to content units and calls the same dispatch methods
 * that tests can call directly. A touch goes to its focus object if it has one, else to the hit
 * objects from the top down, and last to the stage listeners. The maps of active, ignored and
 * focused touches are keyed by touch id and carry state from one phase of a touch to the next.
 */
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/display/renderer.h"

namespace engine::input {

using display::Object;
using display::Point;

// Keeps references only, so the runtime and the stage must outlive this object.
Input::Input(engine::Runtime& runtime, display::Stage& stage) : runtime_(runtime), stage_(stage) {}

Input::~Input() {
    // The hook's lambda captures this, so it has to be gone before the members are. Text input is
    // stopped only while SDL video is still up.
    detach();
    if (textSink_ && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void Input::attach(display::Renderer* renderer) {
    // Drops an earlier hook first, so attaching twice does not poll twice. It also clears
    // renderer_, which is why that is assigned afterwards.
    detach();
    renderer_ = renderer;
    attached_ = true;
    hookId_ = runtime_.addHook(engine::Phase::Input, [this](const FrameEvent&) {
        if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
        SDL_Event ev;
        // Bounded, so a flood of events cannot hold the frame for ever.
        for (int i = 0; i < 512 && SDL_PollEvent(&ev); ++i) handleSdlEvent(ev);
    });
}

void Input::detach() {
    if (attached_) runtime_.removeHook(engine::Phase::Input, hookId_);
    attached_ = false;
    renderer_ = nullptr;
}

// ---------------------------------------------------------------------------------------------

void Input::setFocus(const std::shared_ptr<Object>& object, std::uint64_t touchId) {
    // A null or removed object releases the focus. Otherwise only a weak reference is stored, so
    // focus does not keep an object alive.
    if (!object || object->isRemoved()) {
        focus_.erase(touchId);
        return;
    }
    focus_[touchId] = object;
}

void Input::clearFocus() { focus_.clear(); }

std::shared_ptr<Object> Input::focus(std::uint64_t touchId) const {
    auto it = focus_.find(touchId);
    if (it == focus_.end()) return nullptr;
    // An object that has died or left the display counts as no focus. The stale entry stays in the
    // map, since this method is const; dispatchTouch erases it.
    auto o = it->second.lock();
    return o && !o->isRemoved() ? o : nullptr;
}

void Input::setMultitouch(bool on) { multitouch_ = on; }

// Walks the tree depth first and appends the objects that can hear a touch at p, topmost first. An
// object that is neither shown nor hit-testable cuts off its whole subtree.
void Input::collect(const std::shared_ptr<Object>& o, Point p, bool visibleChain,
                    std::vector<std::shared_ptr<Object>>& out) const {
    if (!o || o->isRemoved()) return;
    const bool visible = visibleChain && o->isVisible();
    const bool eligible = visible || o->isHitTestable();
    if (!eligible) return;
    if (o->isGroup()) {
        // A clip or mask of the group bounds what its children can be touched at.
        const bool clips = o->kind() == Object::Kind::Container || o->mask();
        if (clips) {
            const auto m = o->contentTransform();
            // A transform without an inverse, such as a scale of zero, leaves no area to touch.
            if (!m.invertible()) return;
            const Point local = m.inverse().apply(p);
            if (o->mask()) {
                const auto& mk = *o->mask();
                // The mask is centred on maskX, maskY, and its edges count as inside. With maskX
                // 10 and a width of 40, local x from -10 to 30 passes.
                if (std::abs(local.x - o->maskX()) > mk.width / 2 || std::abs(local.y - o->maskY()) > mk.height / 2)
                    return;
            }
            if (o->kind() == Object::Kind::Container &&
                !static_cast<const display::Container&>(*o).clipBounds().contains(local))
                return;
        }
        // A hidden but hit-testable group lets its children be found as if it were shown.
        const bool childChain = visible || o->isHitTestable();
        const auto kids = static_cast<const display::Group&>(*o).children();
        const std::size_t before = out.size();
        // Children are visited last to first because later ones are drawn on top.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) collect(*it, p, childChain, out);
        // The group comes after its children, so they hear the touch first. It is hit when any
        // descendant was added, even if its own content does not cover the point.
        if (o->hasTouchListeners() && (out.size() > before || o->hitsContentPoint(p))) out.push_back(o);
        return;
    }
    if (o->hasTouchListeners() && o->hitsContentPoint(p)) out.push_back(o);
}

std::vector<std::shared_ptr<Object>> Input::hitObjects(Point content) const {
    std::vector<std::shared_ptr<Object>> out;
    collect(stage_.root(), content, true, out);
    return out;
}

bool Input::deliver(const std::shared_ptr<Object>& o, TouchEvent ev) {
    if (!o || o->isRemoved()) return false;
    ev.target = o.get();
    bool handled = false;
    auto keep = o;  // a listener may remove the object
    keep->walkTouchListeners([&](TouchListener& fn) {
        // Set only when fn returns, so a listener that does not finish counts as not having
        // handled the touch.
        bool result = false;
        runtime_.dispatcher().run("touch", [&] { result = fn(ev); });
        handled = handled || result;
        return handled;
    });
    return handled;
}

bool Input::dispatchTouch(const TouchInput& touch) {
    // The touch's start point is forgotten too, so an event that arrives after the block ends
    // reports its own position as its start.
    if (blocked_) {
        active_.erase(touch.id);
        ignored_.erase(touch.id);
        return false;
    }
    const bool ending = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled;
    if (ignored_.count(touch.id)) {
        // A further finger while multitouch is off: ignored for its whole life.
        if (ending || touch.phase == TouchPhase::Began) ignored_.erase(touch.id);
        if (touch.phase != TouchPhase::Began) return false;
    }
    if (touch.phase == TouchPhase::Began) {
        if (!multitouch_ && !active_.empty() && !active_.count(touch.id)) {
            ignored_.insert(touch.id);
            return false;
        }
        active_[touch.id] = Active{touch.x, touch.y};
    } else if (!active_.count(touch.id) && !multitouch_ && !active_.empty()) {
        // A move or an end whose Began was not recorded, while another touch is being followed.
        return false;
    }
    TouchEvent ev;
    ev.phase = touch.phase;
    ev.id = touch.id;
    ev.x = touch.x;
    ev.y = touch.y;
    ev.time = runtime_.clock().engineMs();
    // Later phases report where the touch began. If no Began was recorded, the current position
    // stands in for it.
    if (auto it = active_.find(touch.id); it != active_.end()) {
        ev.xStart = it->second.xStart;
        ev.yStart = it->second.yStart;
    } else {
        ev.xStart = touch.x;
        ev.yStart = touch.y;
    }
    // The start point is already copied into ev, so the touch can be forgotten before listeners
    // run; one that sends a new touch does not find this one still active.
    if (ending) active_.erase(touch.id);

    bool handled = false;
    // A focus object hears the touch alone: neither hit objects nor stage listeners get it, even
    // if it returns false.
    if (auto f = focus(touch.id)) {
        handled = deliver(f, ev);
    } else {
        focus_.erase(touch.id);
        // The list is taken before any listener runs and holds the objects alive. One removed by
        // an earlier listener is skipped in deliver.
        const auto hits = hitObjects(Point{touch.x, touch.y});
        for (const auto& o : hits) {
            if (deliver(o, ev)) {
                handled = true;
                break;
            }
        }
        if (!handled) {
            stageListeners_.walk([&](TouchListener& fn) {
                bool result = false;
                TouchEvent sev = ev;
                sev.target = nullptr;
                runtime_.dispatcher().run("touch", [&] { result = fn(sev); });
                handled = result;
                return handled;
            });
        }
    }
    // Released after delivery, so the focus object still receives the end of its touch.
    if (ending) focus_.erase(touch.id);
    return handled;
}

// ---------------------------------------------------------------------------------------------

bool Input::dispatchKey(const KeyEvent& key) { return runtime_.keyEvents().dispatch(key); }

void Input::setTextSink(TextSink sink, const void* owner) {
    // SDL text input is switched only between no sink and some sink; replacing one sink with
    // another leaves it running.
    const bool had = static_cast<bool>(textSink_);
    textSink_ = std::move(sink);
    textOwner_ = textSink_ ? owner : nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (textSink_ && !had) SDL_StartTextInput();
        if (!textSink_ && had) SDL_StopTextInput();
    }
}

void Input::clearTextSink(const void* owner) {
    // Only the current owner can clear the sink, so a field that loses focus late does not cut off
    // the one that took over.
    if (textOwner_ == owner) setTextSink(nullptr, nullptr);
}

void Input::dispatchText(const TextInputEvent& ev) {
    if (!textSink_) return;
    auto sink = textSink_;  // the sink may replace itself
    runtime_.dispatcher().run("text", [&] { sink(ev); });
}

void Input::suspendApp() {
    if (suspended_) return;
    // Set before dispatching, so a listener that calls back in does not raise the event twice.
    suspended_ = true;
    runtime_.appEvents().dispatch(AppEvent{AppEventType::Suspend});
}

void Input::resumeApp() {
    if (!suspended_) return;  // focus moving between windows is no resume
    suspended_ = false;
    runtime_.appEvents().dispatch(AppEvent{AppEventType::Resume});
}

// ---------------------------------------------------------------------------------------------

Point Input::windowToContent(double wx, double wy) const {
    double sx = 1, sy = 1;
    if (renderer_ && renderer_->window() && renderer_->sdlRenderer()) {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(renderer_->window(), &ww, &wh);
        SDL_GetRendererOutputSize(renderer_->sdlRenderer(), &pw, &ph);
        if (ww > 0 && wh > 0) {
            sx = double(pw) / ww;
            sy = double(ph) / wh;
        }
    }
    const auto& a = stage_.area();
    return Point{a.toContentX(wx * sx), a.toContentY(wy * sy)};
}

// Maps an SDL finger to a touch id of 1 or more, since 0 is the mouse. A result of 0 means the
// finger is unknown and create was false.
std::uint64_t Input::fingerTouchId(std::int64_t finger, bool create) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    if (!create) return 0;
    const std::uint64_t id = nextFingerId_++;
    fingers_[finger] = id;
    return id;
}

namespace {

std::string keyName(SDL_Keycode key) {
    if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) return "back";
    std::string name = SDL_GetKeyName(key);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of a non-ASCII name could give.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

}  // namespace

void Input::handleSdlEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT: runtime_.quit(0); break;
        case SDL_APP_WILLENTERBACKGROUND: suspendApp(); break;
        case SDL_APP_DIDENTERFOREGROUND: resumeApp(); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (renderer_ && renderer_->sdlRenderer()) {
                        int pw = 0, ph = 0;
                        // The size is asked of the renderer because the event carries window
                        // units, not pixels.
                        SDL_GetRendererOutputSize(renderer_->sdlRenderer(), &pw, &ph);
                        if (pw > 0 && ph > 0) renderer_->onResize(pw, ph);
                    }
                    break;
                // A desktop's background and foreground: minimised, then back on screen.
                case SDL_WINDOWEVENT_MINIMIZED: suspendApp(); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_FOCUS_GAINED: resumeApp(); break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a finger as a mouse. Those copies are skipped, as the finger
            // events below already deliver the touch.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            mouseDown_ = true;
            {
                const Point p = windowToContent(ev.button.x, ev.button.y);
                dispatchTouch(TouchInput{0, TouchPhase::Began, p.x, p.y});
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion without the button held is hovering, not a touch.
            if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            {
                const Point p = windowToContent(ev.motion.x, ev.motion.y);
                dispatchTouch(TouchInput{0, TouchPhase::Moved, p.x, p.y});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            {
                const Point p = windowToContent(ev.button.x, ev.button.y);
                dispatchTouch(TouchInput{0, TouchPhase::Ended, p.x, p.y});
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto& a = stage_.area();
            const bool down = ev.type == SDL_FINGERDOWN;
            const std::uint64_t id = fingerTouchId(ev.tfinger.fingerId, down);
            // A motion or lift of a finger whose press was not seen here.
            if (id == 0) break;
            // Finger positions are fractions of the window, so 0.5 of a 1600 pixel width is pixel
            // 800.
            const Point p{a.toContentX(ev.tfinger.x * a.pixelWidth), a.toContentY(ev.tfinger.y * a.pixelHeight)};
            const TouchPhase phase = down                          ? TouchPhase::Began
                                     : ev.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                                   : TouchPhase::Ended;
            if (ev.type == SDL_FINGERUP) fingers_.erase(ev.tfinger.fingerId);
            dispatchTouch(TouchInput{id, phase, p.x, p.y});
            break;
        }
        case SDL_TEXTINPUT:
            if (textSink_) dispatchText(TextInputEvent{TextInputEvent::Kind::Text, ev.text.text});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keycode key = ev.key.keysym.sym;
            // While a sink is set these keys edit the text and are not sent as key presses. The
            // test stands before the repeat check, so holding Backspace keeps deleting.
            if (textSink_ && ev.type == SDL_KEYDOWN &&
                (key == SDLK_BACKSPACE || key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
                dispatchText(TextInputEvent{
                    key == SDLK_BACKSPACE ? TextInputEvent::Kind::Backspace : TextInputEvent::Kind::Submit, {}});
                break;
            }
            if (ev.key.repeat) break;
            dispatchKey(KeyEvent{keyName(key), ev.type == SDL_KEYDOWN ? KeyPhase::Down : KeyPhase::Up});
            break;
        }
        default: break;
    }
}

}  // namespace engine::input
