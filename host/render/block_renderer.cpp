#include "host/render/block_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace render {

void Level::add(float s) {
    const double x = s;
    peak = std::max(peak, std::fabs(x));
    sumOfSquares += x * x;
    ++count;
}

double Level::peakDb() const {
    return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

double Level::rmsDb() const {
    if (count == 0 || sumOfSquares <= 0.0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sumOfSquares / static_cast<double>(count));
}

// ---------------------------------------------------------------- progress

namespace {
constexpr int kBarWidth = 32;  // characters between the brackets
}

ProgressBar::ProgressBar(bool on, std::string text) : enabled(on), label(std::move(text)) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(double fraction) {
    if (!enabled) return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown) return;
    shown = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label.c_str(), std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!enabled || shown < 0) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown = -1;
}

// ---------------------------------------------------------------- loop

namespace {
constexpr int kLanes = 2;  // the plug-in's stereo pair, and the output file's channels
}

RenderResult renderBlocks(host::PluginInstance& plugin, const AudioData& input, int blockSize,
                          bool compensate, OutputFile& output, ProgressBar& progress) {
    RenderResult result;
    const std::size_t inputFrames = input.frames();
    const int inputChannels = input.channels;
    const bool oneOutput = plugin.effect()->numOutputs < kLanes;

    std::vector<float> in[kLanes], out[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
        in[lane].assign(blockSize, 0.0f);
        out[lane].assign(blockSize, 0.0f);
    }
    std::vector<float> interleaved(static_cast<std::size_t>(blockSize) * kLanes);
    // A mono input is the same signal on both plug-in inputs.
    float* inputs[kLanes] = {in[0].data(), inputChannels == kLanes ? in[1].data() : in[0].data()};
    float* outputs[kLanes] = {out[0].data(), out[1].data()};

    for (float s : input.samples) result.input.add(s);

    std::size_t total = inputFrames;  // frames to feed; grows by the latency when compensating
    std::size_t toDrop = 0;
    bool latencyRead = false;
    const auto started = std::chrono::steady_clock::now();

    for (std::size_t done = 0; done < total;) {
        const int frames = static_cast<int>(std::min<std::size_t>(blockSize, total - done));
        for (int lane = 0; lane < std::min(inputChannels, kLanes); ++lane)
            for (int n = 0; n < frames; ++n) {
                const std::size_t frame = done + n;
                in[lane][n] = frame < inputFrames ? input.samples[frame * inputChannels + lane] : 0.0f;
            }

        plugin.processReplacing(inputs, outputs, frames);
        if (oneOutput) std::copy(out[0].begin(), out[0].begin() + frames, out[1].begin());

        if (!latencyRead) {
            // The first block applies the settings, so only now is the delay final.
            latencyRead = true;
            result.latency = std::max(0, plugin.initialDelay());
            if (compensate) {
                toDrop = static_cast<std::size_t>(result.latency);
                total += toDrop;
            }
        }

        std::size_t kept = 0;
        for (int n = 0; n < frames; ++n) {
            if (toDrop > 0) {
                --toDrop;
                continue;
            }
            for (int lane = 0; lane < kLanes; ++lane) {
                interleaved[kept * kLanes + lane] = out[lane][n];
                result.output.add(out[lane][n]);
            }
            ++kept;
        }
        output.write(interleaved.data(), kept);
        result.frames += kept;
        done += frames;
        progress.update(static_cast<double>(done) / static_cast<double>(total));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.finish();
    return result;
}

}  // namespace render
