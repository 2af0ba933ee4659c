/*
 * Builds a posable skeleton from setup data and works out where its bones and pictures land in
 * world space. The constructor makes one bone and one slot per data entry and puts them in the
 * setup pose. Callers then change the local values, and updateWorldTransform() walks the bones in
 * data order so that a parent's matrix is ready before its children read it. regionWorldQuad() and
 * computeBounds() only read those matrices, so their results are stale until that walk has run
 * again.
 */
#include "engine/skeleton/skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::skeleton {

namespace {
constexpr double kDegRad = std::numbers::pi / 180.0;
}

void Bone::setToSetupPose() {
    x = data_->x;
    y = data_->y;
    rotation = data_->rotation;
    scaleX = data_->scaleX;
    scaleY = data_->scaleY;
}

// The parent's matrix already holds any flip, so only a root mirrors its own position. With flipX,
// a root at x = 10 and an unrotated child at x = 5: the root gets worldX -10 and m00 -1, the child
// 5 * -1 - 10 = -15.
void Bone::updateWorldTransform(bool flipX, bool flipY) {
    if (parent_) {
        const Bone& p = *parent_;
        worldX = x * p.m00 + y * p.m01 + p.worldX;
        worldY = x * p.m10 + y * p.m11 + p.worldY;
        // Turning inheritance off affects only the bone's own scale or rotation; its position
        // still goes through the parent's whole matrix.
        worldScaleX = data_->inheritScale ? p.worldScaleX * scaleX : scaleX;
        worldScaleY = data_->inheritScale ? p.worldScaleY * scaleY : scaleY;
        worldRotation = data_->inheritRotation ? p.worldRotation + rotation : rotation;
    } else {
        // Flipping mirrors the whole skeleton about its origin.
        worldX = flipX ? -x : x;
        worldY = flipY ? -y : y;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotation;
    }
    const double r = worldRotation * kDegRad;
    const double c = std::cos(r), s = std::sin(r);
    m00 = c * worldScaleX;
    m10 = s * worldScaleX;
    m01 = -s * worldScaleY;
    m11 = c * worldScaleY;
    // The matrix is rebuilt from the unflipped worldRotation and scales, not multiplied by the
    // parent's, so each bone has to negate its rows itself.
    if (flipX) {
        m00 = -m00;
        m01 = -m01;
    }
    if (flipY) {
        m10 = -m10;
        m11 = -m11;
    }
}

Quad regionWorldQuad(const RegionAttachment& att, const Bone& bone) {
    const double r = att.rotation * kDegRad;
    const double c = std::cos(r), s = std::sin(r);
    // The scale is applied before the attachment's rotation, so it stretches along the picture's
    // own axes: width 20 with scaleX 2 gives hw = 20.
    const double hw = att.width / 2 * att.scaleX, hh = att.height / 2 * att.scaleY;
    const double lx[4] = {-hw, hw, hw, -hw};
    const double ly[4] = {-hh, -hh, hh, hh};
    Quad q{};
    for (int i = 0; i < 4; ++i) {
        const double ax = att.x + lx[i] * c - ly[i] * s;
        const double ay = att.y + lx[i] * s + ly[i] * c;
        q.x[i] = bone.m00 * ax + bone.m01 * ay + bone.worldX;
        q.y[i] = bone.m10 * ax + bone.m11 * ay + bone.worldY;
    }
    return q;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    if (!data_) data_ = std::make_shared<SkeletonData>();
    // Children and slots keep raw pointers to elements of bones_, so it must not reallocate while
    // it is filled, nor grow later.
    bones_.reserve(data_->bones.size());
    for (auto& bd : data_->bones) {
        // The reader guarantees parents come first; anything else becomes a root.
        Bone* parent = (bd.parent >= 0 && static_cast<std::size_t>(bd.parent) < bones_.size())
                           ? &bones_[static_cast<std::size_t>(bd.parent)]
                           : nullptr;
        bones_.emplace_back(bd, parent);
    }
    // A slot with a bad bone index falls back to bone 0, so there must be at least one bone. The
    // data object is static because Bone keeps a pointer to it.
    if (bones_.empty()) {
        static const BoneData kRoot{"root"};
        bones_.emplace_back(kRoot, nullptr);
    }
    slots_.reserve(data_->slots.size());
    for (auto& sd : data_->slots) {
        const std::size_t b =
            (sd.bone >= 0 && static_cast<std::size_t>(sd.bone) < bones_.size()) ? static_cast<std::size_t>(sd.bone) : 0;
        slots_.emplace_back(sd, bones_[b]);
    }
    setToSetupPose();
}

