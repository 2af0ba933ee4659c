// The audio service's contract, held by every backend: the SDL2_mixer one (on SDL's dummy
// driver, which mixes in real time without a device), the null one and the recording fake.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_service.h"
#include "engine/audio/sdl_audio.h"
#include "engine/audio/simulated_audio.h"
#include "engine/core/dispatch.h"
#include "engine/core/runtime.h"

using namespace engine;
using namespace engine::audio;

namespace {

// 16-bit mono PCM at 22050 Hz, written under a .mp3 name as the game's files are.
void writeWav(const std::filesystem::path& file, double seconds) {
    // The fraction is dropped: 0.05 s gives 1102 samples from 1102.5, and 20 s gives 441000.
    const auto n = static_cast<std::uint32_t>(seconds * 22050);
    std::string out = "RIFF";
    // Writes the lowest byte first, as the WAV format requires: 22050 is 0x5622 and goes out as 22
    // 56.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    // The size in a RIFF header leaves out the 8 bytes up to and including itself: 36 more header
    // bytes and 2 per sample, so 2240 for 1102 samples.
    put(36 + n * 2, 4);
    out += "WAVEfmt ";
    // In order: length of the format block, PCM, one channel, samples per second, bytes per second
    // (22050 x 2), bytes per sample frame, bits per sample. The later fields follow from the rate
    // and the width, so they must change together.
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    out += "data";
    put(n * 2, 4);
    // A sawtooth that climbs from 0 to 14700 every 50 samples, about 441 Hz, well within the
    // signed 16-bit range.
    for (std::uint32_t i = 0; i < n; ++i) put(static_cast<std::uint16_t>((i % 50) * 300), 2);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be opened as soon as the function returns.
    std::ofstream(file, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

struct Files {
    std::filesystem::path dir, shortSound, longSound;
    Files() {
        // The process id keeps test processes running side by side from writing over or deleting
        // each other's files.
        dir = std::filesystem::temp_directory_path() / ("kr-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        shortSound = dir / "blip.mp3";
        longSound = dir / "long.mp3";
        writeWav(shortSound, 0.05);
        writeWav(longSound, 20);
    }
    ~Files() {
        std::error_code ec;
        // The error code form does not throw on a failed removal, which would end the process from
        // a destructor.
        std::filesystem::remove_all(dir, ec);
    }
};

const Files& files() {
    // Made at the first call and shared by every test in the process; the directory goes when the
    // process exits.
    static Files f;
    return f;
}

struct Backend {
    const char* name;
    std::function<std::unique_ptr<AudioService>()> make;
};

// The driver has to be chosen before the device is opened. The last argument of setenv, 0, leaves
// a driver already set in the environment alone. A null result means that the device did not open.
std::unique_ptr<AudioService> makeSdl() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    AudioConfig config;
    // The same count as the other two backends are built with, since the contract tests name
    // channels up to 8 and treat 9 as out of range.
    config.channels = 8;
    return SdlAudio::open(config);
}

class AudioContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Each test gets a service of its own, so busy channels, volumes and reservations do not
        // carry over.
        audio = GetParam().make();
        ASSERT_NE(audio, nullptr) << "backend did not open";
        audio->addFinishedListener([this](const ChannelFinished& n) { finished.push_back(n); });
        sound = audio->loadSound(files().longSound);
        ASSERT_NE(sound, 0u);
    }
    // Listeners run inside this call, so a test decides when the notices arrive.
    void deliver() { audio->deliverFinished(dispatcher); }

    Dispatcher dispatcher;
    std::unique_ptr<AudioService> audio;
    SoundHandle sound = 0;
    std::vector<ChannelFinished> finished;
};

// Repeats without end, so a play stops only when the test makes it stop. A finite one could run
// out in the middle of a test on the backend that mixes in real time.
constexpr PlayOptions kEndless{-1, 0};

TEST_P(AudioContract, FreeChannelSearchSkipsBusyAndReservedChannels) {
    EXPECT_EQ(audio->channelCount(), 8);
    // The search begins at the given channel itself and goes upwards. With 3 and 5 busy, a search
    // from 3 gives 4 and one from 5 gives 6.
    EXPECT_EQ(audio->findFreeChannel(3), 3);
    ASSERT_NE(audio->playSound(3, sound, kEndless), 0u);
    ASSERT_NE(audio->playSound(5, sound, kEndless), 0u);
    EXPECT_TRUE(audio->isActive(3));
    EXPECT_FALSE(audio->isActive(4));
    EXPECT_EQ(audio->findFreeChannel(3), 4);
    EXPECT_EQ(audio->findFreeChannel(5), 6);
    audio->pause(3);  // paused is still busy
    EXPECT_TRUE(audio->isPaused(3));
    EXPECT_EQ(audio->findFreeChannel(3), 4);
    audio->resume(3);
    EXPECT_FALSE(audio->isPaused(3));

    audio->reserveChannels(6);
    EXPECT_EQ(audio->reservedChannels(), 6);
    EXPECT_EQ(audio->findFreeChannel(0), 7);  // no start given: after the reserved ones
    EXPECT_EQ(audio->findFreeChannel(1), 1);  // a start given: reserved channels count
    // Reserving only affects the search: a play that names a reserved channel still goes ahead.
    // This fills all eight, replacing the plays already on 3 and 5.
    for (int c = 1; c <= 8; ++c) audio->playSound(c, sound, kEndless);
    // Zero means that no channel was found, whether all are busy or, as on the next line, the
    // start lies beyond the last one.
    EXPECT_EQ(audio->findFreeChannel(1), 0);
    EXPECT_EQ(audio->findFreeChannel(9), 0);
}

TEST_P(AudioContract, StopsAndReplacementsAreNoticedOnceWithTheirPlayId) {
    const PlayId first = audio->playSound(3, sound, kEndless);
    const PlayId second = audio->playSound(3, sound, kEndless);  // replaces the first
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    const PlayId other = audio->playSound(4, sound, kEndless);
    EXPECT_TRUE(finished.empty()) << "notices wait for the engine thread's delivery";
    audio->stop(3);
    audio->stop(3);  // already idle: no second notice
    // Channel 3 is idle by now, so only channel 4 adds a notice. That makes three in all: the
    // replaced play, the stopped one and this one, in the order they ended.
    audio->stopAll();
    deliver();
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0].channel, 3);
    EXPECT_EQ(finished[0].play, first);
    EXPECT_EQ(finished[1].channel, 3);
    EXPECT_EQ(finished[1].play, second);
    EXPECT_EQ(finished[2].channel, 4);
    EXPECT_EQ(finished[2].play, other);
    EXPECT_FALSE(audio->isActive(3));
    EXPECT_FALSE(audio->isActive(4));
    finished.clear();
    // A delivery uses up the notices it hands over, so a second one brings nothing.
    deliver();
    EXPECT_TRUE(finished.empty());
}

