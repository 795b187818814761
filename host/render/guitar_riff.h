// The built-in test signal: a guitar DI track (a short riff of chords and
// single notes on plucked strings), synthesized so that rendering needs no
// input file. Deterministic: the same rate gives the same samples on every run
// and every machine.
#pragma once

#include <vector>

namespace render {

// Length of the riff in seconds and its peak level in dBFS.
constexpr double kRiffSeconds = 8.0;
constexpr double kRiffPeakDb = -12.0;

// Mono samples at sampleRate (Hz), round(kRiffSeconds x sampleRate) long,
// peak-normalized to kRiffPeakDb.
std::vector<float> synthesizeRiff(int sampleRate);

}  // namespace render
