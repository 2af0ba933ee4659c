#pragma once
// textureManager: the game's sprite-sheet atlases by key, each built on first request and cached
// until destroyed; frames looked up by name; images made from a frame; the one font's file name.
// Frame tables live beside their atlas image ("images.mainmenu.mainmenu" ->
// "images/mainmenu/mainmenu.sheet.json") and are read once per manager.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/display/image.h"

namespace frame {

class TextureCache;

// The frame table of one atlas: rectangles in pixels, the image size, names -> position from 1.
class FrameTable {
public:
    explicit FrameTable(engine::display::SheetData data) : data_(std::move(data)) {}
    const engine::display::SheetData& getSheet() const { return data_; }
    std::optional<int> getFrameIndex(const std::string& name) const;

private:
    engine::display::SheetData data_;
};

// An atlas as the manager hands it out. After destroy it holds neither sheet nor table; asking
// it for frames then gives nothing (and a log line).
class Texture {
public:
    Texture(std::shared_ptr<engine::display::ImageSheet> sheet, std::shared_ptr<const FrameTable> table,
            std::string atlas, std::weak_ptr<TextureCache> cache);

    const std::shared_ptr<engine::display::ImageSheet>& getImageSheet() const { return imagesheet_; }
    const std::shared_ptr<const FrameTable>& imagesheetData() const { return imagesheetData_; }
    // The atlas key; empty for a texture made from explicit files.
    const std::string& atlas() const { return atlas_; }

    std::optional<int> getFrameIndex(const std::string& name) const;
    std::optional<engine::display::SheetFrame> getFrame(const std::string& name) const;
    // Width and height of the frame; 0, 0 (logged) when it is missing.
    std::pair<double, double> getWidthHeight(const std::string& name) const;
    void destroy();
    bool isDestroyed() const { return !imagesheet_; }
    std::optional<std::string> getFontFileName(const std::string& name) const;

private:
    std::shared_ptr<engine::display::ImageSheet> imagesheet_;
    std::shared_ptr<const FrameTable> imagesheetData_;
    std::string atlas_;
    std::weak_ptr<TextureCache> cache_;
};

struct AtlasFiles {
    std::string image;  // image path
    std::string data;   // frame-table name: the image path without ".png", "." for "/"
};

struct NewTextureOptions {
    std::optional<std::string> atlas;
    std::optional<std::string> image;
    std::optional<std::string> data;
};

struct ImageRectOptions {
    std::shared_ptr<Texture> texture;
    std::string frame;
    std::optional<double> w, h, x, y;
    engine::display::Group* parent = nullptr;
};

class textureManager {
public:
    textureManager();

    // The 24 atlases of the game by key.
    static const std::map<std::string, AtlasFiles>& allGuiFilenames();
    // "a.b.c" -> "a/b/c.sheet.json".
    static std::string frameTableFile(const std::string& dataName);

    std::shared_ptr<Texture> getTexture(const std::string& key);
    std::shared_ptr<Texture> newTexture(const NewTextureOptions& options);
    void destroyTexture(const std::string& key);
    std::optional<std::string> getFontFileName(const std::string& name) const;
    // An image of the frame at w x h (the frame's own size for what is not given); nullptr (logged)
    // for a missing texture or frame.
    std::shared_ptr<engine::display::Image> newImageRect(const ImageRectOptions& options);

    bool isCached(const std::string& key) const;
    std::size_t cachedCount() const;

private:
    std::shared_ptr<TextureCache> cache_;
};

}  // namespace frame
