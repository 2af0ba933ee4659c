#pragma once
// Draws a Stage with SDL2: in a real window, or headless into an offscreen surface through SDL's
// software renderer (no video device needed). Letterboxes the content area into the pixels, uses
// nearest-neighbour filtering unless told otherwise, and captures any object to pixels or a PNG.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/listeners.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {
class Runtime;
class Settings;
}  // namespace engine

namespace engine::display {

struct RendererOptions {
    bool headless = true;
    int pixelWidth = 960;  // window or offscreen size
    int pixelHeight = 540;
    std::string title;  // the application names its window
    bool resizable = true;
    Color clearColor{0, 0, 0, 1};
};

// display.headless, display.width, display.height, display.filter ("nearest"/"linear").
RendererOptions rendererOptionsFrom(const engine::Settings& settings, bool headless);

struct CaptureOptions {
    double scale = 1;          // pixels per content unit
    bool clipToScreen = true;  // only what lies inside the viewable area
    Color background{0, 0, 0, 0};
};

class RendererCore;  // the SDL objects, shared with bitmaps so their textures die with it

class Renderer {
public:
    // Initialises SDL video (the dummy driver when headless) and makes the window or offscreen
    // target. Logs and gives nullptr when SDL fails. Sets the stage's content area.
    static std::unique_ptr<Renderer> create(Stage& stage, const RendererOptions& options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws every frame in the runtime's render phase; detaches in the destructor.
    void attach(engine::Runtime& runtime);
    void detach();

    // Draws the stage and presents it.
    void render();
    // Draws one object (and what is below it) with its content transform, no present.
    void draw(const Object& object);

    bool headless() const { return headless_; }
    const ContentArea& area() const { return stage_.area(); }
    // A window that changed size gets a new content area (the stage's is updated).
    void onResize(int pixelWidth, int pixelHeight);

    // The last frame as the window shows it (pixel size).
    std::optional<PixelBuffer> readFrame();
    // The object's content bounds rendered on their own (transparent elsewhere).
    std::optional<PixelBuffer> capture(const Object& object, const CaptureOptions& options = {});
    bool captureToPng(const Object& object, const std::filesystem::path& file, const CaptureOptions& options = {});

    SDL_Window* window() const;
    SDL_Renderer* sdlRenderer() const;
    std::uint64_t framesDrawn() const { return framesDrawn_; }

private:
    Renderer(Stage& stage, std::shared_ptr<RendererCore> core, bool headless, Color clear);
    struct DrawState;
    class ClipScope;
    // A group's children in order, or one leaf, with the clip of the masks and containers above.
    void drawObject(const Object& o, const Affine& parentToPixels, double parentAlpha, DrawState& st);
    void drawLeaf(const Object& o, const Affine& toPixels, double alpha, const DrawState& st);
    std::optional<PixelBuffer> readTarget(int w, int h);

    Stage& stage_;
    std::shared_ptr<RendererCore> core_;
    bool headless_;
    Color clearColor_;
    engine::Runtime* runtime_ = nullptr;
    ListenerId hookId_ = 0;
    std::uint64_t framesDrawn_ = 0;
};

}  // namespace engine::display
