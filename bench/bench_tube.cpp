// The engine's parts on their own: the designs a host rate change runs (on
// the control thread, ahead of any switch) and what an Oversmpl switch still
// runs on the audio thread (installing them), one triode stage per sample,
// and the 16x resampling of a host frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/amp_engine.h"

namespace {

using namespace ambrix;

constexpr int kBlock = 256;

std::vector<double> guitarLikeInput(double amplitude) {
    std::vector<double> x(kBlock);
    for (int n = 0; n < kBlock; ++n)
        x[n] = amplitude * (0.3 * std::sin(0.0571 * n) + 0.1 * std::sin(0.31 * n + 1.0));
    return x;
}

std::unique_ptr<AmpEngine> makeEngine() {
    auto e = std::make_unique<AmpEngine>();
    e->init();
    return e;
}

// Both oversampling settings' designs for a new host rate: the triode tables
// dominate. Alternates between two rates so that each call designs.
void BM_PrepareRunningRates(benchmark::State& state) {
    auto e = makeEngine();
    const double rates[2] = {44100.0, 48000.0};
    int turn = 0;
    for (auto _ : state) {
        e->sampleRate = rates[turn ^= 1];
        e->prepareRunningRates();
    }
}
BENCHMARK(BM_PrepareRunningRates)->Unit(benchmark::kMillisecond);

// What an Oversmpl switch runs in the audio callback: installing the prepared
// designs of the other setting (and the tone-stack change-over).
void BM_UpdateAllPrepared(benchmark::State& state) {
    auto e = makeEngine();
    for (auto _ : state) {
        e->oversampleFactor = e->oversampleFactor == 1 ? kOversampleFactor : 1;
        e->updateAll();
    }
}
BENCHMARK(BM_UpdateAllPrepared)->Unit(benchmark::kMicrosecond);

// One triode table design at 48000 Hz (factor 1) and at 768000 Hz (16x).
void BM_TubeDesign(benchmark::State& state) {
    auto e = makeEngine();
    auto tables = std::make_unique<TriodeTables>();
    for (auto _ : state) e->tubeModel.design(static_cast<double>(state.range(0)), *tables);
}
BENCHMARK(BM_TubeDesign)->ArgName("rate")->Arg(48000)->Arg(768000)->Unit(benchmark::kMillisecond);

// One triode stage instance per sample (lanes 1), and two side by side (2):
// the chain's longest recurrence.
void BM_TriodeEvaluate(benchmark::State& state) {
    auto e = makeEngine();
    const std::vector<double> input = guitarLikeInput(100.0);  // grid volts
    const TubeModel& m = e->tubeModel;
    double cathode = m.stages[0].cathode;
    LanePair cathodes = makeLanes<2>(cathode, cathode);
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            if (state.range(0) == 1)
                benchmark::DoNotOptimize(m.evaluate<1>(input[n], cathode));
            else
                benchmark::DoNotOptimize(m.evaluate<2>(makeLanes<2>(input[n], -input[n]), cathodes));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_TriodeEvaluate)->ArgName("lanes")->Arg(1)->Arg(2);

// Up by 16 and down again for one host frame, without the chain: mono, and
// stereo (both lanes side by side), downsampling three frames per call as
// the block chain does.
void BM_OversamplerRoundTrip(benchmark::State& state) {
    constexpr int kBatch = Oversampler::kMaxDownsampleFrames;
    constexpr int kFrames = kBatch * 85;
    Oversampler records[2][2];  // [up, down][lane]
    for (auto& direction : records)
        for (Oversampler& o : direction) o.init();
    Oversampler* const up[2] = {&records[0][0], &records[0][1]};
    Oversampler* const down[2] = {&records[1][0], &records[1][1]};
    Oversampler* const upMono[1] = {up[0]};
    Oversampler* const downMono[1] = {down[0]};
    const std::vector<double> input = guitarLikeInput(1.0);
    const bool stereo = state.range(0) == 2;
    for (auto _ : state) {
        for (int n = 0; n < kFrames; n += kBatch) {
            if (stereo) {
                LanePair sub[kBatch * kOversampleFactor], y[kBatch];
                for (int f = 0; f < kBatch; ++f)
                    Oversampler::upsample<2>(up, makeLanes<2>(input[n + f], -input[n + f]),
                                             sub + f * kOversampleFactor);
                Oversampler::downsample<2, kBatch>(down, sub, y);
                benchmark::DoNotOptimize(y);
            } else {
                double sub[kBatch * kOversampleFactor], y[kBatch];
                for (int f = 0; f < kBatch; ++f)
                    Oversampler::upsample<1>(upMono, input[n + f], sub + f * kOversampleFactor);
                Oversampler::downsample<1, kBatch>(downMono, sub, y);
                benchmark::DoNotOptimize(y);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OversamplerRoundTrip)->ArgName("lanes")->Arg(1)->Arg(2);

}  // namespace
