/*
 * Plays sounds and one music stream through SDL2_mixer, with channels counted from 1 here and from
 * 0 in the mixer. Each play gets an id, kept in an atomic while it runs; whoever swaps that id for
 * 0 reports the end, be it the mixer's callback or a halt from the engine. That gives one notice
 * for each play that started. Music has no mixer channel of its own, so the class remembers which
 * channel number it stands for and sends that channel's calls to the music functions.
 */
#include "engine/audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "engine/core/log.h"

namespace engine::audio {

std::atomic<SdlAudio*> SdlAudio::active_{nullptr};

namespace {
// Scales 0..1 to the mixer's 0..128, so 0.5 becomes 64.
int mixVolume(double v) { return static_cast<int>(std::lround(clampVolume(v) * MIX_MAX_VOLUME)); }
// Zero, negative and NaN times give 0. So do times under half a millisecond, through rounding.
int msOf(double ms) { return ms > 0 ? static_cast<int>(std::lround(ms)) : 0; }
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(const AudioConfig& config) {
    // The mixer's callbacks are plain functions that find their object through active_, so there
    // can be one open device at a time.
    if (active_.load()) {
        engine::log::warn("audio", "the sound device is already open");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::log::warn("audio", std::string("no audio subsystem: ") + SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);  // WAV needs neither; a missing decoder shows at load
    if (Mix_OpenAudio(config.frequency, MIX_DEFAULT_FORMAT, 2, config.chunkSize) != 0) {
        engine::log::warn("audio", std::string("cannot open the sound device: ") + Mix_GetError());
        // Undoes the steps already taken, in reverse order, so a later open starts afresh.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The mixer may allocate a different number than was asked for; the object is sized by what it
    // returns.
    const int channels = Mix_AllocateChannels(config.channels > 0 ? config.channels : 1);
    std::unique_ptr<SdlAudio> audio(new SdlAudio(channels));
    // Set before the callbacks are registered, since they do nothing while it is null.
    active_.store(audio.get());
    Mix_ChannelFinished(&SdlAudio::onChannelFinished);
    Mix_HookMusicFinished(&SdlAudio::onMusicFinished);
    const char* driver = SDL_GetCurrentAudioDriver();
    engine::log::info("audio", std::string("sound device open (") + (driver ? driver : "?") + ", " +
                                   std::to_string(channels) + " channels)");
    return audio;
}

// Plays are held in a plain array because atomics can be neither copied nor moved, which a vector
// needs in order to grow.
SdlAudio::SdlAudio(int channels)
    : channels_(channels),
      volumes_(static_cast<std::size_t>(channels), 1.0),
      plays_(new std::atomic<PlayId>[channels]) {
    for (int i = 0; i < channels; ++i) plays_[i].store(0);
}

// The callbacks are removed before the halts, so stopping everything here queues no notices.
// Chunks and music are freed only once nothing plays them, and before the mixer closes.
SdlAudio::~SdlAudio() {
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [h, chunk] : sounds_) Mix_FreeChunk(chunk);
    for (auto& [h, music] : streams_) Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    active_.store(nullptr);
}

// Called by the mixer when a channel ends, also as a result of a halt. A play that haltChannel has
// already taken reads as 0 here and is not reported twice.
void SdlAudio::onChannelFinished(int mixChannel) {
    SdlAudio* self = active_.load();
    if (!self || mixChannel < 0 || mixChannel >= self->channels_) return;
    if (PlayId play = self->takePlay(mixChannel)) self->queueFinished({mixChannel + 1, play});
}

void SdlAudio::onMusicFinished() {
    SdlAudio* self = active_.load();
    if (!self) return;
    if (PlayId play = self->takeStreamPlay()) self->queueFinished({self->streamChannel_.load(), play});
}

// The exchange reads and clears in one step: if the audio thread and the engine thread arrive
// together, one gets the id and the other gets 0.
PlayId SdlAudio::takePlay(int mixChannel) { return plays_[mixChannel].exchange(0); }
PlayId SdlAudio::takeStreamPlay() { return streamPlay_.exchange(0); }

void SdlAudio::reserveChannels(int count) {
    // Limited to 0..channels_, as findFreeChannel starts its search just above this number.
    reserved_ = count < 0 ? 0 : (count > channels_ ? channels_ : count);
    Mix_ReserveChannels(reserved_);
}

SoundHandle SdlAudio::loadSound(const std::filesystem::path& file) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) {
        engine::log::warn("audio", "cannot load " + file.string() + ": " + Mix_GetError());
        return 0;
    }
    // Sounds and streams draw their handles from the same counter.
    sounds_[++lastHandle_] = chunk;
    return lastHandle_;
}

void SdlAudio::freeSound(SoundHandle sound) {
    auto it = sounds_.find(sound);
    if (it == sounds_.end()) return;
    // The mixer reads the chunk while it plays, so every channel still using it is halted before
    // it is freed.
    for (int c = 1; c <= channels_; ++c)
        if (Mix_Playing(c - 1) && Mix_GetChunk(c - 1) == it->second) haltChannel(c);
    Mix_FreeChunk(it->second);
    sounds_.erase(it);
}

StreamHandle SdlAudio::openStream(const std::filesystem::path& file) {
    // By content, not by the file name's extension.
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    // The 1 makes the mixer close rw together with the music. If the file could not be opened, the
    // reason is in SDL's own error, which is why the warning picks between two sources.
    Mix_Music* music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!music) {
        engine::log::warn("audio", "cannot open " + file.string() + ": " + (rw ? Mix_GetError() : SDL_GetError()));
        return 0;
    }
    streams_[++lastHandle_] = music;
    return lastHandle_;
}

