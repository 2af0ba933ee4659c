/*
 * Plays one music stream on a fixed channel and effects on whichever channel is free, and
 * remembers each effect it started in plays_, so that a later stop can find its channel. An entry
 * leaves that list when its play ends, when its channel is reused or when it is stopped. Stopped
 * streams pass through retiring_ and are closed by a timer a moment later. Timer callbacks are
 * guarded by life_, and what they had still to release falls to the destructor.
 */
#include "frame/audio_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace frame {

using engine::audio::PlayOptions;

// The keys are copied into strings, while the transparent comparison lets find take a string_view
// without building a string. A music file is opened only when it is played.
const std::map<std::string, std::string, std::less<>> AudioManager::MUSIC_FILES{
    {std::string(MAIN_MENU), "audios/MainMenu/mainmenu.mp3"},
    {std::string(IN_GAME), "audios/InGame/ingame.mp3"},
    {std::string(IN_GAME_2), "audios/InGame/ingame1.mp3"},
};

// The constructor loads every entry here, so adding a sound costs start-up work even if it is
// never played.
const std::map<std::string, std::string, std::less<>> AudioManager::SOUND_FILES{
    {std::string(MAIN_CLICK), "audios/MainMenu/mainclick.mp3"},
    {std::string(COMMON_CLICK), "audios/MainMenu/commonclick.mp3"},
    {std::string(SECONDARY_CLICK), "audios/MainMenu/secondaryclick.mp3"},
    {std::string(PLAYER_SELECTION), "audios/MainMenu/heroslide.mp3"},
    {std::string(PROGRESS_BAR_FILLING), "audios/MainMenu/levelupprogressfillloop.mp3"},
    {std::string(BOOSTING_SOUND), "audios/MainMenu/boosting.mp3"},
    {std::string(BOOSTED_SOUND), "audios/MainMenu/boosted.mp3"},
    {std::string(HERO_UNLOCK_SOUND), "audios/MainMenu/herounlock.mp3"},
    {std::string(LEVEL_UP), "audios/MainMenu/levelup.mp3"},
    {std::string(LOBBY_JOIN), "audios/MainMenu/lobbyplayerjoin.mp3"},
    {std::string(LOBBY_TIMER_SOUND), "audios/MainMenu/lobbytimer.mp3"},
    {std::string(ABILITY_UPGRADE_CLICK), "audios/MainMenu/statschooseclick.mp3"},
    {std::string(LEVEL_UP_ANIMATION), "audios/MainMenu/levelupanim.mp3"},
    {std::string(SHOOT_NORMAL), "audios/Character/shootnormal.mp3"},
    {std::string(SHOOT_COLT), "audios/Character/shootcoltpython.mp3"},
    {std::string(SHOOT_LASER), "audios/Character/shootlasershot.mp3"},
    {std::string(SHOOT_HEAVY), "audios/Character/shootjoe.mp3"},
    {std::string(SHOOT_SNIPER), "audios/Character/shooteye.mp3"},
    {std::string(SHOOT_HEAVYF), "audios/Character/shoottuff.mp3"},
    {std::string(SHOOT_ARCHER), "audios/Character/shootkat.mp3"},
    {std::string(SHOOT_SHOTGUN), "audios/Character/shootlance.mp3"},
    {std::string(SHOOT_DUALGUN), "audios/Character/shootlara.mp3"},
    {std::string(SHOOT_DART), "audios/Character/shootkira.mp3"},
    {std::string(RUN_SOUND), "audios/Character/runloop.mp3"},
    {std::string(JUMP), "audios/Character/jump.mp3"},
    {std::string(RESPAWN_SOUND), "audios/Character/respawn.mp3"},
    {std::string(DEATH_SOUND), "audios/Character/death.mp3"},
    {std::string(DEATH_SOUND_NEW), "audios/Character/deathnew.mp3"},
    {std::string(ON_HIT), "audios/Character/onhit.mp3"},
    {std::string(ROUND_TIMER_END), "audios/InGame/endtimer.mp3"},
    {std::string(GAME_OVER), "audios/InGame/gameover.mp3"},
    {std::string(SCORE_LIST), "audios/InGame/listplayers.mp3"},
};

