#include "engine/display/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/json_guard.h"
#include "engine/core/log.h"
#include "engine/display/render_core.h"
#include "engine/storage/atomic_file.h"

namespace engine::display {

namespace {

// A static inside a function is made on first use, so code that runs during the start-up of other
// files can already call this.
std::filesystem::path& rootPath() {
    static std::filesystem::path root = KR_ASSET_DIR;
    return root;
}

Filter& filterSetting() {
    static Filter f = Filter::Nearest;
    return f;
}

std::size_t& liveBitmaps() {
    static std::size_t n = 0;
    return n;
}

// Files decoded and still held by somebody: loading again shares the pixels.
std::map<std::string, std::weak_ptr<Bitmap>>& fileCache() {
    static std::map<std::string, std::weak_ptr<Bitmap>> cache;
    return cache;
}

// The flag is set before the call and the result is not looked at, so initialisation is tried
// once; a missing decoder shows up later as a failed load or save.
void ensureImageLib() {
    static bool done = false;
    if (done) return;
    done = true;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

}  // namespace

void setResourceRoot(const std::filesystem::path& root) { rootPath() = root; }
const std::filesystem::path& resourceRoot() { return rootPath(); }

// Absolute paths pass through unchanged; relative ones hang below the root that is set at the time
// of the call.
std::filesystem::path resolveResource(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_absolute()) return p;
    return rootPath() / p;
}

// Affects bitmaps made from now on: fromSurface() copies the setting into each bitmap, and
// existing ones keep theirs.
void setDefaultFilter(Filter f) { filterSetting() = f; }
Filter defaultFilter() { return filterSetting(); }

// ---------------------------------------------------------------------------------------------

std::size_t Bitmap::liveCount() { return liveBitmaps(); }

Bitmap::~Bitmap() {
    // SDL destroys a renderer's textures along with the renderer, so once the owner has expired
    // the pointer is stale and must not be destroyed again.
    if (texture_ && !textureOwner_.expired()) SDL_DestroyTexture(texture_);
    if (surface_) SDL_FreeSurface(surface_);
    --liveBitmaps();
}

// Takes ownership of the surface: it is freed here when a conversion replaces it, even if that
// conversion fails, and otherwise by the bitmap's destructor. The caller must not use or free it
// afterwards.
std::shared_ptr<Bitmap> Bitmap::fromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    SDL_Surface* rgba = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        if (!rgba) {
            log::error("display", std::string("cannot convert pixels: ") + SDL_GetError());
            return nullptr;
        }
    }
    std::shared_ptr<Bitmap> b(new Bitmap());
    // Paired with the decrement in the destructor, so the count rises only once a Bitmap exists.
    ++liveBitmaps();
    b->surface_ = rgba;
    b->width_ = rgba->w;
    b->height_ = rgba->h;
    b->filter_ = defaultFilter();
    return b;
}

std::shared_ptr<Bitmap> Bitmap::fromPixels(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The width is widened to size_t before multiplying, so large sizes do not overflow int. A 10
    // x 10 bitmap needs at least 400 bytes; extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    // Copied row by row because the surface's pitch may be larger than width * 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, rgba.data() + std::size_t(y) * width * 4,
                    std::size_t(width) * 4);
    return fromSurface(s);
}

// Bitmaps are shared by resolved path while somebody holds them. The cache has weak pointers, so
// it does not keep pixels alive by itself, and a file changed on disk is read again only after the
// last holder has let go.
std::shared_ptr<Bitmap> Bitmap::load(const std::string& path) {
    const std::string resolved = resolveResource(path).string();
    auto& cache = fileCache();
    if (auto it = cache.find(resolved); it != cache.end()) {
        // An entry whose bitmap is gone fails to lock, and the file is decoded afresh.
        if (auto b = it->second.lock()) return b;
    }
    ensureImageLib();
    SDL_Surface* s = IMG_Load(resolved.c_str());
    if (!s) {
        log::warn("display", "cannot load image " + resolved + ": " + IMG_GetError());
        return nullptr;
    }
    auto b = fromSurface(s);
    if (!b) return nullptr;
    b->path_ = resolved;
    // Forget entries of bitmaps that are gone, so the cache does not grow without bound.
    std::erase_if(cache, [](auto& kv) { return kv.second.expired(); });
    cache[resolved] = b;
    return b;
}

