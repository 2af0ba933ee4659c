#pragma once
// Backends without a device. Both keep the state of every channel as a real device would, so
// callers see the same busy channels, volumes and finish notices:
//   NullAudio: for --headless and machines without sound; a file that is not there fails to load,
//              a play that is not endless finishes by the next delivery, and so does a fade-out.
//   FakeAudio: for tests; records every call as one line of text, and a play ends only when the
//              test says so (finish) or the caller stops it. A faded channel is left at volume 0,
//              the harshest thing a platform may do, so callers that rely on it show up.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_service.h"

namespace engine::audio {

class SimulatedAudio : public AudioService {
public:
    explicit SimulatedAudio(int channels);

    int channelCount() const override { return static_cast<int>(channels_.size()); }
    void reserveChannels(int count) override;
    int reservedChannels() const override { return reserved_; }

    SoundHandle loadSound(const std::filesystem::path& file) override;
    void freeSound(SoundHandle sound) override;
    StreamHandle openStream(const std::filesystem::path& file) override;
    void closeStream(StreamHandle stream) override;

    PlayId playSound(int channel, SoundHandle sound, const PlayOptions& options) override;
    PlayId playStream(int channel, StreamHandle stream, const PlayOptions& options) override;

    void setVolume(int channel, double volume) override;
    double volume(int channel) const override;
    void fadeOut(int channel, double ms) override;
    void stop(int channel) override;
    void stopAll() override;
    void pause(int channel) override;
    void resume(int channel) override;
    bool isActive(int channel) const override;
    bool isPaused(int channel) const override;
    int findFreeChannel(int from) const override;

    // What a device would say about a channel.
    struct ChannelState {
        double volume = 1;
        PlayId play = 0;  // 0: idle
        bool stream = false;
        std::uint32_t handle = 0;
        int loops = 0;
        bool paused = false;
        bool fading = false;
    };
    const ChannelState& channel(int channel) const { return channels_.at(channel - 1); }
    std::size_t loadedSoundCount() const { return sounds_.size(); }
    std::size_t openStreamCount() const { return streams_.size(); }
    // The file a handle was loaded or opened from; empty when unknown or released.
    std::string soundFile(SoundHandle sound) const;
    std::string streamFile(StreamHandle stream) const;

protected:
    // Ends the channel's play and queues its notice; a fade that ends may leave it silent (fadeLeavesSilence_).
    void endPlay(int channel);
    virtual void record(const std::string&) {}
    virtual bool loadFails(const std::filesystem::path&) const { return false; }
    bool fadeLeavesSilence_ = false;

private:
    PlayId start(int channel, bool stream, std::uint32_t handle, const PlayOptions& options);

    std::vector<ChannelState> channels_;
    int reserved_ = 0;
    std::map<std::uint32_t, std::string> sounds_, streams_;
    std::uint32_t lastHandle_ = 0;
    PlayId lastPlay_ = 0;
};

class NullAudio final : public SimulatedAudio {
public:
    explicit NullAudio(int channels = 32) : SimulatedAudio(channels) {}
    const char* backendName() const override { return "null"; }

protected:
    void beforeDelivery() override;
    bool loadFails(const std::filesystem::path& file) const override;
};

class FakeAudio final : public SimulatedAudio {
public:
    explicit FakeAudio(int channels = 32);
    const char* backendName() const override { return "fake"; }

    // Ends the channel's current play as if it had run out (or its fade had ended).
    void finish(int channel);
    // Loads and opens of files whose path ends with this text fail.
    void failLoadsOf(std::string suffix) { failing_.insert(std::move(suffix)); }

    // Every call that changes something, one line each, e.g. "playSound 3 audios/a.mp3 loops=0 fade=0".
    const std::vector<std::string>& calls() const { return calls_; }
    // The calls whose line starts with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    void clearCalls() { calls_.clear(); }

protected:
    void record(const std::string& line) override { calls_.push_back(line); }
    bool loadFails(const std::filesystem::path& file) const override;

private:
    std::vector<std::string> calls_;
    std::set<std::string> failing_;
};

}  // namespace engine::audio
