#pragma once
// "Is my owner still there?" for everything that can outlive the object that started it: timers,
// movements, replies, listeners. An owner holds one Liveness as a member (it is neither copied nor
// moved with the owner, so a copy can never answer for the original); a callback captures a Watch
// or is wrapped by guard() and does nothing once the owner has ended.
//
//     class Screen {
//         engine::Liveness life_;
//         void later() { timers.after(500, life_.guard([this] { step(); })); }
//     };

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class Liveness {
public:
    // A weak look at one owner's life; cheap to copy into a callback.
    class Watch {
    public:
        Watch() = default;
        bool alive() const { return !token_.expired(); }
        explicit operator bool() const { return alive(); }
        // The owner's identity while it lives (for keys such as "transitions owned by this screen").
        const void* key() const { return token_.lock().get(); }

    private:
        friend class Liveness;
        explicit Watch(std::weak_ptr<const char> t) : token_(std::move(t)) {}
        std::weak_ptr<const char> token_;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;
    Liveness(Liveness&&) = delete;
    Liveness& operator=(Liveness&&) = delete;
    ~Liveness() = default;

    Watch watch() const { return Watch(token_); }
    bool alive() const { return token_ != nullptr; }
    const void* key() const { return token_.get(); }

    // Ends the owner's life before its destructor runs (an object removed from the display, a
    // screen torn down); every watch and guard made so far goes quiet.
    void end() { token_.reset(); }
    // Ends the current life and starts a new one: callbacks made before go quiet, later ones live.
    void renew() { token_ = std::make_shared<const char>('\0'); }

    // A callback that runs only while the owner lives; a call after the end returns nothing (or a
    // value-initialised result, for callbacks that must answer, such as touch listeners).
    template <class Fn>
    class Guarded {
    public:
        Guarded(Watch watch, Fn fn) : watch_(std::move(watch)), fn_(std::move(fn)) {}
        template <class... Args>
        auto operator()(Args&&... args) -> std::invoke_result_t<Fn&, Args...> {
            return call(fn_, std::forward<Args>(args)...);
        }
        template <class... Args>
        auto operator()(Args&&... args) const -> std::invoke_result_t<const Fn&, Args...> {
            return call(fn_, std::forward<Args>(args)...);
        }

    private:
        template <class F, class... Args>
        auto call(F& fn, Args&&... args) const -> std::invoke_result_t<F&, Args...> {
            using R = std::invoke_result_t<F&, Args...>;
            if (!watch_.alive()) {
                if constexpr (std::is_void_v<R>) return;
                else return R{};
            }
            return std::invoke(fn, std::forward<Args>(args)...);
        }
        Watch watch_;
        Fn fn_;
    };

    template <class Fn>
    Guarded<Fn> guard(Fn fn) const {
        return Guarded<Fn>(watch(), std::move(fn));
    }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

}  // namespace engine
