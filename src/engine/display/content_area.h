#pragma once
// The content area: a design area of 1080 x 1920 units (short x long side) that always stays visible
// and grows along the side the screen has to spare, drawn letterboxed into the window's pixels.

namespace engine::display {

struct ContentSize {
    double width = 0;
    double height = 0;
};

// Threshold 1.78 (not 16/9) on long side / short side. A landscape pixel size gives a landscape
// content area (the long side becomes the width).
ContentSize computeContentArea(int pixelWidth, int pixelHeight);

// How the content area maps onto the window's pixels: uniform scale, centred (letterbox).
struct ContentArea {
    double width = 1920;  // content units
    double height = 1080;
    int pixelWidth = 960;  // window / offscreen target
    int pixelHeight = 540;
    double scale = 0.5;  // pixels per content unit
    double offsetX = 0;  // pixels of letterbox bar on the left / top
    double offsetY = 0;

    // Content units that the window shows, bars included (>= width/height).
    double viewableWidth() const { return scale > 0 ? pixelWidth / scale : width; }
    double viewableHeight() const { return scale > 0 ? pixelHeight / scale : height; }
    // Content coordinates of the window's top-left pixel (<= 0 when there are bars).
    double screenOriginX() const { return scale > 0 ? -offsetX / scale : 0; }
    double screenOriginY() const { return scale > 0 ? -offsetY / scale : 0; }

    double toContentX(double px) const { return (px - offsetX) / scale; }
    double toContentY(double py) const { return (py - offsetY) / scale; }
    double toPixelX(double cx) const { return cx * scale + offsetX; }
    double toPixelY(double cy) const { return cy * scale + offsetY; }
};

// The content area of a window of that many pixels, letterboxed.
ContentArea makeContentArea(int pixelWidth, int pixelHeight);
// A fixed content size (tests, captures) in a window of that many pixels.
ContentArea makeContentArea(double contentWidth, double contentHeight, int pixelWidth, int pixelHeight);

}  // namespace engine::display
