#pragma once
// The platform audio service: sounds loaded into memory, music streamed from its file, and
// numbered channels (from 1) that each play one thing at a time. One stream plays at a time.
// Backends: SDL2_mixer when there is a sound device, a null backend otherwise (or --headless),
// and a recording fake for tests (simulated_audio.h).
//
// A channel finishes on the audio thread; the notice is queued and delivered on the engine
// thread by deliverFinished (an AudioPump calls it once per frame).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/listeners.h"

namespace engine {
class Dispatcher;
class Runtime;
}  // namespace engine

namespace engine::audio {

using SoundHandle = std::uint32_t;   // 0: nothing loaded
using StreamHandle = std::uint32_t;  // 0: nothing opened
using PlayId = std::uint64_t;        // one play on one channel; 0: nothing plays

struct PlayOptions {
    int loops = 0;        // -1 endless, 0 once, n further repetitions
    double fadeInMs = 0;  // 0: start at full channel volume
};

struct ChannelFinished {
    int channel = 0;
    PlayId play = 0;  // which play ended, so a late notice is not taken for the channel's next play
};

class AudioService {
public:
    using FinishedListener = std::function<void(const ChannelFinished&)>;

    virtual ~AudioService() = default;
    AudioService() = default;
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    virtual const char* backendName() const = 0;

    virtual int channelCount() const = 0;
    // Channels 1..count are left out when findFreeChannel is asked without a starting channel.
    virtual void reserveChannels(int count) = 0;
    virtual int reservedChannels() const = 0;

    virtual SoundHandle loadSound(const std::filesystem::path& file) = 0;
    virtual void freeSound(SoundHandle sound) = 0;
    virtual StreamHandle openStream(const std::filesystem::path& file) = 0;
    virtual void closeStream(StreamHandle stream) = 0;

    // Whatever the channel played stops first. 0 when nothing could be played.
    virtual PlayId playSound(int channel, SoundHandle sound, const PlayOptions& options) = 0;
    // Stops the stream already playing, on whichever channel.
    virtual PlayId playStream(int channel, StreamHandle stream, const PlayOptions& options) = 0;

    // 0..1. After a fade-out the channel's volume is unspecified: set it before the next play.
    virtual void setVolume(int channel, double volume) = 0;
    virtual double volume(int channel) const = 0;
    // Fades to silence over ms, then stops the channel.
    virtual void fadeOut(int channel, double ms) = 0;
    virtual void stop(int channel) = 0;
    virtual void stopAll() = 0;
    virtual void pause(int channel) = 0;
    virtual void resume(int channel) = 0;
    // Playing or paused.
    virtual bool isActive(int channel) const = 0;
    virtual bool isPaused(int channel) const = 0;
    // The first channel numbered from `from` up that is not active; from <= 0 starts after the
    // reserved channels. 0 when every channel is busy.
    virtual int findFreeChannel(int from) const = 0;

    ListenerId addFinishedListener(FinishedListener fn) { return listeners_.add(std::move(fn)); }
    bool removeFinishedListener(ListenerId id) { return listeners_.remove(id); }
    // On the engine thread: hands every notice queued since the last call to the listeners,
    // each call through the guarded dispatch.
    void deliverFinished(Dispatcher& dispatcher);

protected:
    // Any thread. Never call it while holding a lock the audio thread also takes.
    void queueFinished(const ChannelFinished& notice);
    // Runs on the engine thread just before the queue is drained.
    virtual void beforeDelivery() {}
    bool validChannel(int channel) const { return channel >= 1 && channel <= channelCount(); }

private:
    std::mutex queueMutex_;
    std::vector<ChannelFinished> queue_;
    ListenerList<FinishedListener> listeners_;
};

struct AudioConfig {
    bool headless = false;  // no device at all: the null backend
    int channels = 32;
    int frequency = 44100;
    int chunkSize = 1024;
};

// The SDL2_mixer backend, or the null backend when headless or when no device opens.
std::unique_ptr<AudioService> openAudio(const AudioConfig& config);

// Delivers the service's channel-finished notices once per frame, for as long as it lives.
class AudioPump {
public:
    AudioPump(Runtime& runtime, AudioService& service);
    ~AudioPump();
    AudioPump(const AudioPump&) = delete;
    AudioPump& operator=(const AudioPump&) = delete;

private:
    Runtime& runtime_;
    ListenerId hook_;
};

// Loops as the service takes them (-1 endless, n further repetitions); anything below -1 is endless.
inline int normalLoops(int loops) { return loops < 0 ? -1 : loops; }
// Volumes outside 0..1 (and NaN) are clamped.
inline double clampVolume(double v) { return v >= 0 ? (v <= 1 ? v : 1) : 0; }

}  // namespace engine::audio