TEST_P(AudioContract, OneStreamAtATimeOnTheChannelItWasStartedOn) {
    const StreamHandle a = audio->openStream(files().longSound);  // WAV under an .mp3 name
    const StreamHandle b = audio->openStream(files().longSound);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The volume belongs to the channel: set while it is idle, it must survive the start of the
    // stream.
    audio->setVolume(1, 0.25);
    const PlayId first = audio->playStream(1, a, kEndless);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(audio->isActive(1));
    EXPECT_FALSE(audio->isActive(2));
    EXPECT_DOUBLE_EQ(audio->volume(1), 0.25);
    EXPECT_EQ(audio->findFreeChannel(1), 2);

    // Starting the second stream ends the first, although it is on a different channel.
    const PlayId second = audio->playStream(2, b, kEndless);
    EXPECT_FALSE(audio->isActive(1));
    EXPECT_TRUE(audio->isActive(2));
    audio->closeStream(b);  // releasing the playing stream stops it
    EXPECT_FALSE(audio->isActive(2));
    // This stream was already stopped when the other one started, so closing it adds no notice and
    // the total stays at two.
    audio->closeStream(a);
    deliver();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].channel, 1);
    EXPECT_EQ(finished[0].play, first);
    EXPECT_EQ(finished[1].channel, 2);
    EXPECT_EQ(finished[1].play, second);
}

