/*
 * Loads texture atlases and makes images from their named frames. A key is looked up in the file
 * table, its frame table is read or reused, the image sheet is loaded with it, and the resulting
 * Texture is cached under the key. Manager and textures share one TextureCache, owned by the
 * manager and only weakly referenced by the textures, so destroying a texture also takes it out of
 * the cache. Failures along the way come back as null or empty values, not exceptions.
 */
#include "frame/texture_manager.h"

#include <algorithm>

#include "engine/core/log.h"

namespace frame {

namespace d = engine::display;

// State shared by the manager and its textures, so a texture can leave the cache when destroyed
// and still be safe to hold after the manager is gone.
class TextureCache {
public:
    // Owning references: a cached texture stays loaded until it is destroyed or replaced, even
    // when nobody else holds it.
    std::map<std::string, std::shared_ptr<Texture>> allTextures;
    // Keyed by dotted data name. Entries stay when a texture is destroyed, so loading the same
    // atlas again skips reading its frame file.
    std::map<std::string, std::shared_ptr<const FrameTable>> tables;
};

namespace {

void missingFrame(const std::string& name) { engine::log::warn("textureManager", "key  :  " + name); }

std::optional<std::string> fontFile(const std::string& name) {
    if (name == "Bronic") return std::string("data/fonts/Bronic");
    return std::nullopt;
}

}  // namespace

std::optional<int> FrameTable::getFrameIndex(const std::string& name) const {
    auto it = data_.frameIndex.find(name);
    if (it == data_.frameIndex.end()) return std::nullopt;
    return it->second;
}

Texture::Texture(std::shared_ptr<d::ImageSheet> sheet, std::shared_ptr<const FrameTable> table, std::string atlas,
                 std::weak_ptr<TextureCache> cache)
    : imagesheet_(std::move(sheet)),
      imagesheetData_(std::move(table)),
      atlas_(std::move(atlas)),
      cache_(std::move(cache)) {}

std::optional<int> Texture::getFrameIndex(const std::string& name) const {
    // The frame table is released by destroy, so this test must come before any lookup through it.
    if (!imagesheetData_) {
        engine::log::warn("textureManager", "frame " + name + " asked of a destroyed texture " + atlas_);
        return std::nullopt;
    }
    auto index = imagesheetData_->getFrameIndex(name);
    if (!index) missingFrame(name);
    return index;
}

// Frame indices count from 1 while the vector counts from 0: index 3 reads frames[2]. An index
// outside 1 to the frame count gives nothing.
std::optional<d::SheetFrame> Texture::getFrame(const std::string& name) const {
    auto index = getFrameIndex(name);
    if (!index) return std::nullopt;
    const auto& frames = imagesheetData_->getSheet().frames;
    if (*index < 1 || *index > static_cast<int>(frames.size())) return std::nullopt;
    return frames[static_cast<std::size_t>(*index - 1)];
}

// An unknown frame gives 0 by 0, so a caller that must tell it from a real size should ask
// getFrameIndex first.
std::pair<double, double> Texture::getWidthHeight(const std::string& name) const {
    auto f = getFrame(name);
    if (!f) return {0, 0};
    return {double(f->width), double(f->height)};
}

// Drops this texture's sheet and frame table, then its cache entry. A second call finds nothing
// left to release. Textures made from explicit file names have an empty atlas and were never
// cached.
void Texture::destroy() {
    imagesheet_.reset();
    imagesheetData_.reset();
    if (auto cache = cache_.lock(); cache && !atlas_.empty()) {
        // Only our own entry: an old, already destroyed texture must not drop its successor.
        auto it = cache->allTextures.find(atlas_);
        // This erase may release the last owner of the texture, so no member may be touched after
        // it.
        if (it != cache->allTextures.end() && it->second.get() == this) cache->allTextures.erase(it);
    }
}

std::optional<std::string> Texture::getFontFileName(const std::string& name) const { return fontFile(name); }

// ---------------------------------------------------------------------------------------------

textureManager::textureManager() : cache_(std::make_shared<TextureCache>()) {}

const std::map<std::string, AtlasFiles>& textureManager::allGuiFilenames() {
    static const std::map<std::string, AtlasFiles> table = [] {
        const std::pair<const char*, const char*> images[] = {
            {"loadingScreen", "images/loadingScreen/loadingScreen.png"},
            {"mainmenu", "images/mainmenu/mainmenu.png"},
            {"login", "images/login/login.png"},
            {"boost", "images/boost/boost.png"},
            {"unlock", "images/character/unlock.png"},
            {"levelup", "images/levelup/levelup.png"},
            {"levelupanimation", "images/levelup/levelupanimation.png"},
            {"gameover", "images/gameover/gameover.png"},
            {"share", "images/share/share.png"},
            {"lobby", "images/popups/lobby/lobby.png"},
            {"quit_rate_us", "images/popups/quit_rate_us/quit_rate_us.png"},
            {"ingame", "images/ingame/ingame.png"},
            {"gameStartEndAnimation", "images/ingame/gameStartEndAnimation.png"},
            {"healthbar", "images/ingame/healthbar.png"},
            {"bullets", "images/character/bullets/bullets.png"},
            {"gethit", "images/character/bullets/gethit.png"},
            {"Robos", "images/character/Robo.png"},
            {"heavyGunner", "images/character/heavyGunner.png"},
            {"femaleHeavy", "images/character/femaleHeavy.png"},
            {"sniper", "images/character/sniper.png"},
            {"archer", "images/character/archer.png"},
            {"shotGunner", "images/character/shotGunner.png"},
            {"tribalgirl", "images/character/tribalgirl.png"},
            {"dualgunner", "images/character/dualgunner.png"},
        };
        std::map<std::string, AtlasFiles> t;
        for (auto& [key, image] : images) {
            std::string data = image;
            // The data name is the image path without its extension and with dots for slashes:
            // "images/login/login.png" gives "images.login.login".
            if (data.size() > 4 && data.ends_with(".png")) data.resize(data.size() - 4);
            std::replace(data.begin(), data.end(), '/', '.');
            t[key] = AtlasFiles{image, data};
        }
        return t;
    }();
    return table;
}

// Turns a data name back into a path: "images.login.login" gives "images/login/login.sheet.json".
// Every dot becomes a slash, so folder and file names must not contain dots themselves.
std::string textureManager::frameTableFile(const std::string& dataName) {
    std::string path = dataName;
    std::replace(path.begin(), path.end(), '.', '/');
    return path + ".sheet.json";
}

// A cached texture is returned as it is; otherwise the atlas is loaded, which may give null.
// Failed loads are not remembered, so the next call tries again.
std::shared_ptr<Texture> textureManager::getTexture(const std::string& key) {
    if (auto it = cache_->allTextures.find(key); it != cache_->allTextures.end()) return it->second;
    NewTextureOptions o;
    o.atlas = key;
    return newTexture(o);
}

// Loads a new sheet even when the atlas is already cached, and the new texture then takes over the
// cache entry. Earlier holders keep their old texture. When an atlas is given, image and data are
// ignored.
std::shared_ptr<Texture> textureManager::newTexture(const NewTextureOptions& options) {
    std::string image, data, key;
    if (options.atlas) {
        const auto& table = allGuiFilenames();
        auto it = table.find(*options.atlas);
        if (it == table.end()) {
            engine::log::warn("textureManager", "no atlas " + *options.atlas);
            return nullptr;
        }
        key = *options.atlas;
        image = it->second.image;
        data = it->second.data;
    } else if (options.image && options.data) {
        image = *options.image;
        data = *options.data;
    }
    // Also reached when neither an atlas nor a complete image and data pair was given.
    if (image.empty() || data.empty()) return nullptr;

    std::shared_ptr<const FrameTable> table;
    if (auto it = cache_->tables.find(data); it != cache_->tables.end()) {
        table = it->second;
    } else {
        auto sheetData = d::loadSheetData(frameTableFile(data));
        if (!sheetData) return nullptr;
        table = std::make_shared<const FrameTable>(std::move(*sheetData));
        // Stored before the image is loaded, so the table is kept for a later attempt even if the
        // image fails.
        cache_->tables[data] = table;
    }
    auto sheet = d::ImageSheet::load(image, table->getSheet());
    if (!sheet) return nullptr;
    // The texture keeps the cache as a weak pointer; an owning one would form a cycle, since the
    // cache owns its textures.
    auto texture = std::make_shared<Texture>(std::move(sheet), table, key, cache_);
    // Without an atlas the key is empty and the caller's pointer is the only owner.
    if (!key.empty()) cache_->allTextures[key] = texture;
    return texture;
}

void textureManager::destroyTexture(const std::string& key) {
    auto it = cache_->allTextures.find(key);
    if (it == cache_->allTextures.end()) return;
    // This copy keeps the texture alive until destroy has returned.
    auto texture = it->second;  // destroy erases the entry
    texture->destroy();
}

std::optional<std::string> textureManager::getFontFileName(const std::string& name) const { return fontFile(name); }

// Gives null for a missing or destroyed texture, an unknown frame or a failed image. Position and
// parent are applied only when given.
std::shared_ptr<d::Image> textureManager::newImageRect(const ImageRectOptions& options) {
    if (!options.texture || options.texture->isDestroyed()) {
        engine::log::warn("textureManager", "image of frame " + options.frame + " asked without a texture");
        return nullptr;
    }
    auto index = options.texture->getFrameIndex(options.frame);
    if (!index) return nullptr;
    // The frame's own size is the default and each side is replaced separately: a 64 by 32 frame
    // with only w = 128 becomes 128 by 32, with no scaling of the height.
    auto [w, h] = options.texture->getWidthHeight(options.frame);
    if (options.w) w = *options.w;
    if (options.h) h = *options.h;
    auto img = d::Image::fromSheet(nullptr, options.texture->getImageSheet(), *index, w, h);
    if (!img) return nullptr;
    // A size of 0 asked for explicitly stays 0 (fromSheet would take the frame's own).
    if (options.w && *options.w <= 0) img->setWidth(0);
    if (options.h && *options.h <= 0) img->setHeight(0);
    if (options.x) img->setX(*options.x);
    if (options.y) img->setY(*options.y);
    if (options.parent) options.parent->insert(img);
    return img;
}

bool textureManager::isCached(const std::string& key) const { return cache_->allTextures.count(key) != 0; }
std::size_t textureManager::cachedCount() const { return cache_->allTextures.size(); }

}  // namespace frame
