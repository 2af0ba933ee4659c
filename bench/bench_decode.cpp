// Decoding one state frame of ten players with five shots and three hits, beside copying the same
// text (the floor any decoder pays to look at every character once).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "match/encode_decode.h"

namespace {

struct Fixture {
    std::map<std::string, std::string> letters;
    std::map<int, std::string> digits;
    std::string text;

    Fixture() {
        text = "[1700000000123";
        for (int p = 0; p < 10; ++p) {
            const char letter = static_cast<char>('A' + p);
            const std::string id = "5f3a9c0e7b21d4a6c8e0f1" + std::to_string(10 + p);
            letters[std::string(1, letter)] = id;
            digits[p] = id;
            text += letter + std::string("0") + std::to_string(12345 + p * 1111) + "004550" + "RL-MNO"[p % 6] + "100" +
                    "02" + "0" + std::to_string(p);
            if (p < 5) text += "K0" + std::to_string(p) + "012000004600" + (p % 2 ? "180" : "000");
            if (p >= 5 && p < 8) text += "P0" + std::to_string(p) + "013000004600000" + std::to_string(p - 5);
        }
        text += "]";
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_DecodeFrame(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        match::DecodedFrame frame = match::EncodeDecode::decodeFrame(f.text, f.letters, f.digits);
        benchmark::DoNotOptimize(frame);
    }
    const match::DecodedFrame check = match::EncodeDecode::decodeFrame(f.text, f.letters, f.digits);
    if (check.dataM.size() != 10 || check.shootData.size() != 5 || check.bulletData.size() != 3) {
        state.SkipWithError("the fixture frame does not decode to 10 players, 5 shots and 3 hits");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_DecodeFrame);

void BM_CopyFrameText(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::string copy = f.text;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_CopyFrameText);

}  // namespace

BENCHMARK_MAIN();
