#pragma once
// Setup-pose data of a skeleton as read from a Spine 2.1 JSON file: bones, slots, skins with region
// attachments, events and animations. A SkeletonData is a plain value: copying it is cheap (skins
// and animations are shared, immutable) and gives a skeleton its own bone and slot data to change.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::skeleton {

class Animation;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

struct BoneData {
    std::string name;
    int parent = -1;  // index into SkeletonData::bones, always before this bone
    double length = 0;
    double x = 0, y = 0;
    double rotation = 0;  // degrees, counter-clockwise, y up
    double scaleX = 1, scaleY = 1;
    bool inheritScale = true;
    bool inheritRotation = true;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Color color;
    std::optional<std::string> attachmentName;  // attached at setup, if any
    bool additive = false;
};

// A picture on a slot: an atlas frame drawn centred at (x, y) in its bone's space.
struct RegionAttachment {
    std::string name;  // the "name" of the file's entry, else its key in the skin
    std::string path;  // the frame it draws; the name unless the file gives one
    double x = 0, y = 0;
    double rotation = 0;
    double scaleX = 1, scaleY = 1;
    double width = 0, height = 0;
};

class Skin {
public:
    explicit Skin(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void add(int slot, const std::string& name, std::shared_ptr<const RegionAttachment> attachment);
    const RegionAttachment* find(int slot, std::string_view name) const;
    // The name under which this skin holds the attachment on the slot, or nullptr.
    const std::string* keyOf(int slot, const RegionAttachment* attachment) const;
    // Every (slot, attachment name) pair of the skin, for callers that check assets.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (std::size_t slot = 0; slot < slots_.size(); ++slot)
            for (auto& [name, att] : slots_[slot]) fn(static_cast<int>(slot), name, *att);
    }

private:
    std::string name_;
    std::vector<std::map<std::string, std::shared_ptr<const RegionAttachment>, std::less<>>> slots_;
};

struct EventData {
    std::string name;
    int intValue = 0;
    double floatValue = 0;
    std::string stringValue;
};

// One fired key event: the event's values as keyed in the animation.
struct Event {
    std::string name;
    int intValue = 0;
    double floatValue = 0;
    std::string stringValue;
    double time = 0;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;  // in setup draw order
    std::shared_ptr<const Skin> defaultSkin;
    std::map<std::string, std::shared_ptr<const Skin>, std::less<>> skins;  // named skins, default included
    std::map<std::string, EventData, std::less<>> events;
    std::map<std::string, std::shared_ptr<const Animation>, std::less<>> animations;
    double width = 0, height = 0;

    int findBone(std::string_view name) const;
    int findSlot(std::string_view name) const;
    const Skin* findSkin(std::string_view name) const;
    std::shared_ptr<const Animation> findAnimation(std::string_view name) const;
};

}  // namespace engine::skeleton