namespace {

// ARGB8888 is the software renderer's native layout, where its fast blending paths live. Its
// textures are surfaces in memory, so the pixels are converted straight into the texture; other
// renderers upload a converted copy.
SDL_Texture* makeTexture(SDL_Renderer* renderer, SDL_Surface* rgba) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
        // Streaming access is what allows SDL_LockTexture() to hand out the memory to write into.
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rgba->w, rgba->h);
        void* pixels = nullptr;
        int pitch = 0;
        if (t && SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
            const int rc = SDL_ConvertPixels(rgba->w, rgba->h, rgba->format->format, rgba->pixels, rgba->pitch,
                                             SDL_PIXELFORMAT_ARGB8888, pixels, pitch);
            SDL_UnlockTexture(t);
            // When creating, locking or converting fails, control falls through to the general
            // path below.
            if (rc == 0) return t;
        }
        if (t) SDL_DestroyTexture(t);
    }
    SDL_Surface* native = SDL_ConvertSurfaceFormat(rgba, SDL_PIXELFORMAT_ARGB8888, 0);
    // If the conversion fails, the RGBA surface is uploaded as it is.
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, native ? native : rgba);
    if (native) SDL_FreeSurface(native);
    return t;
}

}  // namespace

// Returns the texture for this renderer, making it on first use. A bitmap holds one texture at a
// time, so drawing it by turns with two renderers rebuilds the texture at each switch. The bitmap
// keeps ownership of the result.
SDL_Texture* Bitmap::textureFor(const std::shared_ptr<RendererCore>& core) {
    if (!core || !core->renderer || !surface_) return nullptr;
    auto owner = textureOwner_.lock();
    if (texture_ && owner == core) return texture_;
    // The old texture is destroyed only while its renderer lives; otherwise it went with the
    // renderer and the pointer is just overwritten.
    if (texture_ && owner) SDL_DestroyTexture(texture_);
    texture_ = makeTexture(core->renderer, surface_);
    textureOwner_ = core;
    if (!texture_) {
        log::error("display", std::string("cannot make texture: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    // The filter and blend mode belong to the texture, so they are set again for each new one.
    SDL_SetTextureScaleMode(texture_, filter_ == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return texture_;
}

// ---------------------------------------------------------------------------------------------

std::optional<SheetData> parseSheetData(const nlohmann::json& table, std::string* error) {
    // The error pointer may be null, in which case the reason is dropped.
    auto fail = [&](const std::string& why) -> std::optional<SheetData> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!table.is_object()) return fail("frame table is not an object");
    auto sheet = table.find("sheet");
    if (sheet == table.end() || !sheet->is_object()) return fail("frame table has no sheet");
    auto frames = sheet->find("frames");
    if (frames == sheet->end() || !frames->is_array()) return fail("sheet has no frame list");
    SheetData data;
    auto readInt = [](const nlohmann::json& o, const char* key, int& out) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_number()) return false;
        const double v = it->get<double>();
        // The range test comes before the cast, since converting a double that int cannot hold is
        // undefined. It is phrased so that NaN fails too. Fractions are cut off: 12.7 becomes 12.
        if (!(v >= -1e7 && v <= 1e7)) return false;
        out = static_cast<int>(v);
        return true;
    };
    if (!readInt(*sheet, "sheetContentWidth", data.sheetContentWidth) ||
        !readInt(*sheet, "sheetContentHeight", data.sheetContentHeight))
        return fail("sheet has no content size");
    // A malformed frame does not fail the whole table. It becomes a zero-sized frame in its place,
    // since frames are looked up by position and dropping one would shift all those after it.
    for (std::size_t i = 0; i < frames->size(); ++i) {
        const auto& f = (*frames)[i];
        SheetFrame fr;
        if (!f.is_object() || !readInt(f, "x", fr.x) || !readInt(f, "y", fr.y) || !readInt(f, "width", fr.width) ||
            !readInt(f, "height", fr.height) || fr.width < 0 || fr.height < 0) {
            log::warn("display", "frame " + std::to_string(i + 1) + " is malformed; drawn empty");
            fr = SheetFrame{};
        }
        data.frames.push_back(fr);  // keep positions stable
    }
    if (auto idx = table.find("frameIndex"); idx != table.end() && idx->is_object()) {
        for (auto it = idx->begin(); it != idx->end(); ++it) {
            // Positions count from 1, so with 8 frames the values 1 to 8 are kept, while 0, 9 and
            // 2.5 are dropped with a warning.
            if (!it->is_number_integer() || it->get<long long>() < 1 ||
                it->get<long long>() > static_cast<long long>(data.frames.size())) {
                log::warn("display", "frame name " + it.key() + " has no valid position; dropped");
                continue;
            }
            data.frameIndex[it.key()] = static_cast<int>(it->get<long long>());
        }
    }
    return data;
}

std::string sheetDataPathFor(const std::string& imagePath) {
    std::filesystem::path p(imagePath);
    // Replaces the last extension: hero.png becomes hero.sheet.json.
    p.replace_extension(".sheet.json");
    return p.string();
}

namespace {
// A frame table is a few kilobytes per hundred frames and four levels deep.
constexpr JsonLimits kSheetLimits{4u << 20, 16};
}  // namespace

std::optional<SheetData> readSheetData(std::string_view text, std::string* error) {
    const ParsedJson table = parseJson(text, kSheetLimits);
    if (!table.ok()) {
        if (error) *error = table.problem();
        return std::nullopt;
    }
    return parseSheetData(table.value, error);
}

std::optional<SheetData> loadSheetData(const std::string& path) {
    const auto file = resolveResource(path);
    const ParsedJson table = parseJsonFile(file, kSheetLimits);
    if (table.status == ParsedJson::Status::Unreadable) {
        log::warn("display", "no frame table " + file.string());
        return std::nullopt;
    }
    // Starts as the parser's problem; if the JSON is sound but the table is not, parseSheetData()
    // writes its own reason over it. One warning then serves both cases.
    std::string why = table.problem();
    auto data = table.ok() ? parseSheetData(table.value, &why) : std::nullopt;
    if (!data) log::warn("display", "frame table " + file.string() + " is malformed" + (why.empty() ? "" : ": " + why));
    return data;
}

// Clips each frame to the bitmap, so that a source rectangle never reaches outside the pixels.
// Clipped frames keep their position in the list.
std::shared_ptr<ImageSheet> ImageSheet::fromBitmap(std::shared_ptr<Bitmap> bitmap, SheetData data) {
    if (!bitmap) return nullptr;
    for (std::size_t i = 0; i < data.frames.size(); ++i) {
        SheetFrame& f = data.frames[i];
        const SheetFrame before = f;
        f.x = std::clamp(f.x, 0, bitmap->width());
        f.y = std::clamp(f.y, 0, bitmap->height());
        // The right edge is clamped from the unclipped values, then the new x is subtracted: x -4
        // with width 10 ends at 6, so it becomes x 0 with width 6.
        f.width = std::clamp(before.x + before.width, 0, bitmap->width()) - f.x;
        f.height = std::clamp(before.y + before.height, 0, bitmap->height()) - f.y;
        f.width = std::max(0, f.width);
        f.height = std::max(0, f.height);
        if (f.x != before.x || f.y != before.y || f.width != before.width || f.height != before.height)
            log::warn("display", "frame " + std::to_string(i + 1) + " reaches outside " + bitmap->path() + "; clipped");
    }
    std::shared_ptr<ImageSheet> s(new ImageSheet());
    s->bitmap_ = std::move(bitmap);
    s->data_ = std::move(data);
    return s;
}

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& imagePath, SheetData data) {
    return fromBitmap(Bitmap::load(imagePath), std::move(data));
}

