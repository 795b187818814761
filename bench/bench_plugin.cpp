// Cost of the whole plug-in per host block: AmpPlugin::processReplacing on
// 256-frame blocks, parameters applied, taps and scope slots as a host sees
// them. The "realtime" counter is seconds of 48 kHz audio processed per
// second of one core (256 / 48000 s per block divided by the time per block);
// "host_sample" is the time per frame.
//
// BM_InstanceHeap counts the bytes one instance takes from the heap with the
// test suite's allocation counter (not in sanitized builds, which own malloc).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "shell/amp_plugin.h"
#if AMBRIX_COUNTS_ALLOCATIONS
#include "tests/support/allocation_counter.h"
#endif

namespace {

constexpr int kBlockFrames = 256;
constexpr double kHostRate = 48000.0;  // Hz, the plug-in's default rate
// The test signal: a pluck every half second, two seconds in all, cycled.
constexpr int kPluckFrames = 24000;
constexpr int kSignalFrames = 4 * kPluckFrames;
constexpr double kPeak = 0.25;           // -12 dBFS
constexpr double kPluckDecay = 4.0;      // 1/s, exponential decay of each pluck
constexpr double kPluckHz[4] = {82.41, 110.0, 146.83, 196.0};  // E2 A2 D3 G3
// Partials 1, 2, 3 at these amplitudes; their sum scales the peak to kPeak.
constexpr double kPartials[3] = {1.0, 0.5, 0.25};
constexpr double kPartialSum = kPartials[0] + kPartials[1] + kPartials[2];
constexpr double kRightPhase = 0.3;  // rad, the right channel's offset

vst::intptr VST_CALL benchHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*,
                               float) {
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

// A plucked string: fundamental plus two weaker partials, decaying; both
// channels carry the same pluck, the right one slightly phase shifted.
std::vector<float> pluckedSignal(int channel) {
    const double twoPi = 2.0 * std::acos(-1.0);
    std::vector<float> x(kSignalFrames);
    for (int n = 0; n < kSignalFrames; ++n) {
        const int pluck = n / kPluckFrames;
        const double t = (n - pluck * kPluckFrames) / kHostRate;
        const double f = kPluckHz[pluck];
        const double phase = twoPi * f * t + kRightPhase * channel;
        double v = 0.0;
        for (int k = 0; k < 3; ++k) v += kPartials[k] * std::sin((k + 1) * phase);
        x[n] = static_cast<float>(kPeak / kPartialSum * v * std::exp(-kPluckDecay * t));
    }
    return x;
}

struct PluginSetup {
    std::unique_ptr<ambrix::AmpPlugin> plugin = std::make_unique<ambrix::AmpPlugin>(benchHost);
    std::vector<float> input[2] = {pluckedSignal(0), pluckedSignal(1)};
    std::vector<float> output[2] = {std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames)};
    int position = 0;  // frame of the signal the next block starts at

    // Program 0 with Oversmpl, Channels and Clip as given (normalized values).
    PluginSetup(float oversample, float channels, float clip) {
        plugin->setParameter(ambrix::kOversample, oversample);
        plugin->setParameter(ambrix::kChannels, channels);
        plugin->setParameter(ambrix::kClip, clip);
        block();  // applies the parameters (and the redesign they cause)
    }

    void block() {
        float* inputs[2] = {input[0].data() + position, input[1].data() + position};
        float* outputs[2] = {output[0].data(), output[1].data()};
        plugin->processReplacing(inputs, outputs, kBlockFrames);
        position = (position + kBlockFrames) % kSignalFrames;
    }
};

// Args: Oversmpl (0 = 1x, 1 = 16x), Channels (0 mono, 1 stereo), clip mode
// (0 Hard, 1 Soft, 2 Triode; sent as the normalized values 0, 0.5, 1).
void BM_PluginBlock(benchmark::State& state) {
    const float clipValues[3] = {0.0f, 0.5f, 1.0f};  // Hard, Soft, Triode
    PluginSetup s(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)),
                  clipValues[state.range(2)]);
    for (auto _ : state) {
        s.block();
        benchmark::DoNotOptimize(s.output[0].data());
        benchmark::DoNotOptimize(s.output[1].data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(kBlockFrames / kHostRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["host_sample"] = benchmark::Counter(
        kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Program 0 ("Default", Triode) at 1x and 16x, mono and stereo; then the
// same with Clip "Hard".
BENCHMARK(BM_PluginBlock)
    ->ArgNames({"oversmpl", "channels", "clip"})
    ->Args({0, 0, 2})
    ->Args({0, 1, 2})
    ->Args({1, 0, 2})
    ->Args({1, 1, 2})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0});

#if AMBRIX_COUNTS_ALLOCATIONS
// Heap bytes of one instance as the entry point makes it (object, tap slots,
// triode stages), and the object's own size.
void BM_InstanceHeap(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<ambrix::AmpPlugin> plugin;
        {
            alloccount::Counter counter;
            plugin = std::make_unique<ambrix::AmpPlugin>(benchHost);
            bytes = counter.bytes();
        }
        benchmark::DoNotOptimize(plugin.get());
    }
    state.counters["heap_bytes"] = static_cast<double>(bytes);
    state.counters["object_bytes"] = static_cast<double>(sizeof(ambrix::AmpPlugin));
    state.counters["tap_slot_bytes"] = static_cast<double>(sizeof(TapSlot));
}
BENCHMARK(BM_InstanceHeap)->Iterations(1);
#endif

}  // namespace
