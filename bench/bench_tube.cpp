// Per-host-sample cost of the clip stages with and without 16x oversampling,
// and the cost of a full redesign (dominated by the triode tables), which runs
// on the audio thread whenever the rate or the oversampling changes.
#include "engine/amp_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;

std::vector<double> guitarLikeInput() {
    std::vector<double> x(kBlock);
    for (int n = 0; n < kBlock; ++n)
        x[n] = 0.3 * std::sin(0.0571 * n) + 0.1 * std::sin(0.31 * n + 1.0);
    return x;
}

std::unique_ptr<AmpEngine> makeEngine(int clipMode, int factor) {
    std::unique_ptr<AmpEngine> e(new AmpEngine());
    e->init();
    e->setClipMode(clipMode);
    e->oversampleFactor = factor;
    e->updateAll();
    e->drive = 80;
    return e;
}

// args: clip mode, oversampling factor, channels
void BM_ProcessPerHostSample(benchmark::State& state) {
    const int clipMode = static_cast<int>(state.range(0));
    const int factor = static_cast<int>(state.range(1));
    const bool stereo = state.range(2) == 2;
    std::unique_ptr<AmpEngine> e = makeEngine(clipMode, factor);
    const std::vector<double> input = guitarLikeInput();
    TapSlot slots[kBlock];
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            if (stereo) {
                double in[2] = {input[n], -input[n]}, out[2];
                e->processStereo(in, out, &slots[n]);
                benchmark::DoNotOptimize(out[0]);
            } else {
                double in = input[n], out;
                e->processMono(&in, &out, &slots[n]);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessPerHostSample)
    ->ArgNames({"clip", "factor", "ch"})
    ->Args({kClipTriode, 1, 1})
    ->Args({kClipHard, 16, 1})
    ->Args({kClipHard, 16, 2})
    ->Args({kClipTriode, 16, 1})
    ->Args({kClipTriode, 16, 2});

// The triode stage function alone, per call.
void BM_TubeStageCall(benchmark::State& state) {
    std::unique_ptr<AmpEngine> e = makeEngine(kClipTriode, 1);
    const std::vector<double> input = guitarLikeInput();
    TapSlot slot;
    e->tapBuffer = &slot;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            double v = 10.0 * input[n];
            AmpEngine::tubeStage(e.get(), &v, 0);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_TubeStageCall);

// Up and down by 16 for one channel, without the chain.
void BM_OversamplerRoundTrip(benchmark::State& state) {
    Oversampler up, down;
    up.init();
    down.init();
    const std::vector<double> input = guitarLikeInput();
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            double sub[kOversampleFactor];
            up.upsample(input[n], sub);
            benchmark::DoNotOptimize(down.downsample(sub));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_OversamplerRoundTrip);

// One redesign at 48000 Hz (factor 1) and at 768000 Hz (48000 x 16).
void BM_UpdateAll(benchmark::State& state) {
    std::unique_ptr<AmpEngine> e = makeEngine(kClipTriode, static_cast<int>(state.range(0)));
    for (auto _ : state) e->updateAll();
}
BENCHMARK(BM_UpdateAll)->ArgName("factor")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TubeDesign(benchmark::State& state) {
    std::unique_ptr<AmpEngine> e = makeEngine(kClipTriode, 1);
    e->tubeModel.designRate = static_cast<double>(state.range(0));
    for (auto _ : state) e->tubeModel.design();
}
BENCHMARK(BM_TubeDesign)->ArgName("rate")->Arg(48000)->Arg(768000)->Unit(benchmark::kMillisecond);

}  // namespace
