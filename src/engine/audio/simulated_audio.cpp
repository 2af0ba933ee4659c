/*
 * Keeps the play state of every channel in memory, with no device and no sound. Both kinds of play
 * begin in start(), and each play that ends, whether stopped, replaced, released or run out, goes
 * through endPlay(), which empties the channel and queues its finish notice. Channels count from 1
 * and sit at index channel - 1, so the playback calls check the number before they index. Those
 * calls are recorded before that check, so a refused one still reaches record().
 */
#include "engine/audio/simulated_audio.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"

namespace engine::audio {

namespace {
// %g drops trailing zeros, so 250.0 is written as 250 and 0.5 stays 0.5.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

SimulatedAudio::SimulatedAudio(int channels) : channels_(static_cast<std::size_t>(std::max(channels, 1))) {}

void SimulatedAudio::reserveChannels(int count) {
    // The clamped count is what gets stored and recorded: 40 on 32 channels gives "reserve 32".
    reserved_ = std::clamp(count, 0, channelCount());
    record("reserve " + std::to_string(reserved_));
}

SoundHandle SimulatedAudio::loadSound(const std::filesystem::path& file) {
    record("load " + file.string());
    if (loadFails(file)) {
        engine::log::warn("audio", "cannot load " + file.string());
        return 0;
    }
    // Sounds and streams draw on one counter, raised before use, so the first handle is 1 and 0 is
    // left to mean failure.
    sounds_[++lastHandle_] = file.string();
    return lastHandle_;
}

void SimulatedAudio::freeSound(SoundHandle sound) {
    auto it = sounds_.find(sound);
    if (it == sounds_.end()) return;
    record("freeSound " + it->second);
    // Plays end before the entry is erased, so no channel is left with a handle that soundFile()
    // no longer knows.
    for (int c = 1; c <= channelCount(); ++c) {
        const auto& ch = channels_[c - 1];
        if (ch.play && !ch.stream && ch.handle == sound) endPlay(c);
    }
    sounds_.erase(it);
}

StreamHandle SimulatedAudio::openStream(const std::filesystem::path& file) {
    record("open " + file.string());
    if (loadFails(file)) {
        engine::log::warn("audio", "cannot open " + file.string());
        return 0;
    }
    streams_[++lastHandle_] = file.string();
    return lastHandle_;
}

void SimulatedAudio::closeStream(StreamHandle stream) {
    auto it = streams_.find(stream);
    if (it == streams_.end()) return;
    record("closeStream " + it->second);
    for (int c = 1; c <= channelCount(); ++c) {
        const auto& ch = channels_[c - 1];
        if (ch.play && ch.stream && ch.handle == stream) endPlay(c);
    }
    streams_.erase(it);
}

std::string SimulatedAudio::soundFile(SoundHandle sound) const {
    auto it = sounds_.find(sound);
    return it == sounds_.end() ? std::string() : it->second;
}

std::string SimulatedAudio::streamFile(StreamHandle stream) const {
    auto it = streams_.find(stream);
    return it == streams_.end() ? std::string() : it->second;
}

PlayId SimulatedAudio::start(int channel, bool stream, std::uint32_t handle, const PlayOptions& options) {
    const std::string file = stream ? streamFile(handle) : soundFile(handle);
    record(std::string(stream ? "playStream " : "playSound ") + std::to_string(channel) + " " +
           (file.empty() ? "?" : file) + " loops=" + std::to_string(normalLoops(options.loops)) +
           " fade=" + num(options.fadeInMs));
    if (!validChannel(channel) || file.empty()) return 0;
    // The old play ends first, so its notice is queued before the new play gets its id.
    if (channels_[channel - 1].play) endPlay(channel);
    // Only one stream runs at a time: starting one on channel 2 ends the one on channel 1, while
    // sounds elsewhere play on.
    if (stream) {
        for (int c = 1; c <= channelCount(); ++c)
            if (channels_[c - 1].play && channels_[c - 1].stream) endPlay(c);
    }
    // Volume is not reset here: it belongs to the channel and carries over from one play to the
    // next.
    auto& ch = channels_[channel - 1];
    ch.play = ++lastPlay_;
    ch.stream = stream;
    ch.handle = handle;
    ch.loops = normalLoops(options.loops);
    ch.paused = false;
    ch.fading = false;
    return ch.play;
}

PlayId SimulatedAudio::playSound(int channel, SoundHandle sound, const PlayOptions& options) {
    return start(channel, false, sound, options);
}

PlayId SimulatedAudio::playStream(int channel, StreamHandle stream, const PlayOptions& options) {
    return start(channel, true, stream, options);
}

void SimulatedAudio::setVolume(int channel, double volume) {
    record("volume " + std::to_string(channel) + " " + num(clampVolume(volume)));
    if (validChannel(channel)) channels_[channel - 1].volume = clampVolume(volume);
}

double SimulatedAudio::volume(int channel) const { return validChannel(channel) ? channels_[channel - 1].volume : 0; }

void SimulatedAudio::fadeOut(int channel, double ms) {
    record("fadeOut " + std::to_string(channel) + " " + num(ms));
    if (!validChannel(channel) || !channels_[channel - 1].play) return;
    // With no time to fade, the play ends at once; unless a fade was already running, the volume
    // is kept even when fadeLeavesSilence_ is set.
    if (ms <= 0) {
        endPlay(channel);
        return;
    }
    channels_[channel - 1].fading = true;
}

void SimulatedAudio::stop(int channel) {
    record("stop " + std::to_string(channel));
    if (validChannel(channel) && channels_[channel - 1].play) endPlay(channel);
}

void SimulatedAudio::stopAll() {
    record("stopAll");
    for (int c = 1; c <= channelCount(); ++c)
        if (channels_[c - 1].play) endPlay(c);
}

void SimulatedAudio::pause(int channel) {
    record("pause " + std::to_string(channel));
    if (validChannel(channel) && channels_[channel - 1].play) channels_[channel - 1].paused = true;
}

void SimulatedAudio::resume(int channel) {
    record("resume " + std::to_string(channel));
    if (validChannel(channel)) channels_[channel - 1].paused = false;
}

bool SimulatedAudio::isActive(int channel) const { return validChannel(channel) && channels_[channel - 1].play != 0; }

bool SimulatedAudio::isPaused(int channel) const { return isActive(channel) && channels_[channel - 1].paused; }

int SimulatedAudio::findFreeChannel(int from) const {
    // A search from 0 skips the reserved channels: with 4 reserved it begins at 5, while from = 2
    // may return a reserved one. Paused channels count as busy.
    if (from <= 0) from = reserved_ + 1;
    for (int c = from; c <= channelCount(); ++c)
        if (!channels_[c - 1].play) return c;
    return 0;
}

// The channel must be valid and busy, which callers check. The id is copied before it is cleared
// because the notice needs it, and fading is tested before it is reset.
void SimulatedAudio::endPlay(int channel) {
    auto& ch = channels_[channel - 1];
    const PlayId play = ch.play;
    if (ch.fading && fadeLeavesSilence_) ch.volume = 0;
    ch.play = 0;
    ch.stream = false;
    ch.handle = 0;
    ch.paused = false;
    ch.fading = false;
    queueFinished({channel, play});
}

void NullAudio::beforeDelivery() {
    for (int c = 1; c <= channelCount(); ++c) {
        const auto& ch = channel(c);
        // A play with negative loops goes on until it is stopped or fades; a paused play stays,
        // even in mid-fade.
        if (ch.play && !ch.paused && (ch.loops >= 0 || ch.fading)) endPlay(c);
    }
}

bool NullAudio::loadFails(const std::filesystem::path& file) const {
    std::error_code ec;
    return !std::filesystem::is_regular_file(file, ec);
}

FakeAudio::FakeAudio(int channels) : SimulatedAudio(channels) { fadeLeavesSilence_ = true; }

void FakeAudio::finish(int channel) {
    if (isActive(channel)) endPlay(channel);
}

bool FakeAudio::loadFails(const std::filesystem::path& file) const {
    const std::string s = file.string();
    for (const auto& suffix : failing_)
        if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    return false;
}

std::vector<std::string> FakeAudio::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

}  // namespace engine::audio
