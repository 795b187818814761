/*
 * Generates a sine, runs it through the plug-in block by block and records the number of blocks
 * and the output peak. The worker thread and processBlocks share one routine and with it the phase
 * and the buffers, which no lock protects, so only one of them may be at work at a time.
 */
#include "host/gui_common/audio_feeder.h"

#include <chrono>
#include <cmath>

namespace host::gui {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

AudioFeeder::AudioFeeder(PluginInstance& instance, float rate, int frames, TestSignal testSignal)
    : plugin(instance), sampleRate(rate), blockSize(frames > 0 ? frames : 1), signal(testSignal) {
    for (int c = 0; c < 2; ++c) {
        inputs[c].assign(static_cast<std::size_t>(blockSize), 0.0f);
        outputs[c].assign(static_cast<std::size_t>(blockSize), 0.0f);
    }
}

AudioFeeder::~AudioFeeder() { stop(); }

void AudioFeeder::start() {
    // A second start must not get past here: assigning to a std::thread that is still joinable
    // ends the process.
    if (running.exchange(true)) return;
    worker = std::thread([this] { run(); });
}

void AudioFeeder::stop() {
    running = false;
    if (worker.joinable()) worker.join();
}

void AudioFeeder::processBlocks(int count) {
    for (int i = 0; i < count; ++i) processOneBlock();
}

void AudioFeeder::processOneBlock() {
    const double cyclesPerFrame = signal.frequencyHz / sampleRate;
    for (int n = 0; n < blockSize; ++n) {
        const float v = signal.amplitude * static_cast<float>(std::sin(kTwoPi * phase));
        inputs[0][static_cast<std::size_t>(n)] = v;
        inputs[1][static_cast<std::size_t>(n)] = v;
        phase += cyclesPerFrame;
        // The phase carries over from block to block, so the sine has no jump at their borders.
        // One subtraction is enough while the frequency is below the sample rate.
        if (phase >= 1.0) phase -= 1.0;
    }
    float* in[2] = {inputs[0].data(), inputs[1].data()};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    plugin.processReplacing(in, out, blockSize);
    float blockPeak = peak.load();
    for (int c = 0; c < 2; ++c)
        for (float v : outputs[c])
            if (std::fabs(v) > blockPeak) blockPeak = std::fabs(v);
    peak = blockPeak;
    ++blocks;
}

void AudioFeeder::run() {
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(blockSize / static_cast<double>(sampleRate)));
    auto due = Clock::now();
    while (running.load()) {
        processOneBlock();
        // Counted from the previous due time, not from now, so a late block is caught up by the
        // next ones.
        due += blockDuration;
        std::this_thread::sleep_until(due);
    }
}

}  // namespace host::gui