void SdlAudio::closeStream(StreamHandle stream) {
    auto it = streams_.find(stream);
    if (it == streams_.end()) return;
    // Halting here also clears playingStream_, so no handle to freed music stays behind.
    if (playingStream_ == stream) haltStream();
    Mix_FreeMusic(it->second);
    streams_.erase(it);
}

// The channel must be valid; the public methods check it or loop over valid numbers. The play is
// taken and reported before the mixer halts, so the callback that the halt sets off finds 0 and
// stays quiet.
void SdlAudio::haltChannel(int channel) {
    if (streamOn(channel)) {
        haltStream();
        return;
    }
    if (PlayId play = takePlay(channel - 1)) queueFinished({channel, play});
    Mix_HaltChannel(channel - 1);
}

void SdlAudio::haltStream() {
    // Read before it is reset below, since the notice has to name the channel.
    const int channel = streamChannel_;
    if (PlayId play = takeStreamPlay()) queueFinished({channel, play});
    Mix_HaltMusic();
    playingStream_ = 0;
    streamChannel_ = 0;
}

PlayId SdlAudio::playSound(int channel, SoundHandle sound, const PlayOptions& options) {
    auto it = sounds_.find(sound);
    if (!validChannel(channel) || it == sounds_.end()) return 0;
    // Whatever was there is stopped and reported even if the new sound then fails to start.
    haltChannel(channel);
    const PlayId play = ++lastPlay_;
    // Stored before playback begins: a very short sound could end on the audio thread before the
    // play call returns, and its end would otherwise go unreported.
    plays_[channel - 1].store(play);
    // Set again for each play, because setVolume changes only the music volume while a stream
    // holds the channel.
    Mix_Volume(channel - 1, mixVolume(volumes_[channel - 1]));
    const int loops = normalLoops(options.loops);
    const int fade = msOf(options.fadeInMs);
    const int got = fade > 0 ? Mix_FadeInChannel(channel - 1, it->second, loops, fade)
                             : Mix_PlayChannel(channel - 1, it->second, loops);
    if (got < 0) {
        // Clears the id of a play that never began, so a later halt does not report it.
        plays_[channel - 1].store(0);
        engine::log::warn("audio", std::string("cannot play: ") + Mix_GetError());
        return 0;
    }
    return play;
}