Bone* Skeleton::findBone(std::string_view name) {
    for (auto& b : bones_)
        if (b.data().name == name) return &b;
    return nullptr;
}

Slot* Skeleton::findSlot(std::string_view name) {
    for (auto& s : slots_)
        if (s.data().name == name) return &s;
    return nullptr;
}

const RegionAttachment* Skeleton::getAttachment(int slot, std::string_view name) const {
    if (skin_)
        if (auto* a = skin_->find(slot, name)) return a;
    return data_->defaultSkin ? data_->defaultSkin->find(slot, name) : nullptr;
}

bool Skeleton::setAttachment(std::string_view slot, std::string_view name) {
    const int i = data_->findSlot(slot);
    if (i < 0) return false;
    if (name.empty()) {
        slots_[static_cast<std::size_t>(i)].setAttachment(nullptr);
        return true;
    }
    const RegionAttachment* a = getAttachment(i, name);
    if (!a) return false;
    slots_[static_cast<std::size_t>(i)].setAttachment(a);
    return true;
}

bool Skeleton::setSkin(std::string_view name) {
    const Skin* next = data_->findSkin(name);
    if (!next) return false;
    // This runs while skin_ is still the old skin, because keyOf() has to search that one. A slot
    // keeps its attachment when the new skin lacks the name, or when the old skin does not hold
    // what the slot shows, such as a default-skin picture.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        const int si = static_cast<int>(i);
        if (skin_) {
            // Swap what the old skin shows for the new skin's attachment of the same name.
            if (const std::string* key = skin_->keyOf(si, slot.attachment()))
                if (auto* a = next->find(si, *key)) slot.setAttachment(a);
        } else if (slot.data().attachmentName) {
            if (auto* a = next->find(si, *slot.data().attachmentName)) slot.setAttachment(a);
        }
    }
    skin_ = next;
    return true;
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (auto& b : bones_) b.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    drawOrder_.resize(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        drawOrder_[i] = static_cast<int>(i);
        s.color = s.data().color;
        // The name is resolved through the active skin, so a reset keeps the chosen skin. A name
        // found in neither skin leaves the slot empty.
        s.setAttachment(s.data().attachmentName ? getAttachment(static_cast<int>(i), *s.data().attachmentName)
                                                : nullptr);
    }
}

void Skeleton::updateWorldTransform() {
    for (auto& b : bones_) b.updateWorldTransform(flipX, flipY);
}

Bounds Skeleton::computeBounds() const {
    Bounds out;
    for (auto& s : slots_) {
        const RegionAttachment* a = s.attachment();
        if (!a) continue;
        const Quad q = regionWorldQuad(*a, s.bone());
        for (int i = 0; i < 4; ++i) {
            // The first corner sets both ends of the box. Starting from the zeros would pull the
            // origin in: a quad from 10 to 20 would give 0 to 20.
            if (out.empty) {
                out.minX = out.maxX = q.x[i];
                out.minY = out.maxY = q.y[i];
                out.empty = false;
            } else {
                out.minX = std::min(out.minX, q.x[i]);
                out.maxX = std::max(out.maxX, q.x[i]);
                out.minY = std::min(out.minY, q.y[i]);
                out.maxY = std::max(out.maxY, q.y[i]);
            }
        }
    }
    return out;
}

}  // namespace engine::skeleton
