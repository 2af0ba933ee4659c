// The two banners of a match on the skeleton runtime, stepped once a frame by the step table.

#include "match/game_environment_ui_class.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace match {

namespace d = engine::display;

namespace {
const char* kLog = "GameEnvironmentUIClass";
const char* kGamestart = "Gamestart";
const char* kTimeup = "Timeup";
}  // namespace

// Picks a fixed step in seconds for a band of frame rates: a frame of 28 ms measures as 35 per
// second and advances the banner by 0.036.
double GameEnvironmentUIClass::frameStep(long long fps) {
    if (fps > 50 && fps <= 65) return 0.016;
    if (fps >= 40 && fps < 50) return 0.026;
    if (fps >= 30 && fps < 40) return 0.036;
    if (fps >= 20 && fps < 30) return 0.032;
    if (fps >= 10 && fps < 20) return 0.046;
    if (fps >= 1 && fps < 10) return 0.056;
    return 0.016;  // exactly 50, above 65, below 1
}

long long GameEnvironmentUIClass::measuredFrameRate(double ms) {
    // Written as a negation so that NaN is caught along with zero and negative times; the rate 0
    // then selects the default step.
    if (!(ms > 0)) return 0;
    const double rate = std::floor(1000.0 / ms);
    // The limit is applied before the cast, because converting a double beyond the integer's range
    // is undefined.
    return rate >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<long long>(rate);
}

engine::skeleton::DisplaySkeleton* GameEnvironmentUIClass::currentAnimation() const {
    return hasCurrent_ && !banners_.empty() ? banners_.back().skeleton.get() : nullptr;
}

engine::skeleton::AnimationState* GameEnvironmentUIClass::currentAnimationState() const {
    return hasCurrent_ && !banners_.empty() ? banners_.back().state.get() : nullptr;
}

// Starts the animation once, on track 0, in the middle of the screen and makes it the current
// banner. Returns null after clear(), without the skeleton or texture service, or when the file or
// the animation cannot be had. Earlier banners stay in banners_, but stepBanner advances just the
// last.
GameEnvironmentUIClass::Banner* GameEnvironmentUIClass::startBanner(d::Group& view, const char* animation,
                                                                    std::function<void(int)> onEnd) {
    if (cleared_ || !s_.skeletons || !s_.textures) return nullptr;
    auto data = s_.skeletons->readSkeletonData(kAnimationFile, 1);
    if (!data) return nullptr;  // logged by the reader
    auto texture = s_.textures->getTexture(kAnimationAtlas);
    Banner b;
    b.skeleton = s_.skeletons->newSkeleton(data, &view);
    auto* textures = s_.textures;
    b.skeleton->setImageFactory([textures, texture](const engine::skeleton::RegionAttachment& att) {
        return std::static_pointer_cast<d::Object>(textures->newImageRect({.texture = texture, .frame = att.path}));
    });
    b.skeleton->group()->setName(std::string("hud.") + animation);
    b.skeleton->group()->setPosition((left_ + right_) / 2, (top_ + bottom_) / 2);
    b.skeleton->flipX = false;
    b.skeleton->flipY = false;
    b.skeleton->setToSetupPose();
    b.state = s_.skeletons->newAnimationState(*b.skeleton);
    try {
        frame::setAnimationByName(*b.state, 0, animation, false, {.onEnd = std::move(onEnd)});
    } catch (const std::exception& e) {
        // A skeleton file without the banner: no banner, and the match goes on.
        engine::log::error(kLog, std::string(kAnimationFile) + ": " + e.what());
        // The banner never reaches banners_, so its group has to be taken off the view here.
        b.skeleton->group()->removeSelf();
        return nullptr;
    }
    b.skeleton->updateWorldTransform();
    banners_.push_back(std::move(b));
    hasCurrent_ = true;
    return &banners_.back();
}

void GameEnvironmentUIClass::GamestartAnimation(d::Group& view) {
    // The end of "Gamestart" stops the step; a banner started meanwhile keeps it.
    const std::size_t index = banners_.size();
    // The index is the place the new banner will take. For a first banner it is 0, and the size is
    // 1 while that banner is the last; once "Timeup" is added the size is 2 and the step goes on.
    auto* b = startBanner(view, kGamestart, life_.guard([this, index](int) {
        if (hasCurrent_ && banners_.size() == index + 1) stopFrameStep();
    }));
    if (b) startFrameStep();
}

void GameEnvironmentUIClass::GameEndAnimation(d::Group& view) {
    if (cleared_) return;
    // Played before the banner is built, so the sound does not depend on the skeleton file.
    if (s_.audio) s_.audio->playSound(frame::AudioManager::GAME_OVER, frame::AudioOptions{.volume = 0.5});
    // Without an end callback, the end of this banner does not stop the step.
    if (startBanner(view, kTimeup, nullptr)) startFrameStep();
}

void GameEnvironmentUIClass::startFrameStep() {
    // One listener serves all banners; a second one would advance the current banner twice a
    // frame.
    if (frameStep_ || !s_.runtime) return;
    frameStep_ = s_.runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent& ev) { stepBanner(ev); }));
}

void GameEnvironmentUIClass::stopFrameStep() {
    if (frameStep_ && s_.runtime) s_.runtime->frameEvents().remove(frameStep_);
    frameStep_ = 0;
}

void GameEnvironmentUIClass::stepBanner(const engine::FrameEvent& ev) {
    // After an idle time the first difference spans the whole gap: 2000 ms gives a rate of 0 and
    // so a step of 0.016, which keeps the animation from jumping ahead.
    const double step = frameStep(measuredFrameRate(ev.time - shared_->previousStepTime));
    shared_->previousStepTime = ev.time;
    if (!hasCurrent_ || banners_.empty()) return;
    Banner& b = banners_.back();
    b.state->update(step);  // may end "Gamestart", which stops the step after this frame
    b.state->apply(*b.skeleton);
    b.skeleton->updateWorldTransform();
}

}  // namespace match
