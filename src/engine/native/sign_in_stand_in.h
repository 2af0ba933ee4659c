#pragma once
// What the two sign-in stand-ins (social network, game services) share: a person is asked through a
// presenter (a title, a text and buttons, answered with the button's position from 1), a test
// scripts the outcome of each operation instead, and every answer comes on a later frame, never
// from inside the call that asked for it. Nothing here reaches any outside network.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"

namespace engine::native {

struct SignInPrompt {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

using SignInPresenter = std::function<void(const SignInPrompt&, std::function<void(int button)>)>;

// How one scripted operation ends. NoAnswer never answers (a provider that went quiet).
enum class SignInOutcome { Success, Cancel, Error, ReconnectRequired, NoAnswer };

class SignInStandIn {
public:
    SignInStandIn(Runtime& runtime, std::string logName) : runtime_(runtime), logName_(std::move(logName)) {}
    virtual ~SignInStandIn() = default;
    SignInStandIn(const SignInStandIn&) = delete;
    SignInStandIn& operator=(const SignInStandIn&) = delete;

    // Shows the prompts to a person (the window draws a dialog). Without one, an unscripted prompt is
    // answered as cancelled.
    void setPresenter(SignInPresenter presenter) { presenter_ = std::move(presenter); }
    // The outcome of the next call of the named operation, after those scripted before it; an
    // operation with nothing scripted asks the person (log-ins) or succeeds (the rest).
    void script(const std::string& operation, SignInOutcome outcome) { scripts_[operation].push_back(outcome); }
    std::size_t scripted(const std::string& operation) const;
    // How many prompts a person was shown.
    int promptsShown() const { return prompts_; }

protected:
    // The scripted outcome of this call of the operation, if any.
    std::optional<SignInOutcome> nextScripted(const std::string& operation);
    // Asks the person: accepted is true for the first button.
    void ask(const SignInPrompt& prompt, std::function<void(bool accepted)> answer);
    // Runs fn on a later frame, unless the stand-in is gone by then.
    void later(std::function<void()> fn);
    void log(const std::string& line) const;
    // Random text for tokens and codes (not from the game's seeded source, so runs stay repeatable).
    static std::string randomHex(std::size_t bytes);

    Runtime& runtime_;

private:
    std::string logName_;
    SignInPresenter presenter_;
    std::map<std::string, std::deque<SignInOutcome>> scripts_;
    int prompts_ = 0;
    Liveness life_;
};

}  // namespace engine::native
