/*
 * Moves channel-finished notices from the thread that makes them to the engine thread, and picks
 * the backend. Backends put notices in a locked queue; the pump's frame hook empties it and calls
 * the listeners.
 */
#include "engine/audio/audio_service.h"

#include "engine/audio/sdl_audio.h"
#include "engine/audio/simulated_audio.h"
#include "engine/core/dispatch.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine::audio {

void AudioService::queueFinished(const ChannelFinished& notice) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(notice);
}

void AudioService::deliverFinished(Dispatcher& dispatcher) {
    // Comes before the swap, so notices queued by this hook still go out in the same call.
    beforeDelivery();
    std::vector<ChannelFinished> batch;  // a listener may make new notices; they wait for the next call
    {
        // The lock covers only the swap. A listener that stops a channel queues a new notice, and
        // would deadlock if the mutex were still held.
        std::lock_guard lock(queueMutex_);
        batch.swap(queue_);
    }
    for (const auto& notice : batch) {
        listeners_.walk([&](FinishedListener& fn) {
            dispatcher.run("audio", [&] { fn(notice); });
            return false;
        });
    }
}

std::unique_ptr<AudioService> openAudio(const AudioConfig& config) {
    if (!config.headless) {
        if (auto sdl = SdlAudio::open(config)) return sdl;
        engine::log::warn("audio", "no sound device; sounds are silent");
    }
    return std::make_unique<NullAudio>(config.channels);
}

// The hook keeps references to the service and the runtime, so both must outlive the pump.
AudioPump::AudioPump(Runtime& runtime, AudioService& service)
    : runtime_(runtime), hook_(runtime.addHook(Phase::Input, [&service, &runtime](const FrameEvent&) {
          service.deliverFinished(runtime.dispatcher());
      })) {}

AudioPump::~AudioPump() { runtime_.removeHook(Phase::Input, hook_); }

}  // namespace engine::audio