const SheetFrame* ImageSheet::frame(int index) const {
    // Indices count from 1, hence the subtraction below. The pointer leads into the sheet's own
    // data and is valid while the sheet lives.
    if (index < 1 || index > frameCount()) return nullptr;
    return &data_.frames[static_cast<std::size_t>(index - 1)];
}

std::optional<int> ImageSheet::frameIndex(const std::string& name) const {
    auto it = data_.frameIndex.find(name);
    if (it == data_.frameIndex.end()) return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Image> Image::fromBitmap(Group* parent, std::shared_ptr<Bitmap> bitmap, double width, double height) {
    if (!bitmap) return nullptr;
    std::shared_ptr<Image> img(new Image());
    img->source_ = SheetFrame{0, 0, bitmap->width(), bitmap->height()};
    // A width or height of zero or less means the bitmap's own size, decided for each side
    // separately.
    img->width_ = width > 0 ? width : bitmap->width();
    img->height_ = height > 0 ? height : bitmap->height();
    img->bitmap_ = std::move(bitmap);
    if (parent) parent->insert(img);
    return img;
}

std::shared_ptr<Image> Image::fromFile(Group* parent, const std::string& path, double width, double height) {
    return fromBitmap(parent, Bitmap::load(path), width, height);
}

std::shared_ptr<Image> Image::fromSheet(Group* parent, const std::shared_ptr<ImageSheet>& sheet, int index,
                                        double width, double height) {
    const SheetFrame* f = sheet ? sheet->frame(index) : nullptr;
    if (!f) {
        log::warn("display", "no frame " + std::to_string(index) + (sheet ? "" : " (no sheet)"));
        return nullptr;
    }
    std::shared_ptr<Image> img(new Image());
    // The image shares the bitmap and copies the frame, so it does not need the sheet afterwards.
    img->bitmap_ = sheet->bitmap();
    img->source_ = *f;
    img->width_ = width > 0 ? width : f->width;
    img->height_ = height > 0 ? height : f->height;
    if (parent) parent->insert(img);
    return img;
}

std::shared_ptr<Image> Image::fromSheet(Group* parent, const std::shared_ptr<ImageSheet>& sheet,
                                        const std::string& frameName, double width, double height) {
    auto index = sheet ? sheet->frameIndex(frameName) : std::nullopt;
    if (!index) {
        log::warn("display", "no frame named " + frameName);
        return nullptr;
    }
    return fromSheet(parent, sheet, *index, width, height);
}

// Changes the picture but leaves width and height alone, so a frame of another size is stretched
// to the image's present size. On false nothing has changed.
bool Image::setFrame(const std::shared_ptr<ImageSheet>& sheet, int index) {
    if (removed_) return false;
    const SheetFrame* f = sheet ? sheet->frame(index) : nullptr;
    if (!f) return false;
    bitmap_ = sheet->bitmap();
    source_ = *f;
    touch();
    return true;
}

// Drops this image's share of the pixels at removal, even if somebody still holds the image.
void Image::onRemoved() { bitmap_.reset(); }

// ---------------------------------------------------------------------------------------------

PixelBuffer::RGBA PixelBuffer::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Rows are packed without padding, four bytes a pixel: (2, 1) in a buffer 10 wide starts at (1
    // * 10 + 2) * 4 = 48.
    const std::size_t i = (std::size_t(y) * width + x) * 4;
    return RGBA{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool PixelBuffer::savePng(const std::filesystem::path& file) const {
    const auto bytes = encodePng();
    if (!bytes) return false;
    std::string why;
    if (storage::writeFileAtomically(file, *bytes, storage::FileMode::Plain, &why)) return true;
    log::error("display", "cannot write " + file.string() + ": " + why);
    return false;
}

namespace {

// Width and height from a PNG file's header (signature, then the IHDR chunk), without decoding it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::filesystem::path& file) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Covers the 8-byte signature, the chunk's 4-byte length and 4-byte type, then width at 16 and
    // height at 20, each 4 bytes with the highest first.
    unsigned char head[24];
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto big = [&](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               std::uint32_t{head[at + 3]};
    };
    const std::uint32_t w = big(16), h = big(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return std::make_pair(w, h);
}

// An SDL stream that appends what is written to a byte vector.
SDL_RWops* vectorWriter(std::vector<std::uint8_t>* out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    // The stream keeps a bare pointer to the vector, which must outlive the stream.
    rw->hidden.unknown.data1 = out;
    rw->size = [](SDL_RWops* c) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<std::uint8_t>*>(c->hidden.unknown.data1)->size());
    };
    rw->seek = [](SDL_RWops* c, Sint64, int whence) -> Sint64 {
        // Only "where am I" is answered; the PNG writer does not move back.
        auto* v = static_cast<std::vector<std::uint8_t>*>(c->hidden.unknown.data1);
        return whence == RW_SEEK_END || whence == RW_SEEK_CUR ? static_cast<Sint64>(v->size()) : -1;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
        auto* v = static_cast<std::vector<std::uint8_t>*>(c->hidden.unknown.data1);
        const auto* b = static_cast<const std::uint8_t*>(p);
        // Always appends at the end, which is why seek refuses to set a position.
        v->insert(v->end(), b, b + size * n);
        return n;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> PixelBuffer::encodePng() const {
    if (width <= 0 || height <= 0) return std::nullopt;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return std::nullopt;
    ensureImageLib();
    std::vector<std::uint8_t> bytes;
    SDL_RWops* rw = vectorWriter(&bytes);
    // The last argument makes SDL_image close the stream, which frees it through the close
    // callback above, so it is not freed here.
    const bool ok = rw && IMG_SavePNG_RW(s, rw, 1) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        log::error("display", std::string("cannot encode a PNG: ") + IMG_GetError());
        return std::nullopt;
    }
    return bytes;
}

std::optional<Mask> Mask::fromFile(const std::string& path) {
    // A readable PNG header gives the size without decoding; other files are loaded in full just
    // to learn their size.
    if (const auto size = pngSize(resolveResource(path))) return Mask{double(size->first), double(size->second)};
    auto b = Bitmap::load(path);
    if (!b) return std::nullopt;
    return Mask{double(b->width()), double(b->height())};
}

}  // namespace engine::display
