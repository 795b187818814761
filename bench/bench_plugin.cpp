// Cost of the whole plug-in per host block: AmpPlugin::processReplacing on
// 256-frame blocks of a plucked-string signal at 48 kHz, parameters applied,
// taps and scope slots as a host sees them.
//
// BM_PluginBlock: "realtime" is seconds of audio processed per second of one
// core (256 / 48000 s per block divided by the time per block); "host_sample"
// the time per frame. BM_StereoOverMono: the stereo cost over the mono cost.
// BM_SwitchBlock: the block in which the host switches Oversmpl, Amp, Mod or
// Clip, in CPU ms and over a plain block. Every figure of the engine's speed
// goals in one run, on one pinned core, in 21 interleaved rounds:
//
//   taskset -c 2 ambrix-bench --benchmark_filter='PluginBlock|StereoOverMono|SwitchBlock'
//       --benchmark_repetitions=21 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// BM_InstanceHeap counts the bytes one instance takes from the heap with the
// test suite's allocation counter (not in sanitized builds, which own malloc).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/amp_plugin.h"
#if AMBRIX_COUNTS_ALLOCATIONS
#include "tests/support/allocation_counter.h"
#endif
#include "engine/design_passes.h"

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

// CPU time of the calling thread, in seconds: a switch block's cost without
// the time the thread was preempted.
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The normalized Clip values of Hard, Soft and Triode.
constexpr float kClipValues[3] = {0.0f, 0.5f, 1.0f};

// Args: Oversmpl (0 = 1x, 1 = 16x), Channels (0 mono, 1 stereo), clip mode
// (0 Hard, 1 Soft, 2 Triode; sent as the normalized values 0, 0.5, 1).
void BM_PluginBlock(benchmark::State& state) {
    PluginSetup s(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)),
                  kClipValues[state.range(2)]);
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

// Stereo cost over mono cost at 1x: a mono and a stereo instance take turns
// on the same signal, one block each per iteration, so that both see the
// same conditions. Arg: clip mode. Counter stereo_over_mono.
void BM_StereoOverMono(benchmark::State& state) {
    const float clip = kClipValues[state.range(0)];
    PluginSetup mono(0.0f, 0.0f, clip);
    PluginSetup stereo(0.0f, 1.0f, clip);
    double monoSeconds = 0.0, stereoSeconds = 0.0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        mono.block();
        const double t1 = threadSeconds();
        stereo.block();
        const double t2 = threadSeconds();
        monoSeconds += t1 - t0;
        stereoSeconds += t2 - t1;
        benchmark::ClobberMemory();
    }
    state.counters["stereo_over_mono"] = monoSeconds > 0.0 ? stereoSeconds / monoSeconds : 0.0;
}
BENCHMARK(BM_StereoOverMono)->ArgName("clip")->Arg(0)->Arg(2);

// The block in which the host switches a setting, against the plain blocks
// of the same setting. Each iteration writes the setting (alternating between
// two values) and times the block that applies it, then one plain block.
// Counters: worst_ms, the costliest switch block (CPU ms; 256 frames at
// 48 kHz have a budget of 5.33 ms); over_plain, the largest ratio of a
// value's worst switch block to its median plain block; design_passes, the
// design work per switch block (zero when every design was made ahead).
//
// Args: what switches (0 Oversmpl, starting at 1x; 1 Amp, 2 Mod, 3 Clip, at
// 16x), channels (0 mono, 1 stereo). Program 0 otherwise.
void BM_SwitchBlock(benchmark::State& state) {
    struct Toggle {
        int index;
        float values[2];
    };
    const Toggle toggles[4] = {
        {ambrix::kOversample, {1.0f, 0.0f}},
        {ambrix::kAmp, {0.0f, 1.0f}},   // Calif, back to Tweed
        {ambrix::kMod, {0.0f, 1.0f}},   // Hot, back to Clean
        {ambrix::kClip, {0.0f, 1.0f}},  // Hard, back to Triode
    };
    const Toggle& toggle = toggles[state.range(0)];
    const float oversample = state.range(0) == 0 ? 0.0f : 1.0f;
    PluginSetup s(oversample, static_cast<float>(state.range(1)), kClipValues[2]);
    s.block();
    // Per value switched to: its plain blocks and its worst switch block.
    std::vector<double> plain[2];
    for (std::vector<double>& p : plain) p.reserve(1 << 15);
    double worst[2] = {0.0, 0.0};
    std::uint32_t passes = 0;
    std::int64_t switches = 0;
    for (auto _ : state) {
        const int value = static_cast<int>(switches & 1);
        s.plugin->setParameter(toggle.index, toggle.values[value]);
        const std::uint32_t before = ambrix::designPassCount();
        const double t0 = threadSeconds();
        s.block();
        const double t1 = threadSeconds();
        passes += ambrix::designPassCount() - before;
        s.block();
        const double t2 = threadSeconds();
        worst[value] = std::max(worst[value], t1 - t0);
        if (plain[value].size() < plain[value].capacity()) plain[value].push_back(t2 - t1);
        ++switches;
        benchmark::ClobberMemory();
    }
    double overPlain = 0.0;
    for (int value = 0; value < 2; ++value) {
        const double typical = median(plain[value]);
        if (typical > 0.0) overPlain = std::max(overPlain, worst[value] / typical);
    }
    state.counters["worst_ms"] = 1e3 * std::max(worst[0], worst[1]);
    state.counters["over_plain"] = overPlain;
    state.counters["design_passes"] = switches ? static_cast<double>(passes) / switches : 0.0;
}
BENCHMARK(BM_SwitchBlock)
    ->ArgNames({"switch", "channels"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0});

// The comparison with another amp plug-in is not made here: this
// program runs only our own code.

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
    state.counters["tap_slot_bytes"] = static_cast<double>(sizeof(ambrix::TapSlot));
}
BENCHMARK(BM_InstanceHeap)->Iterations(1);
#endif

}  // namespace
