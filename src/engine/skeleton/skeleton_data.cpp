/*
 * Answers lookups by name or index over the setup data, with -1 or nullptr for a miss. Bones and
 * slots are searched in order, so the first of equal names wins and its position is the index that
 * parents, slots and skins refer to.
 */
#include "engine/skeleton/skeleton_data.h"

namespace engine::skeleton {

void Skin::add(int slot, const std::string& name, std::shared_ptr<const RegionAttachment> attachment) {
    if (slot < 0 || !attachment) return;
    // The table grows to the highest slot used; slots skipped on the way get empty maps. Adding a
    // name again replaces the earlier attachment.
    if (static_cast<std::size_t>(slot) >= slots_.size()) slots_.resize(static_cast<std::size_t>(slot) + 1);
    slots_[static_cast<std::size_t>(slot)][name] = std::move(attachment);
}

const RegionAttachment* Skin::find(int slot, std::string_view name) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
    auto& m = slots_[static_cast<std::size_t>(slot)];
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second.get();
}

const std::string* Skin::keyOf(int slot, const RegionAttachment* attachment) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size() || !attachment) return nullptr;
    // Compares addresses, not contents, so an equal attachment held by another skin is not found.
    for (auto& [key, att] : slots_[static_cast<std::size_t>(slot)])
        if (att.get() == attachment) return &key;
    return nullptr;
}

int SkeletonData::findBone(std::string_view name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int SkeletonData::findSlot(std::string_view name) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int>(i);
    return -1;
}

const Skin* SkeletonData::findSkin(std::string_view name) const {
    auto it = skins.find(name);
    return it == skins.end() ? nullptr : it->second.get();
}

std::shared_ptr<const Animation> SkeletonData::findAnimation(std::string_view name) const {
    auto it = animations.find(name);
    return it == animations.end() ? nullptr : it->second;
}

}  // namespace engine::skeleton
