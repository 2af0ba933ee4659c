#pragma once
// Reads Spine 2.1 skeleton JSON. Files come from disk, so everything is checked: a bone, slot,
// attachment, timeline or key that does not make sense is logged and dropped, and the rest loads.
// Supported: bones (parent, length, x, y, rotation, scale, inheritScale, inheritRotation), slots
// (bone, colour, attachment, additive), skins of region attachments, events, and animations with
// bone timelines (rotate, translate, scale), slot timelines (color, attachment), draw order and
// events, each with linear, stepped or Bezier curves. Other parts of the format are ignored.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/json_guard.h"
#include "engine/skeleton/skeleton_data.h"

namespace engine::skeleton {

// Skeleton files, as the guard for outside JSON reads them.
inline constexpr JsonLimits kSkeletonLimits{16u << 20, 32};

// Parses the text at a scale (bone lengths and positions, translations, attachment offsets and
// sizes are multiplied by it). nullptr when the text is not a skeleton; the error says why.
std::shared_ptr<SkeletonData> readSkeletonData(std::string_view text, double scale, std::string* error = nullptr,
                                               const JsonLimits& limits = kSkeletonLimits);

// Reads files once and hands out copies, so that a caller may change its copy's setup data.
class SkeletonJson {
public:
    explicit SkeletonJson(std::filesystem::path root = {}) : root_(std::move(root)) {}
    // relative to the root; a fresh copy for every call; nullptr (logged) when unreadable.
    std::shared_ptr<SkeletonData> readFile(const std::string& path, double scale);
    void clearCache() { cache_.clear(); }

private:
    std::filesystem::path root_;
    std::map<std::pair<std::string, double>, std::shared_ptr<const SkeletonData>> cache_;
};

}  // namespace engine::skeleton
