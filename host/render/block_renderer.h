// The processing loop: a source through a prepared plug-in, block by block
// as a host's audio thread would, into an output. The files are read and
// written on a thread of their own (io_thread.h), a few chunks ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/render/audio_output.h"
#include "host/render/audio_source.h"
#include "host/vst_host.h"

namespace render {

// Peak and energy of a signal, over every channel.
struct Level {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::uint64_t count = 0;          // samples (frames x channels)
    std::uint64_t overFullScale = 0;  // samples beyond +-1
    void add(const float* samples, std::size_t count);
    double peakDb() const;  // dBFS; -inf for silence
    double rmsDb() const;   // dBFS
};

struct RenderResult {
    std::uint64_t frames = 0;  // written, = input frames
    double seconds = 0.0;      // wall time of the loop
    int latency = 0;           // initialDelay as read after the first block
    Level input;
    Level output;
    // A mono file: samples at which the right output lane, not written,
    // differed from the left.
    std::uint64_t rightDiffered = 0;
};

// Now and then during the loop: frames fed so far and in all (the source's
// length plus the compensation, or kUnknownLength).
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct StreamPlan {
    int blockSize = 256;              // frames per processReplacing call, 1..65536
    bool compensate = false;
    std::vector<int> outputChannels;  // plug-in outputs picked, from 1; empty: the default
    int fileChannels = 2;             // 1 (the left output lane) or 2
};

// Runs the plug-in over the whole source, its channels as plugin_channels.h
// routes them for the channel counts it reports once resumed. The plug-in
// must be opened, set to the source's rate and to the block size, and
// resumed. With compensate, the reported latency's worth of leading output
// is dropped and as much silence is fed after the input, so the output
// keeps the input's length and lines up with it. Every call to
// processReplacing has blockSize frames but the last. Every buffer is made
// before the first block.
RenderResult renderStream(host::PluginInstance& plugin, AudioSource& source, const StreamPlan& plan,
                          OutputFile& output, const ProgressReport& progress);

}  // namespace render