TEST_P(AudioContract, BadInputPlaysNothing) {
    if (std::string(GetParam().name) != "fake") {  // the fake reads no files
        EXPECT_EQ(audio->loadSound(files().dir / "missing.mp3"), 0u);
        EXPECT_EQ(audio->openStream(files().dir / "missing.mp3"), 0u);
    }
    EXPECT_EQ(audio->playSound(3, 0, {}), 0u);
    // A number that was not handed out as a handle must be refused just like 0, the value that
    // stands for a failed load.
    EXPECT_EQ(audio->playSound(3, 12345, {}), 0u);
    EXPECT_EQ(audio->playStream(1, 12345, {}), 0u);
    // Channels run from 1 to 8, so these are the neighbours on either side and one far outside.
    // Most of these calls return nothing to check; they must simply do no harm and, as the end of
    // the test shows, leave no notice.
    for (int channel : {0, -1, 9, 1000}) {
        EXPECT_EQ(audio->playSound(channel, sound, {}), 0u) << channel;
        audio->setVolume(channel, 0.5);
        audio->stop(channel);
        audio->fadeOut(channel, 100);
        audio->pause(channel);
        EXPECT_FALSE(audio->isActive(channel));
    }
    // Volumes are held within 0 to 1: 2.0 becomes 1.0, -1.0 becomes 0.0, and 0.5 is kept as it is.
    for (auto [given, kept] : {std::pair{2.0, 1.0}, {-1.0, 0.0}, {0.5, 0.5}}) {
        audio->setVolume(3, given);
        EXPECT_DOUBLE_EQ(audio->volume(3), kept) << given;
    }
    // Once the sound is freed, its old handle must start nothing.
    audio->freeSound(sound);
    EXPECT_EQ(audio->playSound(3, sound, {}), 0u);
    deliver();
    EXPECT_TRUE(finished.empty());
}