AudioManager::AudioManager(engine::Runtime& runtime, engine::audio::AudioService& audio,
                           std::filesystem::path assetRoot)
    : runtime_(runtime), audio_(audio), root_(std::move(assetRoot)), pump_(runtime, audio) {
    runtime_.random().seed(static_cast<std::uint64_t>(runtime_.clock().wallMs()));
    for (const auto& [key, file] : SOUND_FILES) {
        const auto sound = audio_.loadSound(root_ / file);
        if (!sound) engine::log::warn("audio", "sound " + key + " not loaded: " + file);
        // A failed load is stored too, as an empty handle, which playSound treats like an unknown
        // key.
        sounds_[key] = sound;
    }
    audio_.reserveChannels(RESERVED_CHANNELS);
    finishedListener_ =
        audio_.addFinishedListener([this](const engine::audio::ChannelFinished& n) { onChannelFinished(n); });
}

AudioManager::~AudioManager() {
    // The listener goes first, so that no finished notice can erase from plays_ while the loop
    // below walks it. Channels are stopped before the streams and sounds they use are released.
    audio_.removeFinishedListener(finishedListener_);
    for (const auto& p : plays_) audio_.stop(p.channel);
    if (music_) {
        audio_.stop(MUSIC_CHANNEL);
        audio_.closeStream(music_);
    }
    // These were stopped, but their closing timers have not run yet.
    for (auto stream : retiring_) audio_.closeStream(stream);
    for (const auto& [key, sound] : sounds_)
        if (sound) audio_.freeSound(sound);
}

void AudioManager::playMusic(std::string_view key, const std::optional<AudioOptions>& options) {
    if (muted_ || key.empty()) return;
    // The old music stops before the new key is looked up, so an unknown key or a file that fails
    // to open leaves silence. An empty key returns earlier and leaves the current music playing.
    if (music_) stopMusic();
    auto file = MUSIC_FILES.find(key);
    if (file == MUSIC_FILES.end()) {
        engine::log::warn("audio", "no music " + std::string(key));
        return;
    }
    const auto stream = audio_.openStream(root_ / file->second);
    if (!stream) return;  // logged by the service
    const AudioOptions opts = options.value_or(AudioOptions{});
    music_ = stream;
    musicKey_ = std::string(key);
    audio_.setVolume(MUSIC_CHANNEL, opts.volume.value_or(1.0));
    // Music loops endlessly unless told otherwise, whereas effects default to a single play.
    audio_.playStream(MUSIC_CHANNEL, stream, PlayOptions{opts.loops.value_or(-1), opts.fadein.value_or(0)});
}

void AudioManager::playMusicWithFadeIn(std::string_view key, const std::optional<AudioOptions>& options) {
    // Given options replace the default as a whole: passing only a volume of 0.5 leaves fadein
    // unset, and playMusic then uses 0 ms, not 2000.
    playMusic(key, options ? *options : AudioOptions{std::nullopt, std::nullopt, DEFAULT_FADE_IN_MS});
}

void AudioManager::stopMusic() {
    if (!music_) return;
    audio_.stop(MUSIC_CHANNEL);
    const auto stream = music_;
    // The members are cleared at once so that playMusic can store a new stream immediately; the
    // timer works on its own copy of the old handle.
    music_ = 0;
    musicKey_.clear();
    retiring_.push_back(stream);
    // After the manager is gone its destructor has released the stream.
    runtime_.timers().after(1, life_.guard([this, stream] {
        // Taken off the list as it is closed, so that the destructor does not close it a second
        // time.
        std::erase(retiring_, stream);
        audio_.closeStream(stream);
    }));
}

