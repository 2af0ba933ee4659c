#pragma once
// Headless screenshots of a stage for the screen tests: a 960 x 540 software renderer (half a pixel
// per content unit at 1920 x 1080), each shot kept for reading back and written as
// screenshots/<name>.png in the build tree for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/renderer.h"
#include "engine/display/stage.h"

namespace screenshot_test {

struct Rgb {
    int r, g, b;
};

inline std::string str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

struct Camera {
    std::unique_ptr<engine::display::Renderer> renderer;
    std::optional<engine::display::PixelBuffer> shot;

    // False when no renderer can be made.
    bool startCamera(engine::display::Stage& stage) {
        engine::display::RendererOptions o;
        o.headless = true;
        o.pixelWidth = 960;
        o.pixelHeight = 540;
        renderer = engine::display::Renderer::create(stage, o);
        return renderer != nullptr;
    }
    void shoot(const std::string& name) {
        renderer->render();
        shot = renderer->readFrame();
        ASSERT_TRUE(shot) << name;
        const auto dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(shot->savePng(dir / (name + ".png"))) << name;
    }
    // The pixel of the last shot at a content point.
    Rgb at(double x, double y) const {
        const auto p = shot->at(static_cast<int>(x / 2), static_cast<int>(y / 2));
        return {p.r, p.g, p.b};
    }
};

}  // namespace screenshot_test
