/*
 * Runs a source through the plug-in in blocks and hands the result to the output, with helpers
 * that gather a signal's peak and energy and turn them into decibels. In the loop, IoThread
 * supplies input lanes and lends output space, PluginChannels connects these to the plug-in, and
 * commit passes on what was processed, less the frames to skip. The plug-in's delay is read after
 * the first block; with compensation it sets both the output dropped at the start and the silence
 * fed at the end.
 */
#include "host/render/block_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "host/render/io_thread.h"
#include "host/render/plugin_channels.h"

namespace render {

void Level::add(const float* samples, std::size_t n) {
    // Four running sums and peaks, so that no sample waits for the one before.
    constexpr std::size_t kWays = 4;
    double sums[kWays] = {}, peaks[kWays] = {};
    std::uint64_t over = 0;
    std::size_t i = 0;
    for (; i + kWays <= n; i += kWays)
        for (std::size_t k = 0; k < kWays; ++k) {
            const double x = samples[i + k];
            const double magnitude = std::fabs(x);
            peaks[k] = magnitude > peaks[k] ? magnitude : peaks[k];
            over += magnitude > 1.0;
            sums[k] += x * x;
        }
    // The one to three samples left over go into the first way; the merge below makes the split
    // irrelevant.
    for (; i < n; ++i) {
        const double x = samples[i];
        const double magnitude = std::fabs(x);
        peaks[0] = magnitude > peaks[0] ? magnitude : peaks[0];
        over += magnitude > 1.0;
        sums[0] += x * x;
    }
    for (std::size_t k = 0; k < kWays; ++k) {
        peak = std::max(peak, peaks[k]);
        sumOfSquares += sums[k];
    }
    overFullScale += over;
    count += n;
}

double Level::peakDb() const {
    return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

double Level::rmsDb() const {
    // An empty level would otherwise divide 0 by 0. The mean square is a power, hence 10 and not
    // 20: a constant 0.5 gives 0.25, about -6 dB, the same as its peak.
    if (count == 0 || sumOfSquares <= 0.0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sumOfSquares / static_cast<double>(count));
}

namespace {
constexpr int kLanes = IoThread::kLanes;
constexpr std::uint64_t kProgressFrames = 1 << 15;  // frames between reports
}  // namespace

RenderResult renderStream(host::PluginInstance& plugin, AudioSource& source, const StreamPlan& plan,
                          OutputFile& output, const ProgressReport& progress) {
    RenderResult result;
    const int sourceLanes = source.channels();
    const std::size_t block = static_cast<std::size_t>(plan.blockSize);
    const int pluginOutputs = plugin.effect()->numOutputs;
    PluginChannels channels(
        routeChannels(plugin.effect()->numInputs, pluginOutputs, sourceLanes, plan.outputChannels),
        pluginOutputs, block);

    IoThread files(source, output, plan.fileChannels, block, result);
    // The last block of the input, topped up with the compensation's silence.
    std::vector<float> tail[kLanes] = {std::vector<float>(block), std::vector<float>(block)};

    std::uint64_t total = source.knownFrames();
    std::uint64_t fed = 0;
    std::uint64_t nextReport = kProgressFrames;
    std::uint64_t silenceLeft = 0;  // frames of silence still to feed after the input
    std::uint64_t toDrop = 0;
    bool inputEnded = false;
    bool latencyRead = false;
    const auto started = std::chrono::steady_clock::now();
    if (progress) progress(0, total);

    while (true) {
        std::size_t frames = 0;
        const float* read[kLanes] = {tail[0].data(), tail[1].data()};
        if (!inputEnded) {
            frames = files.input(block, read);
            // A short block marks the end, and input() is not called again.
            inputEnded = frames < block;
        }
        // An input shorter than one block goes through unpadded, as the latency is still unknown;
        // its silence follows in later passes.
        if (inputEnded && latencyRead && silenceLeft > 0 && frames < block) {
            const std::size_t fill =
                static_cast<std::size_t>(std::min<std::uint64_t>(block - frames, silenceLeft));
            for (int lane = 0; lane < sourceLanes; ++lane) {
                std::copy(read[lane], read[lane] + frames, tail[lane].begin());
                std::fill(tail[lane].begin() + frames, tail[lane].begin() + frames + fill, 0.0f);
                read[lane] = tail[lane].data();
            }
            frames += fill;
            silenceLeft -= fill;
        }
        if (frames == 0) break;

        float* lanes[kLanes];
        files.outputSpace(frames, lanes);
        channels.connect(read, lanes, frames);
        plugin.processReplacing(channels.inputs(), channels.outputs(), static_cast<int>(frames));
        channels.complete(lanes, frames);

        if (!latencyRead) {
            // The first block applies the settings, so only now is the delay final.
            latencyRead = true;
            // Clamped because a negative delay would become a huge unsigned count below.
            result.latency = std::max(0, plugin.initialDelay());
            if (plan.compensate) {
                // Equal counts keep the length: with 256-frame blocks, 600 input frames and a
                // latency of 300, the calls take 256, 256, 88 + 168 and 132 frames; 900 less 300
                // dropped leaves 600.
                toDrop = silenceLeft = static_cast<std::uint64_t>(result.latency);
                if (total != kUnknownLength) total += silenceLeft;
            }
        }

        // A latency longer than a block is dropped over several: 300 takes 256 frames, then 44.
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(toDrop, frames));
        toDrop -= skip;
        files.commit(skip, frames);
        result.frames += frames - skip;
        fed += frames;
        if (fed >= nextReport) {
            nextReport = fed + kProgressFrames;
            if (progress) progress(fed, total);
        }
    }
    files.finish();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Ends on done equal to total, even if the length was unknown or wrong.
    if (progress) progress(fed, fed);
    return result;
}

}  // namespace render
