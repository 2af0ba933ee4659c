#pragma once
// Stand-in art for the screen atlases: each frame is drawn as what its name says it is, so a
// screenshot reads as a game: buttons are glossy pills with their caption (the pressed frame darker
// and lower), bars are grooves and fills, panels are dark rounded plates, glows are soft halos,
// icons are symbols on discs, portraits are fighter busts, logos and banners are lettering.

#include <SDL.h>

#include <string>

namespace assetgen {

// Paints the frame into its rectangle of the atlas surface (RGBA32, transparent around it).
void paintFrame(SDL_Surface* surface, const SDL_Rect& frame, const std::string& name);

// The frame's name painted over its middle (the debugging look).
void paintLabel(SDL_Surface* surface, const SDL_Rect& frame, const std::string& name);

// Closes the fonts the painters opened.
void closeArtFonts();

}  // namespace assetgen
