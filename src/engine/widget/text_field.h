#pragma once
// A single-line text field. In a window it takes keyboard input while focused (a touch on it focuses
// it); headless, tests set its text. Listeners hear "began", "editing", "submitted" and "ended".

#include <functional>
#include <memory>
#include <string>

#include "engine/display/text.h"
#include "engine/input/input.h"

namespace engine::widget {

enum class TextFieldPhase { Began, Editing, Submitted, Ended };

struct TextFieldEvent {
    TextFieldPhase phase = TextFieldPhase::Began;
    std::string text;
    class TextField* target = nullptr;
};

struct TextFieldOptions {
    double x = 0, y = 0;  // centre, in the parent
    double width = 548, height = 94;
    std::string font;
    double fontSize = 0;  // 0: fits the height
    display::Color color{1, 1, 1, 1};
    bool hasBackground = false;
    display::Color backgroundColor{1, 1, 1, 1};
    std::size_t maxLength = 256;  // bytes; longer input is cut at a character boundary
    std::function<void(const TextFieldEvent&)> listener;
};

class TextField : public display::Group {
public:
    static std::shared_ptr<TextField> create(display::Group* parent, input::Input& input, TextFieldOptions options);

    const std::string& text() const { return text_; }
    // Sets the text as typed (listeners hear "editing").
    void setText(const std::string& text);
    void focus();
    void unfocus();
    bool isFocused() const { return focused_; }
    // The drawn text (for tests).
    const std::shared_ptr<display::Text>& label() const { return label_; }

protected:
    TextField() : Group(Kind::Group) {}
    void onRemoved() override;

private:
    void onText(const input::TextInputEvent& ev);
    void emit(TextFieldPhase phase);
    void assign(std::string text);

    input::Input* input_ = nullptr;
    Liveness::Watch inputAlive_;
    TextFieldOptions options_;
    std::shared_ptr<display::Rect> area_;
    std::shared_ptr<display::Text> label_;
    std::string text_;
    bool focused_ = false;
};

}  // namespace engine::widget
