// The audio manager over the recording fake backend (and the null one for the long run), on a
// manual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sdl_audio.h"
#include "engine/audio/simulated_audio.h"
#include "engine/core/runtime.h"
#include "frame/audio_manager.h"

using namespace engine;
using namespace engine::audio;
using frame::AudioManager;
using frame::AudioOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The three values are the volume, the number of repeats and the fade-in time in milliseconds. A
// repeat count of 0 plays the sound once and -1 repeats it until it is stopped.
const AudioOptions kOnce{0.8, 0, std::nullopt};
const AudioOptions kLoop{0.8, -1, std::nullopt};

// The manager is given the runtime and the fake backend, so it is declared last and destroyed
// first. It sits in a pointer so that a test can also destroy it early and look at what the fake
// still holds. The backend has 16 channels and records each call as a line of text, which the
// tests compare word for word.
struct AudioManagerTest : ::testing::Test {
    ManualClock clock;
    Runtime runtime{clock};
    FakeAudio fake{16};
    std::unique_ptr<AudioManager> audio = std::make_unique<AudioManager>(runtime, fake, "A");

    // Plays from here on, without the start-up loads.
    std::vector<std::string> callsFrom(std::size_t from) const {
        // Pass the size of the call list taken before an action to get just the calls made since.
        // If nothing was called, the result is empty.
        return {fake.calls().begin() + static_cast<long>(from), fake.calls().end()};
    }
    void frames(int n = 1) { runtime.runFrames(n); }
};

TEST_F(AudioManagerTest, LoadsEverySoundAtStartAndReservesSixChannels) {
    EXPECT_EQ(fake.loadedSoundCount(), AudioManager::SOUND_FILES.size());
    EXPECT_EQ(AudioManager::SOUND_FILES.size(), 32u);
    EXPECT_EQ(fake.openStreamCount(), 0u) << "music is streamed when played, not loaded";
    EXPECT_EQ(fake.reservedChannels(), 6);
    // The order in which the sounds load is left open. The check after the loop only asks that the
    // reservation comes last.
    for (const auto& [key, file] : AudioManager::SOUND_FILES)
        EXPECT_NE(std::find(fake.calls().begin(), fake.calls().end(), "load A/" + file), fake.calls().end()) << key;
    EXPECT_EQ(fake.calls().back(), "reserve 6");
}

TEST_F(AudioManagerTest, EffectsTakeTheFirstFreeChannelFromThreeWithTheirVolume) {
    const auto start = fake.calls().size();
    auto click = audio->playSound(AudioManager::MAIN_CLICK, kOnce);
    auto run = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    // No repeat count is given here, and the expected call below shows that it becomes 0, a single
    // play.
    auto hit = audio->playSound(AudioManager::ON_HIT, AudioOptions{0.5, std::nullopt, std::nullopt});
    // Ids are running numbers in text form and are not channel numbers: the first effect has id 1
    // but plays on channel 3.
    EXPECT_EQ(click, "1");
    EXPECT_EQ(run, "2");
    EXPECT_EQ(hit, "3");
    EXPECT_THAT(callsFrom(start),
                ElementsAre("volume 3 0.8", "playSound 3 A/audios/MainMenu/mainclick.mp3 loops=0 fade=0",
                            "volume 4 0.8", "playSound 4 A/audios/Character/runloop.mp3 loops=-1 fade=0",
                            "volume 5 0.5", "playSound 5 A/audios/Character/onhit.mp3 loops=0 fade=0"));
    // Channel 3 ran out: the next effect takes it again; 1 and 2 are never used.
    fake.finish(3);
    // The notice that a sound has ended arrives with the next frame, so one frame runs before the
    // next play.
    frames();
    const auto next = fake.calls().size();
    audio->playSound(AudioManager::JUMP, kOnce);
    EXPECT_THAT(callsFrom(next), ElementsAre("volume 3 0.8", "playSound 3 A/audios/Character/jump.mp3 loops=0 fade=0"));
    // Effects have at most the 14 channels from 3 to 16 and some are already taken, so twenty more
    // loops are sure to fill them all.
    for (int i = 0; i < 20; ++i) audio->playSound(AudioManager::RUN_SOUND, kLoop);
    EXPECT_FALSE(fake.isActive(1));
    EXPECT_FALSE(fake.isActive(2));
    // Every channel is busy: an id still comes back, nothing plays and nothing is remembered.
    const auto full = audio->rememberedPlays();
    // Four plays came before the loop and twenty in it, and those that found no channel used up an
    // id as well, so the next one is 25.
    EXPECT_EQ(audio->playSound(AudioManager::JUMP, kOnce), "25");
    EXPECT_EQ(audio->rememberedPlays(), full);
}

