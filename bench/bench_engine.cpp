// Cost of the amp chain per host sample: mono and stereo, per clip mode, at 1x
// and 16x. Each iteration runs one 256-frame block through the same entry
// points the audio callback uses, with scope slots as the plug-in passes them.
// The "host_sample" counter is the time per host sample (per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/amp_engine.h"

namespace {

constexpr int kBlockFrames = 256;

struct BenchSetup {
    std::unique_ptr<AmpEngine> engine = std::make_unique<AmpEngine>();
    std::vector<double> input[kLanes];
    std::vector<TapSlot> taps = std::vector<TapSlot>(kBlockFrames);

    BenchSetup(int clipMode, int factor) {
        if (!engine->init()) return;
        engine->oversampleFactor = factor;
        engine->updateAll();
        engine->setClipMode(clipMode);
        // A plucked-string-like signal: two partials with a slow decay, per lane.
        for (int lane = 0; lane < kLanes; ++lane) {
            input[lane].resize(kBlockFrames);
            for (int n = 0; n < kBlockFrames; ++n)
                input[lane][n] = 0.4 * std::sin(0.0257 * n + lane) + 0.1 * std::sin(0.171 * n);
        }
    }
};

void setCounters(benchmark::State& state) {
    state.counters["host_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Args: clip mode (0 Hard, 1 Soft, 2 Triode), oversampling factor.
void BM_ProcessMono(benchmark::State& state) {
    BenchSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (int n = 0; n < kBlockFrames; ++n) {
            double in = s.input[0][n], out;
            s.engine->processMono(&in, &out, &s.taps[n]);
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state);
}

void BM_ProcessStereo(benchmark::State& state) {
    BenchSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (int n = 0; n < kBlockFrames; ++n) {
            double in[kLanes] = {s.input[0][n], s.input[1][n]}, out[kLanes];
            s.engine->processStereo(in, out, &s.taps[n]);
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state);
}

void clipModesAndFactors(benchmark::internal::Benchmark* b) {
    b->ArgNames({"clip", "factor"});
    for (int factor : {1, 16})
        for (int mode : {kClipHard, kClipSoft, kClipTriode}) b->Args({mode, factor});
}

}  // namespace

BENCHMARK(BM_ProcessMono)->Apply(clipModesAndFactors);
BENCHMARK(BM_ProcessStereo)->Apply(clipModesAndFactors);
