#pragma once
// A posed skeleton: bones with local and world transforms, slots with colour and attachment, the
// draw order and the active skin. Pure math: drawing lives in skeleton_display.h.
//
// Coordinates are the format's: y up, angles in degrees counter-clockwise.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

namespace engine::skeleton {

class Bone {
public:
    Bone(const BoneData& data, Bone* parent) : data_(&data), parent_(parent) { setToSetupPose(); }
    const BoneData& data() const { return *data_; }
    Bone* parent() const { return parent_; }
    void setToSetupPose();
    void updateWorldTransform(bool flipX, bool flipY);

    // Local pose, written by timelines.
    double x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;

    // World transform: a point (px, py) in the bone's space is at
    // (m00 px + m01 py + worldX, m10 px + m11 py + worldY).
    double worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
    double m00 = 1, m01 = 0, m10 = 0, m11 = 1;

private:
    const BoneData* data_;
    Bone* parent_;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone) : data_(&data), bone_(&bone) {}
    const SlotData& data() const { return *data_; }
    Bone& bone() const { return *bone_; }
    const RegionAttachment* attachment() const { return attachment_; }
    void setAttachment(const RegionAttachment* attachment) { attachment_ = attachment; }

    Color color;

private:
    const SlotData* data_;
    Bone* bone_;
    const RegionAttachment* attachment_ = nullptr;
};

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    double width() const { return empty ? 0 : maxX - minX; }
    double height() const { return empty ? 0 : maxY - minY; }
};

// The four corners of a region attachment in world space: (x0,y0) ... (x3,y3).
struct Quad {
    double x[4], y[4];
};
Quad regionWorldQuad(const RegionAttachment& att, const Bone& bone);

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);
    virtual ~Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData& data() const { return *data_; }
    const std::shared_ptr<const SkeletonData>& dataPtr() const { return data_; }

    std::vector<Bone>& bones() { return bones_; }
    const std::vector<Bone>& bones() const { return bones_; }
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<Slot>& slots() const { return slots_; }
    // Slot indices, back to front.
    std::vector<int>& drawOrder() { return drawOrder_; }
    const std::vector<int>& drawOrder() const { return drawOrder_; }

    Bone* findBone(std::string_view name);
    Slot* findSlot(std::string_view name);
    int findSlotIndex(std::string_view name) const { return data_->findSlot(name); }

    // The attachment of that name for a slot: the active skin's, else the default skin's.
    const RegionAttachment* getAttachment(int slot, std::string_view name) const;
    // Puts the named attachment on the named slot, or clears it when name is empty; false when
    // the slot or the attachment is unknown.
    bool setAttachment(std::string_view slot, std::string_view name);

    // Sets the skin by name; false (skin unchanged) when the data lack it. Slots that show an
    // attachment of the old skin take the new skin's attachment of the same name; with no skin
    // before, slots take the new skin's attachment named in their setup.
    bool setSkin(std::string_view name);
    const Skin* skin() const { return skin_; }

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // Computes every bone's world transform; subclasses that draw redraw here.
    virtual void updateWorldTransform();

    Bounds computeBounds() const;

    Color color;
    bool flipX = false, flipY = false;

private:
    std::shared_ptr<const SkeletonData> data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<int> drawOrder_;
    const Skin* skin_ = nullptr;
};

// The skeleton's extent, refreshed on demand (the game keeps one per figure).
class SkeletonBounds {
public:
    void update(const Skeleton& skeleton) { bounds_ = skeleton.computeBounds(); }
    const Bounds& bounds() const { return bounds_; }
    bool containsPoint(double x, double y) const {
        return !bounds_.empty && x >= bounds_.minX && x <= bounds_.maxX && y >= bounds_.minY && y <= bounds_.maxY;
    }

private:
    Bounds bounds_;
};

}  // namespace engine::skeleton