TEST_F(AudioManagerTest, AChannelLeftSilentByAFadeDoesNotSilenceTheNextPlay) {
    auto run = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    audio->stopLoopingSounds(AudioManager::RUN_SOUND, run);
    // 250 ms is enough for the 200 ms fade to finish and the channel to come free.
    runtime.runFor(250);
    ASSERT_FALSE(fake.isActive(3));
    ASSERT_EQ(fake.volume(3), 0) << "the fake leaves a faded channel silent";
    audio->playSound(AudioManager::JUMP);  // no volume given
    EXPECT_TRUE(fake.isActive(3));
    // A play without options still sets the volume, to 1. Otherwise the 0 left by the fade would
    // carry over to it.
    EXPECT_EQ(fake.volume(3), 1);
}

TEST_F(AudioManagerTest, StopFadesOnePlayOutOverTwoHundredMsAndLeavesTheOthers) {
    auto first = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    auto second = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    ASSERT_NE(first, second);
    const auto start = fake.calls().size();
    audio->stopLoopingSounds(AudioManager::RUN_SOUND, first);
    EXPECT_THAT(callsFrom(start), ElementsAre("fadeOut 3 200"));
    // At 150 ms the fade is still under way, so the play must still be known. The next 100 ms take
    // it past the 200 ms mark, where the channel is stopped and the id forgotten.
    runtime.runFor(150);
    EXPECT_TRUE(fake.isActive(3));
    EXPECT_TRUE(audio->isRemembered(AudioManager::RUN_SOUND, *first));
    runtime.runFor(100);
    EXPECT_THAT(callsFrom(start), ElementsAre("fadeOut 3 200", "stop 3"));
    EXPECT_FALSE(audio->isRemembered(AudioManager::RUN_SOUND, *first));
    EXPECT_TRUE(audio->isRemembered(AudioManager::RUN_SOUND, *second));
    EXPECT_TRUE(fake.isActive(4));

    // Stopped already, never started (muted: nothing), or a key that does not own the id: nothing.
    const auto after = fake.calls().size();
    audio->stopLoopingSounds(AudioManager::RUN_SOUND, first);
    audio->stopLoopingSounds(AudioManager::ROUND_TIMER_END, std::nullopt);
    audio->stopLoopingSounds(AudioManager::JUMP, second);
    // Longer than a fade, so a stop that had wrongly been scheduled would show up in the log by
    // now.
    runtime.runFor(300);
    EXPECT_THAT(callsFrom(after), IsEmpty());
}

TEST_F(AudioManagerTest, StopAllDuringAFadeStopsEverythingOnceAndTheFadeTimerDoesNothing) {
    auto timer = audio->playSound(AudioManager::ROUND_TIMER_END, kLoop);
    audio->playSound(AudioManager::RUN_SOUND, kLoop);
    audio->stopLoopingSounds(AudioManager::ROUND_TIMER_END, timer);
    const auto start = fake.calls().size();
    audio->stopAllLoopingSounds();
    EXPECT_EQ(audio->rememberedPlays(), 0u);
    // A new effect now takes channel 3; the old fade's timer must leave it alone.
    audio->playSound(AudioManager::RUN_SOUND, kLoop);
    // The fade's 200 ms run out within this time. A second "stop 3" from it would cut off the loop
    // that has just taken over the channel.
    runtime.runFor(300);
    EXPECT_THAT(callsFrom(start), ElementsAre("stop 3", "stop 4", "volume 3 0.8",
                                              "playSound 3 A/audios/Character/runloop.mp3 loops=-1 fade=0"));
    EXPECT_TRUE(fake.isActive(3));
}

