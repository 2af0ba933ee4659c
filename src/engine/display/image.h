#pragma once
// Pixels and the objects that draw them. A Bitmap holds decoded pixels (reference-counted); image
// sheets and images hold the bitmap, so an image made from a sheet keeps its pixels after the
// sheet is gone. Relative paths resolve against the resource root (the generated asset folder
// unless set otherwise).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/display/object.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace engine::display {

void setResourceRoot(const std::filesystem::path& root);
const std::filesystem::path& resourceRoot();
// Absolute paths stay as they are; others are taken below the resource root.
std::filesystem::path resolveResource(const std::string& path);

enum class Filter { Nearest, Linear };
// The filter of textures made from now on ("nearest" unless changed).
void setDefaultFilter(Filter f);
Filter defaultFilter();

class RendererCore;

class Bitmap {
public:
    // Decodes an image file; files already loaded and still alive are shared. Logs and gives
    // nullptr when the file does not load.
    static std::shared_ptr<Bitmap> load(const std::string& path);
    // Takes ownership of the surface (converted to RGBA32).
    static std::shared_ptr<Bitmap> fromSurface(SDL_Surface* surface);
    // RGBA bytes, row after row.
    static std::shared_ptr<Bitmap> fromPixels(int width, int height, const std::vector<std::uint8_t>& rgba);

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& path() const { return path_; }
    SDL_Surface* surface() const { return surface_; }
    Filter filter() const { return filter_; }

    // The renderer's texture of these pixels, made on first use (renderer side).
    SDL_Texture* textureFor(const std::shared_ptr<RendererCore>& core);

    // Bitmaps alive at the moment (for lifetime tests).
    static std::size_t liveCount();

private:
    Bitmap() = default;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    std::string path_;
    Filter filter_ = Filter::Nearest;
    std::weak_ptr<RendererCore> textureOwner_;
    SDL_Texture* texture_ = nullptr;
};

// One rectangle of a sheet, in pixels of its image (top-left origin).
struct SheetFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

// The frame table of an image sheet: frames in order, the image's size, names -> position from 1.
struct SheetData {
    std::vector<SheetFrame> frames;
    int sheetContentWidth = 0;
    int sheetContentHeight = 0;
    std::unordered_map<std::string, int> frameIndex;
};

// Reads {"sheet": {"frames": [{x, y, width, height}...], "sheetContentWidth", "sheetContentHeight"},
// "frameIndex": {name: position}}. Bad frames and names are logged and dropped (names whose position
// is out of range, non-numeric fields); nothing when the shape itself is wrong.
std::optional<SheetData> parseSheetData(const nlohmann::json& table, std::string* error = nullptr);
// The same from a frame table's text, within the caps on frame table files.
std::optional<SheetData> readSheetData(std::string_view text, std::string* error = nullptr);

// Where an atlas image's frame table lives: beside the image, the image's extension replaced by
// ".sheet.json" ("images/mainmenu/mainmenu.png" -> "images/mainmenu/mainmenu.sheet.json").
std::string sheetDataPathFor(const std::string& imagePath);
// Reads and parses a frame table file (resolved like an image); nothing, logged, when it is
// missing, over the caps or malformed.
std::optional<SheetData> loadSheetData(const std::string& path);

class ImageSheet {
public:
    // Nothing when the image does not load. Frames that reach outside the image are clipped to it
    // (and logged).
    static std::shared_ptr<ImageSheet> load(const std::string& imagePath, SheetData data);
    static std::shared_ptr<ImageSheet> fromBitmap(std::shared_ptr<Bitmap> bitmap, SheetData data);

    const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
    const SheetData& data() const { return data_; }
    int frameCount() const { return static_cast<int>(data_.frames.size()); }
    // Position counted from 1; nullptr when out of range.
    const SheetFrame* frame(int index) const;
    std::optional<int> frameIndex(const std::string& name) const;

private:
    ImageSheet() = default;
    std::shared_ptr<Bitmap> bitmap_;
    SheetData data_;
};

class Image : public Object {
public:
    // An image file drawn at width x height (its own pixel size when either is 0 or less).
    static std::shared_ptr<Image> fromFile(Group* parent, const std::string& path, double width = 0, double height = 0);
    // Frame `index` (from 1) of the sheet at width x height (the frame's size when 0 or less).
    // Logs and gives nullptr for a missing sheet or frame.
    static std::shared_ptr<Image> fromSheet(Group* parent, const std::shared_ptr<ImageSheet>& sheet, int index,
                                            double width = 0, double height = 0);
    static std::shared_ptr<Image> fromSheet(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                            const std::string& frameName, double width = 0, double height = 0);
    static std::shared_ptr<Image> fromBitmap(Group* parent, std::shared_ptr<Bitmap> bitmap, double width = 0,
                                             double height = 0);

    const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
    // The source rectangle in the bitmap's pixels.
    const SheetFrame& source() const { return source_; }
    // Shows another frame of a sheet (keeps the current size). False when the frame is missing.
    bool setFrame(const std::shared_ptr<ImageSheet>& sheet, int index);

protected:
    Image() : Object(Kind::Image) {}
    void onRemoved() override;
    std::shared_ptr<Bitmap> bitmap_;
    SheetFrame source_;
};

// Pixels read back from the renderer: RGBA, row after row.
struct PixelBuffer {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    struct RGBA {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    // Transparent black outside the buffer.
    RGBA at(int x, int y) const;
    // Written whole or not at all (the former file stays when the write fails or is cut short);
    // false, logged, when it could not be.
    bool savePng(const std::filesystem::path& file) const;
    // The pixels as the bytes of a PNG file; nothing (logged) when they cannot be encoded.
    std::optional<std::vector<std::uint8_t>> encodePng() const;
};

}  // namespace engine::display
