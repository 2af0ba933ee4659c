/*
 * Holds one line of UTF-8 text and edits it at its end. While focused, the field is the input's
 * text sink: typed text and backspaces go through onText to assign, which caps the text and
 * redraws the label, and then emit tells the listener. focus and unfocus register and clear the
 * sink, with the field's own address as the key, so the two must stay paired.
 */
#include "engine/widget/text_field.h"

#include "engine/core/runtime.h"

namespace engine::widget {

namespace {

// Cuts at most max bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[n] is the first byte to be dropped. If it is a continuation byte, the cut would split a
    // character, so n steps back to the lead byte: "aé" is 61 C3 A9, and max 2 goes from n = 2 to
    // 1, leaving "a".
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// Removes the last code point, not just a byte: "aé" loses both C3 and A9. A separate combining
// accent therefore takes a backspace of its own.
void popUtf8(std::string& s) {
    if (s.empty()) return;
    std::size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

}  // namespace

std::shared_ptr<TextField> TextField::create(display::Group* parent, input::Input& input, TextFieldOptions options) {
    std::shared_ptr<TextField> f(new TextField());
    f->input_ = &input;
    f->inputAlive_ = input.liveness();
    f->x_ = options.x;
    f->y_ = options.y;
    f->area_ = display::Rect::create(f.get(), 0, 0, options.width, options.height);
    f->area_->setFill(options.backgroundColor);
    if (!options.hasBackground) f->area_->setAlpha(0);  // still takes the touch that focuses the field
    display::TextOptions t;
    t.font = options.font;
    // The default height of 94 gives a size of 56.4.
    t.fontSize = options.fontSize > 0 ? options.fontSize : options.height * 0.6;
    t.color = options.color;
    f->label_ = display::Text::create(f.get(), t);
    // Anchored at its left middle, so the text grows rightwards from 8 units inside the left edge.
    f->label_->setAnchor(0, 0.5);
    f->label_->setX(-options.width / 2 + 8);
    f->options_ = std::move(options);
    std::weak_ptr<TextField> weak = f;
    f->area_->addTouchListener([weak](const display::TouchEvent& ev) {
        auto self = weak.lock();
        if (!self) return false;
        if (ev.phase == display::TouchPhase::Ended) self->focus();
        return true;
    });
    if (parent) parent->insert(f);
    return f;
}

void TextField::emit(TextFieldPhase phase) {
    if (!options_.listener || !inputAlive_.alive()) return;
    // The event carries its own copy of the text, so a listener that calls setText does not change
    // the event it is reading.
    auto listener = options_.listener;
    TextFieldEvent ev{phase, text_, this};
    input_->runtime().dispatcher().run("textField", [&] { listener(ev); });
}

// Every change of text_ passes through here, which keeps the byte limit and the label in step with
// it.
void TextField::assign(std::string text) {
    text_ = cutUtf8(std::move(text), options_.maxLength);
    if (label_) label_->setText(text_);
}

void TextField::setText(const std::string& text) {
    if (removed_) return;
    assign(text);
    emit(TextFieldPhase::Editing);
}

void TextField::focus() {
    if (removed_ || focused_ || !inputAlive_.alive()) return;
    // Set before the listener hears Began, so a focus() call from inside it returns at once.
    focused_ = true;
    std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(shared_from_this());
    input_->setTextSink(
        [weak](const input::TextInputEvent& ev) {
            if (auto self = weak.lock()) self->onText(ev);
        },
        this);
    emit(TextFieldPhase::Began);
}

void TextField::unfocus() {
    if (!focused_) return;
    focused_ = false;
    if (!!inputAlive_.alive()) input_->clearTextSink(this);
    emit(TextFieldPhase::Ended);
}

void TextField::onText(const input::TextInputEvent& ev) {
    if (removed_) return;
    switch (ev.kind) {
        case input::TextInputEvent::Kind::Text:
            // One line: line breaks in pasted text are dropped.
            {
                std::string add;
                for (char c : ev.text)
                    if (c != '\n' && c != '\r') add += c;
                // The limit applies to the joined text, so a full field drops what is added, yet
                // Editing is still sent. Backspace on an empty field sends it too.
                assign(text_ + add);
            }
            emit(TextFieldPhase::Editing);
            break;
        case input::TextInputEvent::Kind::Backspace: {
            std::string t = text_;
            popUtf8(t);
            assign(t);
            emit(TextFieldPhase::Editing);
            break;
        }
        // Submitting leaves both the text and the focus as they are.
        case input::TextInputEvent::Kind::Submit: emit(TextFieldPhase::Submitted); break;
    }
}

// Releases the sink as unfocus does, but sends no Ended: a removed field goes quietly.
void TextField::onRemoved() {
    if (focused_) {
        focused_ = false;
        if (!!inputAlive_.alive()) input_->clearTextSink(this);
    }
    Group::onRemoved();
}

}  // namespace engine::widget
