#pragma once
// Texts in a font file at a size. The text is rasterised again only when its text, font, size,
// box width or alignment change (colour is applied when drawing).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/display/image.h"
#include "engine/display/object.h"

namespace engine::display {

enum class TextAlign { Left, Center, Right };

struct TextOptions {
    std::string text;
    // A font file, resolved like an image; a name without extension finds its ".ttf"/".otf" file.
    // An empty or unknown font falls back to the built-in fallback font (logged once per name).
    std::string font;
    double fontSize = 24;
    // Box width: 0 = one line as wide as the text (line breaks still start new lines); otherwise
    // lines wrap at this width and align inside it.
    double width = 0;
    TextAlign align = TextAlign::Left;
    Color color{1, 1, 1, 1};
    double x = 0, y = 0;
};

// The font file a name resolves to; empty when nothing is found.
std::string resolveFontFile(const std::string& font);
// The font used when a text names none or one that does not exist.
void setFallbackFont(const std::string& path);

class Text : public Object {
public:
    static std::shared_ptr<Text> create(Group* parent, TextOptions options);

    const std::string& text() const { return options_.text; }
    void setText(const std::string& text);
    double fontSize() const { return options_.fontSize; }
    void setFontSize(double size);
    const std::string& font() const { return options_.font; }
    void setFont(const std::string& font);
    TextAlign align() const { return options_.align; }
    void setAlign(TextAlign align);
    double boxWidth() const { return options_.width; }
    void setBoxWidth(double width);

    // The box width when one is set, else the rasterised width; the rasterised height.
    double width() const override;
    double height() const override;
    // A text's size follows its content; these set the box width / do nothing.
    void setWidth(double w) override { setBoxWidth(w); }
    void setHeight(double) override {}
    Bounds localBounds() const override;

    // The current raster (made now if the text changed); nullptr for an empty text.
    std::shared_ptr<Bitmap> raster() const;
    // How many times the text was rasterised.
    std::uint64_t rasterCount() const { return rasterCount_; }

protected:
    Text() : Object(Kind::Text) {}
    void onRemoved() override;
    void changed();
    void rasterise() const;

    TextOptions options_;
    mutable bool dirty_ = true;
    mutable std::shared_ptr<Bitmap> raster_;
    mutable double rasterWidth_ = 0, rasterHeight_ = 0;
    mutable std::uint64_t rasterCount_ = 0;
};

}  // namespace engine::display