std::optional<std::string> AudioManager::playSound(std::string_view key, const std::optional<AudioOptions>& options) {
    if (muted_) return std::nullopt;
    const AudioOptions opts = options.value_or(AudioOptions{});
    // The id is used up even when nothing ends up playing. With the counter at 4 and no free
    // channel the caller still gets "5", and stopping "5" later simply finds no entry.
    std::string id = std::to_string(++lastPlayId_);
    const int channel = audio_.findFreeChannel(FIRST_SOUND_CHANNEL);
    if (channel == 0) {
        engine::log::warn("audio", "no free channel for " + std::string(key));
        return id;
    }
    // Free, so whatever was remembered there has ended and its notice is still on its way.
    forgetChannel(channel);
    // Always set: a fade may have left the channel silent.
    audio_.setVolume(channel, opts.volume.value_or(1.0));
    auto sound = sounds_.find(key);
    if (sound == sounds_.end() || !sound->second) return id;  // nothing plays, so nothing to stop later
    const auto play =
        audio_.playSound(channel, sound->second, PlayOptions{opts.loops.value_or(0), opts.fadein.value_or(0)});
    // Only a play that really started is remembered.
    if (play) plays_.push_back({std::string(key), id, channel, play});
    return id;
}

// Key and id must both match a remembered play. The entry stays in plays_ during the fade, so
// isRemembered still reports it until the timer fires.
void AudioManager::stopLoopingSounds(std::string_view key, const std::optional<std::string>& playId) {
    if (!playId) return;
    auto it = find(key, *playId);
    if (it == plays_.end()) return;
    audio_.fadeOut(it->channel, STOP_FADE_MS);
    // The timer carries the play id, not the channel or the iterator, because both can go stale
    // within 200 ms. If the sound ends after 50 ms and another takes its channel, the search finds
    // no such play and the newcomer is left alone.
    const engine::audio::PlayId play = it->play;
    runtime_.timers().after(STOP_FADE_MS, life_.guard([this, play] {
        auto p = std::find_if(plays_.begin(), plays_.end(), [&](const Play& x) { return x.play == play; });
        if (p == plays_.end()) return;  // ended, or stopped by stopAllLoopingSounds meanwhile
        // Copied out because erase invalidates the iterator.
        const int channel = p->channel;
        plays_.erase(p);
        audio_.stop(channel);
    }));
}

// Stops every remembered play, looping or not. The list is moved out first, so that a finished
// notice arriving during the loop cannot change what it walks.
void AudioManager::stopAllLoopingSounds() {
    auto plays = std::move(plays_);
    plays_.clear();
    for (const auto& p : plays) audio_.stop(p.channel);
}

void AudioManager::muteAll() {
    // Set first, so that nothing can start while the rest is being stopped.
    muted_ = true;
    stopMusic();
    stopAllLoopingSounds();
    // Covers channels that plays_ does not list.
    audio_.stopAll();
}

// Only lifts the block on new plays; music stopped by muteAll must be started again by the caller.
void AudioManager::unMuteAll() { muted_ = false; }

bool AudioManager::isRemembered(std::string_view key, const std::string& playId) const {
    return std::any_of(plays_.begin(), plays_.end(), [&](const Play& p) { return p.key == key && p.id == playId; });
}

void AudioManager::onChannelFinished(const engine::audio::ChannelFinished& notice) {
    // Matched by play and not by channel, so a late notice about an earlier sound cannot remove
    // the one now using the same channel.
    std::erase_if(plays_, [&](const Play& p) { return p.play == notice.play; });
}

void AudioManager::forgetChannel(int channel) {
    std::erase_if(plays_, [&](const Play& p) { return p.channel == channel; });
}

// The iterator holds only until plays_ next changes.
std::vector<AudioManager::Play>::iterator AudioManager::find(std::string_view key, std::string_view id) {
    return std::find_if(plays_.begin(), plays_.end(), [&](const Play& p) { return p.key == key && p.id == id; });
}

}  // namespace frame