TEST_F(AudioManagerTest, ALateEndNoticeIsNotTakenForTheChannelsNextPlay) {
    audio->playSound(AudioManager::JUMP, kOnce);
    fake.finish(3);  // ran out; the notice waits for the next frame
    // The channel is free already although the notice for the jump has not been delivered, so this
    // loop also lands on channel 3.
    auto run = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    // The jump's notice is handled now. It names the channel the loop is playing on, yet the
    // loop's entry has to stay.
    frames();
    ASSERT_TRUE(audio->isRemembered(AudioManager::RUN_SOUND, *run));
    const auto start = fake.calls().size();
    audio->stopLoopingSounds(AudioManager::RUN_SOUND, run);
    // The fade goes out to channel 3, so the id still leads to the right channel after the late
    // notice.
    EXPECT_THAT(callsFrom(start), ElementsAre("fadeOut 3 200"));
}

TEST_F(AudioManagerTest, MusicPlaysOnChannelOneAndAReplacementReleasesTheOldStream) {
    const auto start = fake.calls().size();
    audio->playMusic(AudioManager::MAIN_MENU, AudioOptions{0.38, -1, std::nullopt});
    EXPECT_THAT(callsFrom(start), ElementsAre("open A/audios/MainMenu/mainmenu.mp3", "volume 1 0.38",
                                              "playStream 1 A/audios/MainMenu/mainmenu.mp3 loops=-1 fade=0"));
    EXPECT_EQ(audio->currentMusic(), std::string(AudioManager::MAIN_MENU));

    // The same key again restarts it from the beginning, on a new stream.
    const auto again = fake.calls().size();
    // Without options, playMusic uses volume 1, endless repeats and no fade-in, as the expected
    // calls show.
    audio->playMusic(AudioManager::MAIN_MENU);
    EXPECT_THAT(callsFrom(again), ElementsAre("stop 1", "open A/audios/MainMenu/mainmenu.mp3", "volume 1 1",
                                              "playStream 1 A/audios/MainMenu/mainmenu.mp3 loops=-1 fade=0"));
    // The old stream has been stopped but not yet closed, so for a moment it is open beside its
    // replacement.
    EXPECT_EQ(fake.openStreamCount(), 2u);
    frames();
    EXPECT_EQ(fake.openStreamCount(), 1u) << "the stopped stream is released 1 ms later";

    // A key without a file stops the music and plays nothing; no key changes nothing.
    audio->playMusic("theme_music");
    EXPECT_FALSE(fake.isActive(1));
    EXPECT_EQ(audio->currentMusic(), std::nullopt);
    frames();
    EXPECT_EQ(fake.openStreamCount(), 0u);
    audio->playMusic(AudioManager::IN_GAME);
    // An empty key returns before touching anything, so the in-game music started on the line
    // above plays on.
    audio->playMusic("");
    EXPECT_TRUE(fake.isActive(1));

    const auto stop = fake.calls().size();
    audio->stopMusic();
    // With no music left, the second stop adds no call: the list below holds a single "stop 1".
    audio->stopMusic();
    frames();
    EXPECT_THAT(callsFrom(stop), ElementsAre("stop 1", "closeStream A/audios/InGame/ingame.mp3"));
}

