#pragma once
// A skeleton drawn into a display group of its own. Every updateWorldTransform() also redraws:
// each slot's attachment is an image that the per-skeleton image factory makes (once per slot and
// attachment), sized to the attachment, placed, turned, scaled, stacked in draw order and tinted
// with the skeleton's colour times the slot's.

#include <functional>
#include <memory>
#include <vector>

#include "engine/display/object.h"
#include "engine/skeleton/skeleton.h"

namespace engine::skeleton {

// Gives the display object that draws a region attachment (its frame is attachment.path), or
// nullptr when there is none; the skeleton inserts it into its group.
using ImageFactory = std::function<std::shared_ptr<display::Object>(const RegionAttachment&)>;

// Where an attachment's image goes in the skeleton group's coordinates (y down, clockwise).
struct ImagePlacement {
    double x = 0, y = 0, rotation = 0, xScale = 1, yScale = 1;
};
ImagePlacement placeRegion(const RegionAttachment& att, const Bone& bone);

class DisplaySkeleton : public Skeleton {
public:
    // The group is made here and inserted into parent when one is given.
    explicit DisplaySkeleton(std::shared_ptr<const SkeletonData> data, display::Group* parent = nullptr);

    const std::shared_ptr<display::Group>& group() const { return group_; }
    // Replaces the factory; images already made stay until their attachment changes.
    void setImageFactory(ImageFactory factory) { factory_ = std::move(factory); }

    void updateWorldTransform() override;
    // The image showing a slot's current attachment, if any (for tests and hit effects).
    std::shared_ptr<display::Object> imageOf(int slot) const;
    // Images made so far (one per slot and attachment shown).
    std::size_t imagesMade() const { return imagesMade_; }

private:
    struct Made {
        const RegionAttachment* attachment;
        std::shared_ptr<display::Object> image;  // nullptr: the factory had none
    };
    struct SlotImages {
        std::vector<Made> made;
        display::Object* shown = nullptr;
    };
    display::Object* imageFor(int slot, const RegionAttachment& att);
    void draw();

    std::shared_ptr<display::Group> group_;
    ImageFactory factory_;
    std::vector<SlotImages> slotImages_;
    std::vector<display::Object*> stacked_;  // the images in the order last stacked
    std::vector<display::Object*> stacking_;
    std::size_t imagesMade_ = 0;
};

}  // namespace engine::skeleton
