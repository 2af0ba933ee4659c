#pragma once
// Internal to the display library: the SDL objects of one renderer. Bitmaps hold a weak reference,
// so a texture is destroyed by its bitmap only while the renderer that made it still exists.

#include <SDL.h>

namespace engine::display {

class RendererCore {
public:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* offscreen = nullptr;  // headless target
    bool ownsVideo = false;

    ~RendererCore() {
        if (renderer) SDL_DestroyRenderer(renderer);  // frees every texture it made
        if (window) SDL_DestroyWindow(window);
        if (offscreen) SDL_FreeSurface(offscreen);
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

}  // namespace engine::display
