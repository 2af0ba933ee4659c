#pragma once
// progress_bar: every bar of the game. Four frames of one atlas stacked in a group (empty at the
// bottom, then red, green and full), each fill layer in a clipping container of its own that
// shows the left part of the layer by a percent. The full layer always moves animated; red and
// green move animated when a time is given and at once otherwise. A later set never cancels a
// running movement: the movements of successive sets run side by side, each to its own end, and
// each calls its completion once when it ends (callers chain their steps on these). The layer
// follows the latest set that has begun to move it (a set at once begins at once), so the bar
// always settles on the value it records whatever the times and delays of the sets before.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/transitions.h"
#include "engine/display/image.h"
#include "frame/texture_manager.h"

namespace frame {

struct ProgressBarOptions {
    std::shared_ptr<Texture> texture;
    std::string empty, red, green, full;  // frame names
    std::optional<std::string> color;     // "red" or "green" tints the full layer
    bool useContainer = true;
    std::optional<double> defaultRed, defaultGreen, defaultProgress;
    engine::display::Group* group = nullptr;
    std::optional<double> x, y;
    std::string name;
};

class progress_bar {
public:
    class Bar;

    // Bars placed without x/y go to the middle of the content area as it is now.
    progress_bar(engine::Transitions& transitions, double contentWidth, double contentHeight);

    // nullptr (logged) when the texture lacks one of the four frames.
    std::shared_ptr<Bar> new_(const ProgressBarOptions& options);

    class Bar {
    public:
        using Done = std::function<void()>;
        // time and delay in ms; the full layer's defaults are 1 and 1, and 0 and 0 set it at once
        // (a movement set right after then starts from there).
        void setProgress(double percent, std::optional<double> time = std::nullopt,
                         std::optional<double> delay = std::nullopt, Done onComplete = {});
        void setGreenProgress(double percent, std::optional<double> time = std::nullopt,
                              std::optional<double> delay = std::nullopt, Done onComplete = {});
        void setRedProgress(double percent, std::optional<double> time = std::nullopt,
                            std::optional<double> delay = std::nullopt, Done onComplete = {});
        double getProgress() const { return progress_; }
        double getGreenProgress() const { return green_; }
        double getRedProgress() const { return red_; }
        const std::shared_ptr<engine::display::Group>& getProgressGroup() const { return group_; }
        const std::string& name() const { return name_; }

        // The layer images and their containers, for tests: 0 red, 1 green, 2 full.
        const std::shared_ptr<engine::display::Image>& layer(int i) const { return layers_[i].image; }
        const std::shared_ptr<engine::display::Container>& container(int i) const { return layers_[i].container; }

    private:
        friend class progress_bar;
        // Shared with the layer's running movements: which set call moves the layer.
        struct Lead {
            std::uint64_t calls = 0;   // set calls made so far
            std::uint64_t holder = 0;  // the latest of them that has begun to move the layer
        };
        struct Layer {
            std::shared_ptr<engine::display::Image> image;
            std::shared_ptr<engine::display::Container> container;
            double imageStartX = 0, containerStartX = 0;
            std::shared_ptr<Lead> lead = std::make_shared<Lead>();
        };
        void set(Layer& layer, double percent, bool animated, double time, double delay, Done onComplete,
                 double& record);

        engine::Transitions* transitions_ = nullptr;
        std::shared_ptr<engine::display::Group> group_;
        std::shared_ptr<engine::display::Image> empty_;
        Layer layers_[3];
        double progress_ = 0, green_ = 0, red_ = 0;
        bool useContainer_ = true;
        std::string name_;
    };

private:
    engine::Transitions& transitions_;
    double defaultX_, defaultY_;
};

}  // namespace frame
