#include "engine/native/sign_in_stand_in.h"

#include <memory>
#include <random>

#include "engine/core/log.h"

namespace engine::native {

std::size_t SignInStandIn::scripted(const std::string& operation) const {
    auto it = scripts_.find(operation);
    return it == scripts_.end() ? 0 : it->second.size();
}

std::optional<SignInOutcome> SignInStandIn::nextScripted(const std::string& operation) {
    auto it = scripts_.find(operation);
    if (it == scripts_.end() || it->second.empty()) return std::nullopt;
    const SignInOutcome o = it->second.front();
    it->second.pop_front();
    return o;
}

void SignInStandIn::ask(const SignInPrompt& prompt, std::function<void(bool accepted)> answer) {
    ++prompts_;
    if (!presenter_) {
        log("nobody to ask \"" + prompt.title + "\": taken as cancelled");
        later([answer = std::move(answer)] { answer(false); });
        return;
    }
    // The presenter may answer at once (a test) or frames later (a person): either way the answer
    // reaches the caller on a frame of its own, and only while the stand-in lives.
    // A prompt is answered once, however often its buttons are pressed.
    presenter_(prompt, [this, w = life_.watch(), answered = std::make_shared<bool>(false),
                        answer = std::move(answer)](int button) {
        if (!w.alive() || *answered) return;
        *answered = true;
        later([answer, button] { answer(button == 1); });
    });
}

void SignInStandIn::later(std::function<void()> fn) { runtime_.timers().after(0, life_.guard(std::move(fn))); }

void SignInStandIn::log(const std::string& line) const { engine::log::info(logName_, line); }

std::string SignInStandIn::randomHex(std::size_t bytes) {
    static const char* digits = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(rd() & 0xFF);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace engine::native