TEST_P(AudioContract, AListenerThatThrowsIsReportedAndTheOthersStillHear) {
    // Added between the fixture's listener and the counting one, so the count shows that delivery
    // goes on past the exception, which the dispatcher records.
    audio->addFinishedListener([](const ChannelFinished&) { throw std::runtime_error("listener"); });
    int after = 0;
    audio->addFinishedListener([&](const ChannelFinished&) { ++after; });
    audio->playSound(3, sound, kEndless);
    audio->stop(3);
    deliver();
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(dispatcher.errorsReported(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, AudioContract,
                         ::testing::Values(Backend{"sdl", makeSdl},
                                           Backend{"null", [] { return std::make_unique<NullAudio>(8); }},
                                           Backend{"fake", [] { return std::make_unique<FakeAudio>(8); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Real mixing on the dummy driver: ends come from the audio thread and are handed over on ours.
TEST(SdlAudio, NaturalEndsOfSoundsStreamsAndFadesReachTheEngineThread) {
    auto audio = makeSdl();
    ASSERT_NE(audio, nullptr);
    // The service opened above is still alive here, which is why the second open must give null.
    EXPECT_EQ(SdlAudio::open(AudioConfig{}), nullptr) << "a second device must not steal the hooks";
    Dispatcher dispatcher;
    std::vector<ChannelFinished> finished;
    const auto engineThread = std::this_thread::get_id();
    bool onEngineThread = true;
    audio->addFinishedListener([&](const ChannelFinished& n) {
        // Once false it stays false, so a single notice on the wrong thread is enough to fail the
        // check after the loop.
        onEngineThread = onEngineThread && std::this_thread::get_id() == engineThread;
        finished.push_back(n);
    });
    const SoundHandle blip = audio->loadSound(files().shortSound);
    const SoundHandle hum = audio->loadSound(files().longSound);
    const StreamHandle tune = audio->openStream(files().shortSound);
    ASSERT_NE(blip, 0u);
    ASSERT_NE(tune, 0u);

    const PlayId once = audio->playSound(3, blip, {0, 0});
    // The first option counts repeats, not plays: 1 means heard twice, about 0.1 s in all.
    const PlayId twice = audio->playSound(4, blip, {1, 0});
    const PlayId streamed = audio->playStream(1, tune, {0, 10});
    audio->setVolume(5, 0.6);
    // Endless and 20 s long, so within this test only the fade can end it.
    const PlayId faded = audio->playSound(5, hum, kEndless);
    audio->fadeOut(5, 50);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends are found on the audio thread but reach the listener only through deliverFinished, so
    // the loop has to keep calling it. The deadline turns a missing end into a failed comparison
    // instead of a hang.
    while (finished.size() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        audio->deliverFinished(dispatcher);
    }
    EXPECT_TRUE(onEngineThread);
    std::vector<std::pair<int, PlayId>> got;
    for (auto& n : finished) got.emplace_back(n.channel, n.play);
    // The order of the ends depends on real timing, so they are sorted by channel before being
    // compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<int, PlayId>>{{1, streamed}, {3, once}, {4, twice}, {5, faded}}));
    for (int c : {1, 3, 4, 5}) EXPECT_FALSE(audio->isActive(c)) << c;
    // The faded channel plays again, at the volume it is given.
    audio->setVolume(5, 0.9);
    EXPECT_NE(audio->playSound(5, hum, kEndless), 0u);
    EXPECT_TRUE(audio->isActive(5));
    EXPECT_DOUBLE_EQ(audio->volume(5), 0.9);
}

TEST(NullAudio, FinitePlaysAndFadesEndAtTheNextDeliveryEndlessOnesWhenStopped) {
    NullAudio audio(8);
    Dispatcher dispatcher;
    std::vector<int> ended;
    audio.addFinishedListener([&](const ChannelFinished& n) { ended.push_back(n.channel); });
    const SoundHandle s = audio.loadSound(files().shortSound);
    audio.playSound(3, s, {0, 0});
    // The null backend mixes nothing and keeps no time, so two repeats end at the next delivery
    // just as a single play does. The endless play on 5 stays active, while the one on 6 ends
    // there because of its fade.
    audio.playSound(4, s, {2, 0});
    audio.playSound(5, s, kEndless);
    audio.playSound(6, s, kEndless);
    audio.playSound(7, s, {0, 0});
    audio.pause(7);
    audio.fadeOut(6, 200);
    audio.deliverFinished(dispatcher);
    EXPECT_EQ(ended, (std::vector<int>{3, 4, 6}));
    EXPECT_TRUE(audio.isActive(5));
    EXPECT_TRUE(audio.isActive(7)) << "a paused play does not run out";
    audio.resume(7);
    audio.stop(5);
    audio.deliverFinished(dispatcher);
    EXPECT_EQ(ended, (std::vector<int>{3, 4, 6, 5, 7})) << "the stop is noticed at once, the run-out at delivery";
}

TEST(AudioPump, DeliversOncePerFrameWhileItLives) {
    ManualClock clock;
    Runtime runtime(clock);
    // The first option asks for the null backend, as the name check confirms. With it a finite
    // play ends at the next delivery, so one frame is enough to see the pump at work.
    auto audio = openAudio(AudioConfig{true, 8});
    EXPECT_STREQ(audio->backendName(), "null");
    int ended = 0;
    audio->addFinishedListener([&](const ChannelFinished&) { ++ended; });
    const SoundHandle s = audio->loadSound(files().shortSound);
    {
        // Lives only to the end of this block; the frames run after it show that its end also
        // stops the deliveries.
        AudioPump pump(runtime, *audio);
        audio->playSound(3, s, {});
        EXPECT_EQ(ended, 0);
        runtime.runFrames(1);
        EXPECT_EQ(ended, 1);
    }
    audio->playSound(3, s, {});
    runtime.runFrames(2);
    EXPECT_EQ(ended, 1) << "no pump, no delivery";
}

}  // namespace
