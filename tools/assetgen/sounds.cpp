// Stand-in sounds: a short tone for every effect and a few seconds of notes for every music file.
// They are WAV data under the game's .mp3 names; the audio service reads a file by its content.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator.h"

namespace {

// Samples per second. The WAV header and the tone maths both use it, so pitch and length stay
// right if it changes.
constexpr int kRate = 22050;

// These paths are both the output location and the seed of the pitch, so renaming an entry also
// changes how it sounds.
const char* const kMusic[] = {
    "audios/MainMenu/mainmenu.mp3",
    "audios/InGame/ingame.mp3",
    "audios/InGame/ingame1.mp3",
};

const char* const kEffects[] = {
    "audios/MainMenu/mainclick.mp3",
    "audios/MainMenu/commonclick.mp3",
    "audios/MainMenu/secondaryclick.mp3",
    "audios/MainMenu/heroslide.mp3",
    "audios/MainMenu/levelupprogressfillloop.mp3",
    "audios/MainMenu/boosting.mp3",
    "audios/MainMenu/boosted.mp3",
    "audios/MainMenu/herounlock.mp3",
    "audios/MainMenu/levelup.mp3",
    "audios/MainMenu/lobbyplayerjoin.mp3",
    "audios/MainMenu/lobbytimer.mp3",
    "audios/MainMenu/statschooseclick.mp3",
    "audios/MainMenu/levelupanim.mp3",
    "audios/Character/shootnormal.mp3",
    "audios/Character/shootcoltpython.mp3",
    "audios/Character/shootlasershot.mp3",
    "audios/Character/shootjoe.mp3",
    "audios/Character/shooteye.mp3",
    "audios/Character/shoottuff.mp3",
    "audios/Character/shootkat.mp3",
    "audios/Character/shootlance.mp3",
    "audios/Character/shootlara.mp3",
    "audios/Character/shootkira.mp3",
    "audios/Character/runloop.mp3",
    "audios/Character/jump.mp3",
    "audios/Character/respawn.mp3",
    "audios/Character/death.mp3",
    "audios/Character/deathnew.mp3",
    "audios/Character/onhit.mp3",
    "audios/InGame/endtimer.mp3",
    "audios/InGame/gameover.mp3",
    "audios/InGame/listplayers.mp3",
};

// Low byte first, as WAV requires, whatever the byte order of the machine running this.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// 16-bit mono PCM.
void writeWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    std::string out;
    // Two bytes per sample, held in the header's 32-bit size field.
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    // This size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data chunk
    // header, then the samples.
    put32(out, 36 + bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    // Bytes per second, then bytes per sample frame and bits per sample; all three must change
    // together if the format does.
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, bytes);
    for (auto s : samples) put16(out, static_cast<std::uint16_t>(s));
    // Binary mode keeps sample bytes that look like line ends from being translated on Windows.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) throw std::runtime_error("cannot write " + file.string());
}

// A tone with short fades at both ends, so that a loop does not click.
void appendTone(std::vector<std::int16_t>& out, double hz, double seconds, double level) {
    // Rounds down: 0.15 seconds is 3307 samples, 0.25 seconds is 5512.
    const int n = static_cast<int>(seconds * kRate);
    // A fade lasts 220 samples, about 10 ms, but at most a quarter of the tone, so the two never
    // overlap. Under 4 samples it is 0, and neither branch below divides by it.
    const int edge = std::min(n / 4, kRate / 100);
    for (int i = 0; i < n; ++i) {
        double env = 1;
        if (i < edge) env = static_cast<double>(i) / edge;
        if (n - i < edge) env = static_cast<double>(n - i) / edge;
        // The phase restarts at 0 on each call, and the fades bring the level down around every
        // join between notes.
        const double v = std::sin(2 * std::numbers::pi * hz * i / kRate) * env * level;
        // Level must stay within 1 to fit 16 bits; 0.3 peaks at about 9830.
        out.push_back(static_cast<std::int16_t>(v * 32767));
    }
}

// Each file gets its own pitch, so a person can tell the stand-ins apart.
double pitchOf(const std::string& name) {
    // An FNV-1a hash, relying on 32-bit wraparound. It gives the same value on every run and
    // platform, so regenerated files keep their pitch.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // Picks one of 24 semitone steps starting at 330 Hz: step 12 is 660 Hz, step 23 about 1246 Hz.
    return 330.0 * std::pow(2.0, static_cast<double>(h % 24) / 12.0);
}

void generateSounds(const assetgen::Context& ctx) {
    for (const char* name : kEffects) {
        std::vector<std::int16_t> samples;
        appendTone(samples, pitchOf(name), 0.15, 0.3);
        writeWav(assetgen::outputFile(ctx, name), samples);
    }
    // Ratios to the base note: root, major third, fifth and octave. Played twice at a quarter
    // second each, they make a track of about two seconds.
    const double notes[] = {1.0, 1.25, 1.5, 2.0};
    for (const char* name : kMusic) {
        std::vector<std::int16_t> samples;
        // Halving puts music an octave below the range used for effects.
        const double base = pitchOf(name) / 2;
        for (int bar = 0; bar < 2; ++bar)
            for (double step : notes) appendTone(samples, base * step, 0.25, 0.2);
        writeWav(assetgen::outputFile(ctx, name), samples);
    }
}

}  // namespace

KR_ASSET_GENERATOR("sounds", generateSounds);