// The fade-in of 2000 ms applies only when the options are left out altogether. Options that are
// given but have no fade time mean no fade, as the third case shows with fade=0.
TEST_F(AudioManagerTest, FadeInDefaultsOnlyWhenNoOptionsAreGiven) {
    struct Case {
        std::optional<AudioOptions> options;
        const char* volume;
        const char* play;
    } cases[] = {
        {std::nullopt, "volume 1 1", "playStream 1 A/audios/InGame/ingame1.mp3 loops=-1 fade=2000"},
        {AudioOptions{0.2, -1, 2000}, "volume 1 0.2", "playStream 1 A/audios/InGame/ingame1.mp3 loops=-1 fade=2000"},
        {AudioOptions{0.5, 2, std::nullopt}, "volume 1 0.5", "playStream 1 A/audios/InGame/ingame1.mp3 loops=2 fade=0"},
    };
    for (const auto& c : cases) {
        audio->stopMusic();
        // Cleared after the stop, so the log holds only the calls of the play under test.
        // Comparing with a list of one also proves that each call was made just once.
        fake.clearCalls();
        audio->playMusicWithFadeIn(AudioManager::IN_GAME_2, c.options);
        EXPECT_EQ(fake.callsStartingWith("volume"), std::vector<std::string>{c.volume});
        EXPECT_EQ(fake.callsStartingWith("playStream"), std::vector<std::string>{c.play});
    }
}

TEST_F(AudioManagerTest, MuteStopsEverythingAndKeepsSilenceUntilUnmuted) {
    audio->playMusic(AudioManager::MAIN_MENU, AudioOptions{0.38, -1, std::nullopt});
    audio->playSound(AudioManager::RUN_SOUND, kLoop);
    audio->playSound(AudioManager::MAIN_CLICK, kOnce);
    const auto start = fake.calls().size();
    audio->muteAll();
    EXPECT_TRUE(audio->isMuted());
    // The music channel is stopped first, then each remembered effect, and last the backend as a
    // whole.
    EXPECT_THAT(callsFrom(start), ElementsAre("stop 1", "stop 3", "stop 4", "stopAll"));
    EXPECT_EQ(audio->rememberedPlays(), 0u);
    EXPECT_EQ(audio->currentMusic(), std::nullopt);

    const auto muted = fake.calls().size();
    // While muted, a play returns no id and does not use one up, so callers must be ready for an
    // empty result.
    EXPECT_EQ(audio->playSound(AudioManager::JUMP, kOnce), std::nullopt);
    audio->playMusic(AudioManager::MAIN_MENU);
    audio->playMusicWithFadeIn(AudioManager::IN_GAME);
    frames();
    // The only call is the delayed closing of the music stopped by the mute. The two requests made
    // while muted opened no stream.
    EXPECT_THAT(callsFrom(muted), ElementsAre("closeStream A/audios/MainMenu/mainmenu.mp3"));

    audio->unMuteAll();
    EXPECT_FALSE(audio->isMuted());
    frames();
    EXPECT_FALSE(fake.isActive(1)) << "unmuting starts no music";
    // The loop and the click took ids 1 and 2. Music takes none, and neither did the muted jump.
    EXPECT_EQ(audio->playSound(AudioManager::JUMP, kOnce), "3") << "ids go on where they were";
}

TEST_F(AudioManagerTest, KeysWithoutASoundStillGetAnIdButPlayAndKeepNothing) {
    FakeAudio broken(16);
    // This must be set before the manager is built, because the manager loads its sounds in its
    // constructor.
    broken.failLoadsOf("jump.mp3");
    AudioManager manager(runtime, broken, "A");
    EXPECT_EQ(broken.loadedSoundCount(), AudioManager::SOUND_FILES.size() - 1);
    broken.clearCalls();
    EXPECT_EQ(manager.playSound(AudioManager::JUMP, kOnce), "1");
    // An unknown key is treated like a sound that failed to load: the caller gets an id, but
    // nothing plays.
    EXPECT_EQ(manager.playSound("no_such_sound", kOnce), "2");
    EXPECT_THAT(broken.callsStartingWith("playSound"), IsEmpty());
    EXPECT_EQ(manager.rememberedPlays(), 0u);
    // Setting this after construction still works for music, since a stream is opened only when it
    // is played.
    broken.failLoadsOf("mainmenu.mp3");
    manager.playMusic(AudioManager::MAIN_MENU);
    EXPECT_EQ(manager.currentMusic(), std::nullopt);
    EXPECT_FALSE(broken.isActive(1));
}

