// Cost of the engine's block chain per host sample, without the plug-in
// around it: mono and stereo, per clip mode, at 1x and 16x, one 256-frame
// block per iteration through processMonoBlock / processStereoBlock with scope
// slots, as the audio callback calls them, with the triode chain's SSE2
// build (isa 0) and its AVX build (isa 1, where the machine runs AVX; the
// plug-in takes it there). "host_sample" is the time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/amp_engine.h"
#include "engine/block_chain.h"

namespace {

using namespace ambrix;

constexpr int kBlockFrames = 256;

struct BenchSetup {
    std::unique_ptr<AmpEngine> engine = std::make_unique<AmpEngine>();
    std::vector<double> input[kLanes];
    std::vector<double> output[kLanes];
    std::vector<TapSlot> taps = std::vector<TapSlot>(kBlockFrames);

    BenchSetup(benchmark::State& state) {
        const int clipMode = static_cast<int>(state.range(0)), factor = static_cast<int>(state.range(1));
        if (!engine->init()) return;
        engine->chainInstructions = state.range(2) == 1 ? ChainInstructions::avx : ChainInstructions::sse2;
        engine->oversampleFactor = factor;
        engine->updateAll();
        engine->setClipMode(clipMode);
        // A plucked-string-like signal: two partials, per lane.
        for (int lane = 0; lane < kLanes; ++lane) {
            input[lane].resize(kBlockFrames);
            output[lane].resize(kBlockFrames);
            for (int n = 0; n < kBlockFrames; ++n)
                input[lane][n] = 0.4 * std::sin(0.0257 * n + lane) + 0.1 * std::sin(0.171 * n);
        }
    }
};

void setCounters(benchmark::State& state) {
    state.counters["host_sample"] = benchmark::Counter(
        kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: clip mode (0 Hard, 1 Soft, 2 Triode), oversampling factor, chain build.
void BM_EngineMonoBlock(benchmark::State& state) {
    BenchSetup s(state);
    for (auto _ : state) {
        s.engine->processMonoBlock(s.input[0].data(), s.output[0].data(), s.taps.data(), kBlockFrames);
        benchmark::DoNotOptimize(s.output[0].data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

void BM_EngineStereoBlock(benchmark::State& state) {
    BenchSetup s(state);
    for (auto _ : state) {
        s.engine->processStereoBlock(s.input[0].data(), s.input[1].data(), s.output[0].data(),
                                     s.output[1].data(), s.taps.data(), kBlockFrames);
        benchmark::DoNotOptimize(s.output[0].data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

void clipModesAndFactors(benchmark::internal::Benchmark* b) {
    b->ArgNames({"clip", "factor", "isa"});
    for (int isa = 0; isa < (block_chain::machineRunsAvx() ? 2 : 1); ++isa)
        for (int factor : {1, 16})
            for (int mode : {kClipHard, kClipSoft, kClipTriode}) b->Args({mode, factor, isa});
}

}  // namespace

BENCHMARK(BM_EngineMonoBlock)->Apply(clipModesAndFactors);
BENCHMARK(BM_EngineStereoBlock)->Apply(clipModesAndFactors);
