// Decoding one state frame of ten players with five shots and three hits, as the receiver does
// every frame (into the frame it keeps), beside copying the same text (the floor any decoder pays
// to look at every character once). "allocs" counts heap allocations per decode.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "match/encode_decode.h"
#include "support/allocations.h"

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
    match::DecodedFrame frame;
    match::EncodeDecode::decodeFrame(f.text, f.letters, f.digits, frame);
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        match::EncodeDecode::decodeFrame(f.text, f.letters, f.digits, frame);
        benchmark::DoNotOptimize(frame);
    }
    bench::reportAllocations(state, before);
    if (frame.dataM.size() != 10 || frame.shootData.size() != 5 || frame.bulletData.size() != 3) {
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

// The payload of the shot intent, sent with every shot.
void BM_EncodeShot(benchmark::State& state) {
    const nlohmann::json record = {{"a", 180}};
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        auto text = match::EncodeDecode::encode(record);
        benchmark::DoNotOptimize(text);
    }
    bench::reportAllocations(state, before);
    if (match::EncodeDecode::encode(record) != "s180e") state.SkipWithError("the shot payload is not s180e");
}
BENCHMARK(BM_EncodeShot);

}  // namespace

BENCHMARK_MAIN();
