/*
 * Draws a skeleton by giving each slot's attachment a display image and moving that image to match
 * its bone. updateWorldTransform() computes the bones first and then calls draw(), which fetches
 * images through imageFor(), places them with placeRegion() and restacks them when their order has
 * changed. Images are made on first use and then hidden rather than removed, so switching back to
 * an attachment reuses its image.
 */
#include "engine/skeleton/skeleton_display.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"

namespace engine::skeleton {

namespace {
constexpr double kDegRad = std::numbers::pi / 180.0;
}

ImagePlacement placeRegion(const RegionAttachment& att, const Bone& bone) {
    // The attachment's own frame inside the bone, then the bone into the skeleton (y up) ...
    const double r = att.rotation * kDegRad;
    const double c = std::cos(r), s = std::sin(r);
    const double a00 = c * att.scaleX, a01 = -s * att.scaleY, a10 = s * att.scaleX, a11 = c * att.scaleY;
    const double l00 = bone.m00 * a00 + bone.m01 * a10, l01 = bone.m00 * a01 + bone.m01 * a11;
    const double l10 = bone.m10 * a00 + bone.m11 * a10, l11 = bone.m10 * a01 + bone.m11 * a11;
    const double tx = bone.m00 * att.x + bone.m01 * att.y + bone.worldX;
    const double ty = bone.m10 * att.x + bone.m11 * att.y + bone.worldY;
    // ... then both axes into the display's y-down frame, and split into rotation and scales.
    const double p = l00, q = -l01, rr = -l10, ss = l11;
    ImagePlacement out;
    out.x = tx;
    out.y = -ty;
    const double det = p * ss - q * rr;
    if (det < 0) {
        // Mirrored: keep the y axis and put the mirror into xScale, as a flip is usually written.
        const double sy = std::hypot(q, ss);
        // An axis without length gives no angle and would be a zero divisor, so the rotation stays
        // 0.
        if (sy < 1e-12) {
            out.xScale = std::hypot(p, rr);
            out.yScale = 0;
            return out;
        }
        out.rotation = std::atan2(-q, ss) / kDegRad;
        out.yScale = sy;
        // The determinant is the product of both scales, so dividing by one gives the other with
        // its sign. A plain flipX has p = -1 and ss = 1: det is -1, the rotation 0, xScale -1 and
        // yScale 1.
        out.xScale = det / sy;
        return out;
    }
    const double sx = std::hypot(p, rr);
    if (sx < 1e-12) {
        out.xScale = 0;
        out.yScale = std::hypot(q, ss);
        return out;
    }
    out.rotation = std::atan2(rr, p) / kDegRad;
    out.xScale = sx;
    out.yScale = det / sx;
    return out;
}

DisplaySkeleton::DisplaySkeleton(std::shared_ptr<const SkeletonData> data, display::Group* parent)
    : Skeleton(std::move(data)), group_(display::Group::create(parent)) {
    slotImages_.resize(slots().size());
}

display::Object* DisplaySkeleton::imageFor(int slot, const RegionAttachment& att) {
    SlotImages& si = slotImages_[static_cast<std::size_t>(slot)];
    // Entries are matched by the attachment's address. A removed image counts as no image and is
    // not made again.
    for (auto& m : si.made)
        if (m.attachment == &att) return m.image && !m.image->isRemoved() ? m.image.get() : nullptr;
    std::shared_ptr<display::Object> image = factory_ ? factory_(att) : nullptr;
    if (!image) log::warn("skeleton", "no image for attachment \"" + att.path + "\"");
    if (image && !image->isRemoved()) {
        group_->insert(image);
        image->setSize(att.width, att.height);
        ++imagesMade_;
    }
    // A null result is recorded too, so the factory is asked and the warning logged once per slot
    // and attachment.
    si.made.push_back({&att, image});
    return image ? image.get() : nullptr;
}

void DisplaySkeleton::updateWorldTransform() {
    Skeleton::updateWorldTransform();
    draw();
}

void DisplaySkeleton::draw() {
    if (group_->isRemoved()) return;
    stacking_.clear();
    const auto& order = drawOrder();
    auto& all = slots();
    for (int index : order) {
        if (index < 0 || static_cast<std::size_t>(index) >= all.size()) continue;
        const Slot& slot = all[static_cast<std::size_t>(index)];
        SlotImages& si = slotImages_[static_cast<std::size_t>(index)];
        const RegionAttachment* att = slot.attachment();
        display::Object* image = att ? imageFor(index, *att) : nullptr;
        // The old image is hidden before shown is overwritten, as nothing else would hide it
        // afterwards.
        if (si.shown && si.shown != image && !si.shown->isRemoved()) si.shown->setVisible(false);
        si.shown = image;
        if (!image) continue;
        const ImagePlacement pl = placeRegion(*att, slot.bone());
        image->setPosition(pl.x, pl.y);
        image->setRotation(pl.rotation);
        image->setScale(pl.xScale, pl.yScale);
        image->setFill({color.r * slot.color.r, color.g * slot.color.g, color.b * slot.color.b, 1});
        image->setAlpha(color.a * slot.color.a);
        image->setVisible(true);
        stacking_.push_back(image);
    }
    // Bringing the images to the front one by one, back to front, leaves the last on top. The
    // comparison skips this work in frames where neither the images nor their order changed.
    if (stacking_ != stacked_) {
        for (display::Object* o : stacking_) o->toFront();
        stacked_ = stacking_;
    }
}

std::shared_ptr<display::Object> DisplaySkeleton::imageOf(int slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slotImages_.size()) return nullptr;
    const SlotImages& si = slotImages_[static_cast<std::size_t>(slot)];
    // shown is a bare pointer, so the owning entry is looked up to give the caller a shared
    // reference.
    for (auto& m : si.made)
        if (m.image.get() == si.shown) return m.image;
    return nullptr;
}

}  // namespace engine::skeleton
