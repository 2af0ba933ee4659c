#pragma once
// The game's music and sound effects by key. One instance, owned by the application: it loads
// every sound effect when made and streams music when played. Music always plays on channel 1;
// each effect takes the first free channel from 3 up and is remembered under its key and a play
// id, so that looping sounds can be stopped later. One mute flag silences everything.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_service.h"
#include "engine/core/liveness.h"

namespace engine {
class Runtime;
}

namespace frame {

// What a caller may give; the manager chooses the channel itself.
struct AudioOptions {
    std::optional<double> volume;  // 0..1, for the channel used
    std::optional<int> loops;      // -1 endless, 0 once, n further repetitions
    std::optional<double> fadein;  // ms
};

class AudioManager {
public:
    // Music keys.
    static constexpr std::string_view MAIN_MENU = "main_menu_music";
    static constexpr std::string_view IN_GAME = "in_game_music";
    static constexpr std::string_view IN_GAME_2 = "in_game_music_2";

    // Sound keys.
    static constexpr std::string_view MAIN_CLICK = "main_click_sound";
    static constexpr std::string_view COMMON_CLICK = "common_click_sound";
    static constexpr std::string_view SECONDARY_CLICK = "secondary_click_sound";
    static constexpr std::string_view PLAYER_SELECTION = "player_selection_sound";
    static constexpr std::string_view PROGRESS_BAR_FILLING = "progress_bar_filling_sound";
    static constexpr std::string_view BOOSTING_SOUND = "boosting_sound";
    static constexpr std::string_view BOOSTED_SOUND = "boosted_sound";
    static constexpr std::string_view HERO_UNLOCK_SOUND = "hero_unlock_sound";
    static constexpr std::string_view LEVEL_UP = "level_up_sound";
    static constexpr std::string_view LOBBY_JOIN = "lobby_join_sound";
    static constexpr std::string_view LOBBY_TIMER_SOUND = "lobby_timer_sound";
    static constexpr std::string_view ABILITY_UPGRADE_CLICK = "ability_upgrade_sound";
    static constexpr std::string_view LEVEL_UP_ANIMATION = "level_up_animation";
    static constexpr std::string_view SHOOT_NORMAL = "shoot_normal_sound";
    static constexpr std::string_view SHOOT_COLT = "shoot_colt_sound";
    static constexpr std::string_view SHOOT_LASER = "shoot_laser_sound";
    static constexpr std::string_view SHOOT_HEAVY = "shoot_heavy_sound";
    static constexpr std::string_view SHOOT_SNIPER = "shoot_sniper_sound";
    static constexpr std::string_view SHOOT_HEAVYF = "shoot_heavyF_sound";
    static constexpr std::string_view SHOOT_ARCHER = "shoot_archar_sound";
    static constexpr std::string_view SHOOT_SHOTGUN = "shoot_shotGun_sound";
    static constexpr std::string_view SHOOT_DUALGUN = "shoot_dualgun_sound";
    static constexpr std::string_view SHOOT_DART = "shoot_dart_sound";
    static constexpr std::string_view RUN_SOUND = "run_sound";
    static constexpr std::string_view JUMP = "jump_sound";
    static constexpr std::string_view RESPAWN_SOUND = "respawn_sound";
    static constexpr std::string_view DEATH_SOUND = "death_sound";
    static constexpr std::string_view DEATH_SOUND_NEW = "death_soundNew";
    static constexpr std::string_view ON_HIT = "on_hit";
    static constexpr std::string_view ROUND_TIMER_END = "round_timer_end_sound";
    static constexpr std::string_view GAME_OVER = "game_over";
    static constexpr std::string_view SCORE_LIST = "score_list";

    // Key -> file under the asset root.
    static const std::map<std::string, std::string, std::less<>> MUSIC_FILES;
    static const std::map<std::string, std::string, std::less<>> SOUND_FILES;

    static constexpr int MUSIC_CHANNEL = 1;
    static constexpr int FIRST_SOUND_CHANNEL = 3;  // channel 2 is never used
    static constexpr int SOUND_CHANNELS = 5;
    static constexpr int RESERVED_CHANNELS = MUSIC_CHANNEL + SOUND_CHANNELS;
    static constexpr double DEFAULT_FADE_IN_MS = 2000;
    static constexpr double STOP_FADE_MS = 200;

    // Seeds the runtime's random source from the clock, loads every sound effect from
    // assetRoot and reserves the channels. The runtime and the service must outlive it.
    AudioManager(engine::Runtime& runtime, engine::audio::AudioService& audio, std::filesystem::path assetRoot);
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    void playMusic(std::string_view key, const std::optional<AudioOptions>& options = std::nullopt);
    // No options: a fade-in of 2000 ms.
    void playMusicWithFadeIn(std::string_view key, const std::optional<AudioOptions>& options = std::nullopt);
    void stopMusic();

    // The play id ("1", "2", ...), or nothing while muted.
    std::optional<std::string> playSound(std::string_view key,
                                         const std::optional<AudioOptions>& options = std::nullopt);
    // Fades one remembered play out over 200 ms, then stops it.
    void stopLoopingSounds(std::string_view key, const std::optional<std::string>& playId);
    void stopAllLoopingSounds();

    void muteAll();
    void unMuteAll();
    bool isMuted() const { return muted_; }

    // The key of the music playing, if any.
    std::optional<std::string> currentMusic() const { return music_ ? std::optional(musicKey_) : std::nullopt; }
    // How many plays are remembered: the endless ones until stopped, the others until they end.
    std::size_t rememberedPlays() const { return plays_.size(); }
    bool isRemembered(std::string_view key, const std::string& playId) const;

private:
    struct Play {
        std::string key;
        std::string id;
        int channel;
        engine::audio::PlayId play;
    };

    void onChannelFinished(const engine::audio::ChannelFinished& notice);
    void forgetChannel(int channel);
    std::vector<Play>::iterator find(std::string_view key, std::string_view id);

    engine::Runtime& runtime_;
    engine::audio::AudioService& audio_;
    std::filesystem::path root_;
    engine::audio::AudioPump pump_;
    engine::ListenerId finishedListener_ = 0;
    engine::Liveness life_;  // guards the manager's timers

    bool muted_ = false;
    std::map<std::string, engine::audio::SoundHandle, std::less<>> sounds_;
    engine::audio::StreamHandle music_ = 0;
    std::string musicKey_;
    std::vector<engine::audio::StreamHandle> retiring_;  // stopped streams, released 1 ms later
    std::vector<Play> plays_;
    std::uint64_t lastPlayId_ = 0;
};

}  // namespace frame
