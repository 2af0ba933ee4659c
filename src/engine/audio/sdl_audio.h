#pragma once
// The SDL2_mixer backend. Channel n is mixer channel n-1; the one stream (SDL2_mixer's music)
// is said to play on whichever channel it was started on, which stays idle underneath. Only
// one SdlAudio is open at a time: SDL2_mixer's finished hooks carry no user data. Close it
// before SDL_Quit.

#include <atomic>
#include <memory>
#include <unordered_map>

#include "engine/audio/audio_service.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::audio {

class SdlAudio final : public AudioService {
public:
    // nullptr when no device opens (logged), or when another SdlAudio is open.
    static std::unique_ptr<SdlAudio> open(const AudioConfig& config);
    ~SdlAudio() override;

    const char* backendName() const override { return "sdl"; }
    int channelCount() const override { return channels_; }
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

private:
    explicit SdlAudio(int channels);
    static void onChannelFinished(int mixChannel);
    static void onMusicFinished();
    // Takes the play id of a mixer channel (or of the stream) away, so that its notice is queued
    // exactly once, by whoever takes it first: the audio thread or a stop on the engine thread.
    PlayId takePlay(int mixChannel);
    PlayId takeStreamPlay();
    void haltChannel(int channel);
    void haltStream();
    bool streamOn(int channel) const { return streamChannel_ == channel; }

    static std::atomic<SdlAudio*> active_;

    int channels_;
    int reserved_ = 0;
    std::vector<double> volumes_;
    std::unique_ptr<std::atomic<PlayId>[]> plays_;  // per mixer channel, read by the audio thread
    std::atomic<PlayId> streamPlay_{0};
    std::atomic<int> streamChannel_{0};  // the channel the stream was started on; 0 when none
    PlayId lastPlay_ = 0;
    std::uint32_t lastHandle_ = 0;
    std::unordered_map<std::uint32_t, Mix_Chunk*> sounds_;
    std::unordered_map<std::uint32_t, Mix_Music*> streams_;
    StreamHandle playingStream_ = 0;
};

}  // namespace engine::audio
