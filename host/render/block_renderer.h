// The processing loop: an input in memory through a prepared plug-in, block
// by block as a host's audio thread would, into an output file.
#pragma once

#include <cstddef>
#include <string>

#include "host/render/audio_file.h"
#include "host/vst_host.h"

namespace render {

// Peak and energy of a signal, over every channel.
struct Level {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::size_t count = 0;  // samples (frames x channels)
    void add(float s);
    double peakDb() const;  // dBFS; -inf for silence
    double rmsDb() const;   // dBFS
};

struct RenderResult {
    std::size_t frames = 0;  // written, = input frames
    double seconds = 0.0;    // wall time of the loop
    int latency = 0;         // initialDelay as read after the first block
    Level input;
    Level output;
};

// A one-line progress bar on stderr, drawn only when enabled (a terminal).
class ProgressBar {
public:
    ProgressBar(bool enabled, std::string label);
    ~ProgressBar();
    void update(double fraction);  // 0..1; redraws when the percentage moves
    void finish();                 // erases the bar

private:
    bool enabled;
    std::string label;
    int shown = -1;
};

// Runs the plug-in over the whole input: mono input feeds both plug-in
// inputs; the output file gets both plug-in outputs. The plug-in must be
// opened, set to the input's rate and to blockSize, and resumed. With
// compensate, the reported latency's worth of leading output is dropped and
// as much silence is fed after the input, so the output keeps the input's
// length and lines up with it.
RenderResult renderBlocks(host::PluginInstance& plugin, const AudioData& input, int blockSize,
                          bool compensate, OutputFile& output, ProgressBar& progress);

}  // namespace render
