// A skeleton file's text as the runtime reads it: whatever loads must pose, play every animation
// on two tracks and report bounds without crashing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine::skeleton;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto skeletonData = readSkeletonData(text, 1.5);
    if (!skeletonData) return 0;
    Skeleton skeleton(skeletonData);
    // Puts on every skin in turn; the last one stays on for the posing below.
    for (auto& [name, skin] : skeletonData->skins) skeleton.setSkin(name);
    skeleton.flipX = true;
    AnimationState state(skeletonData);
    int track = 0;
    for (auto& [name, animation] : skeletonData->animations) {
        // Animations alternate between tracks 0 and 1, so from the third on each is set on a track
        // already used. Each gets four steps of 0.3, 1.2 in all, before the next is set, and the
        // state is never reset in between.
        state.setAnimation(track, animation, track == 0);
        track = 1 - track;
        for (int i = 0; i < 4; ++i) {
            state.update(0.3);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
    }
    const Bounds b = skeleton.computeBounds();
    if (!b.empty && b.minX > b.maxX) __builtin_trap();
    // Entries of the draw order are indexes into slots(): with three slots only 0, 1 and 2 pass.
    for (int slot : skeleton.drawOrder())
        if (slot < 0 || static_cast<std::size_t>(slot) >= skeleton.slots().size()) __builtin_trap();
    return 0;
}