// Takes the stream over from whichever channel had it, then frees the target channel. Two further
// repetitions are passed to the mixer as 3 plays.
PlayId SdlAudio::playStream(int channel, StreamHandle stream, const PlayOptions& options) {
    auto it = streams_.find(stream);
    if (!validChannel(channel) || it == streams_.end()) return 0;
    // playingStream_ stays set after music ends by itself, as onMusicFinished does not clear it.
    // Halting is then just tidying: the play id is already 0, so no second notice is made.
    if (playingStream_ || Mix_PlayingMusic() || Mix_PausedMusic()) haltStream();
    if (Mix_Playing(channel - 1)) haltChannel(channel);
    const PlayId play = ++lastPlay_;
    // Channel and play id are in place before the music starts, because onMusicFinished reads
    // both.
    streamChannel_ = channel;
    playingStream_ = stream;
    streamPlay_.store(play);
    Mix_VolumeMusic(mixVolume(volumes_[channel - 1]));
    // SDL2_mixer counts plays of music, not repetitions: 0 and 1 both mean once.
    const int loops = options.loops < 0 ? -1 : options.loops + 1;
    const int fade = msOf(options.fadeInMs);
    const int rc = fade > 0 ? Mix_FadeInMusic(it->second, loops, fade) : Mix_PlayMusic(it->second, loops);
    if (rc != 0) {
        streamPlay_.store(0);
        playingStream_ = 0;
        streamChannel_ = 0;
        engine::log::warn("audio", std::string("cannot play the stream: ") + Mix_GetError());
        return 0;
    }
    return play;
}

void SdlAudio::setVolume(int channel, double volume) {
    if (!validChannel(channel)) return;
    // Remembered even when nothing plays; the next play on this channel applies it.
    volumes_[channel - 1] = clampVolume(volume);
    if (streamOn(channel)) Mix_VolumeMusic(mixVolume(volume));
    else Mix_Volume(channel - 1, mixVolume(volume));
}

double SdlAudio::volume(int channel) const { return validChannel(channel) ? volumes_[channel - 1] : 0; }

void SdlAudio::fadeOut(int channel, double ms) {
    if (!validChannel(channel)) return;
    // A fade that rounds to 0 ms becomes a plain stop, which queues its notice at once. With a
    // real fade the notice comes from the mixer's callback when the fade ends.
    if (msOf(ms) <= 0) {
        stop(channel);
        return;
    }
    if (streamOn(channel)) Mix_FadeOutMusic(msOf(ms));
    else Mix_FadeOutChannel(channel - 1, msOf(ms));
}

void SdlAudio::stop(int channel) {
    if (validChannel(channel)) haltChannel(channel);
}

void SdlAudio::stopAll() {
    for (int c = 1; c <= channels_; ++c) haltChannel(c);
    // Catches a stream still recorded after the loop over the channels.
    if (playingStream_) haltStream();
}

void SdlAudio::pause(int channel) {
    if (!validChannel(channel)) return;
    if (streamOn(channel)) Mix_PauseMusic();
    else Mix_Pause(channel - 1);
}

void SdlAudio::resume(int channel) {
    if (!validChannel(channel)) return;
    if (streamOn(channel)) Mix_ResumeMusic();
    else Mix_Resume(channel - 1);
}

bool SdlAudio::isActive(int channel) const {
    if (!validChannel(channel)) return false;
    // Holding the stream is not enough, as the record outlasts music that ended by itself, so the
    // mixer is asked as well. Mix_Playing below also counts paused channels.
    if (streamOn(channel) && (Mix_PlayingMusic() || Mix_PausedMusic())) return true;
    return Mix_Playing(channel - 1) != 0;
}

bool SdlAudio::isPaused(int channel) const {
    if (!validChannel(channel)) return false;
    if (streamOn(channel)) return Mix_PausedMusic() != 0;
    // Mix_Paused can still answer yes for a channel halted while paused, so the channel must also
    // be playing.
    return Mix_Playing(channel - 1) && Mix_Paused(channel - 1);
}

int SdlAudio::findFreeChannel(int from) const {
    // With 4 reserved channels the search starts at 5. A positive from is taken as given and may
    // lie among the reserved ones; a start above the last channel yields 0.
    if (from <= 0) from = reserved_ + 1;
    for (int c = from; c <= channels_; ++c)
        if (!isActive(c)) return c;
    return 0;
}

}  // namespace engine::audio