TEST_F(AudioManagerTest, DestroyedWithTimersPendingReleasesItsStreamsAndSounds) {
    audio->playMusic(AudioManager::MAIN_MENU);
    auto run = audio->playSound(AudioManager::RUN_SOUND, kLoop);
    audio->stopLoopingSounds(AudioManager::RUN_SOUND, run);
    audio->playMusic(AudioManager::IN_GAME);  // the menu stream waits for its 1 ms release
    // Two timers are pending at this point, the end of the loop's 200 ms fade and the closing of
    // the menu stream. The destructor has to release both streams and all sounds itself without
    // waiting for them.
    audio.reset();
    EXPECT_EQ(fake.openStreamCount(), 0u);
    EXPECT_EQ(fake.loadedSoundCount(), 0u);
    EXPECT_FALSE(fake.isActive(1));
    EXPECT_FALSE(fake.isActive(3));
    runtime.runFor(500);  // the orphaned timers find nobody and do nothing
}

// A whole evening of shots, hits and clicks on the null backend, as a headless run does: the
// one-shot plays are forgotten as they end, the loops stay until stopped.
TEST(AudioManagerLongRun, OneShotPlaysDoNotPileUp) {
    ManualClock clock;
    Runtime runtime(clock);
    NullAudio null(32);
    AudioManager audio(runtime, null, KR_ASSET_DIR);
    auto run = audio.playSound(AudioManager::RUN_SOUND, kLoop);
    auto timer = audio.playSound(AudioManager::ROUND_TIMER_END, kLoop);
    std::size_t most = 0;
    // 20000 laser shots and a hit on every third frame make 26667 one-shot plays in all, so even a
    // small leak would show in the count.
    for (int frame = 0; frame < 20000; ++frame) {
        audio.playSound(AudioManager::SHOOT_LASER, AudioOptions{0.5, 0, std::nullopt});
        if (frame % 3 == 0) audio.playSound(AudioManager::ON_HIT, AudioOptions{0.9, 0, std::nullopt});
        // Measured after this frame's plays and before time moves on, when the number of
        // remembered plays is at its highest.
        most = std::max(most, audio.rememberedPlays());
        runtime.runFrames(1);
    }
    // The two loops, one shot and one hit make four, so the one-shots of earlier frames must be
    // gone by the time new ones start.
    EXPECT_LE(most, 4u);
    EXPECT_EQ(audio.rememberedPlays(), 2u);
    EXPECT_TRUE(audio.isRemembered(AudioManager::RUN_SOUND, *run));
    EXPECT_TRUE(audio.isRemembered(AudioManager::ROUND_TIMER_END, *timer));
    audio.stopLoopingSounds(AudioManager::RUN_SOUND, run);
    runtime.runFor(300);
    EXPECT_EQ(audio.rememberedPlays(), 1u);
}

// Every file the manager names is generated and opens through the real mixer by its content.
TEST(AudioAssets, EveryNamedFileExistsAndOpens) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The driver variable has to be set before this call, because SDL reads it when audio starts.
    // The final 0 in setenv keeps a value that is already in the environment, so another driver
    // can still be chosen from outside.
    auto sdl = SdlAudio::open(AudioConfig{});
    ASSERT_NE(sdl, nullptr);
    const std::filesystem::path root = KR_ASSET_DIR;
    for (const auto& [key, file] : AudioManager::SOUND_FILES) {
        const auto sound = sdl->loadSound(root / file);
        // Loading reports failure with a handle of 0. The check is not fatal, so one run lists
        // every file that fails.
        EXPECT_NE(sound, 0u) << key << ": " << file;
        sdl->freeSound(sound);
    }
    // Music goes through openStream instead of loadSound, the same way the manager opens it for
    // playing.
    for (const auto& [key, file] : AudioManager::MUSIC_FILES) {
        const auto stream = sdl->openStream(root / file);
        EXPECT_NE(stream, 0u) << key << ": " << file;
        sdl->closeStream(stream);
    }
}

}  // namespace
