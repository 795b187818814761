// The analyzer's frequency grid, shared by the plug-in (which keeps it) and
// the engine's tests: 182 points from 20 Hz to 20 kHz, logarithmically spaced.
#pragma once

namespace ambrix {

constexpr int kAnalyzerPoints = 182;

// Entry k holds x = 4 sin^2(pi f_k / (factor * sampleRate)) for
// f_k = 20 * 1000^(k/181) Hz, rounded to float: the variable of
// AmpEngine::responseAt at the running rate. The frequencies come from
// repeated multiplication, so f_181 is 20000 Hz within rounding. Any thread;
// costs 182 sines.
void fillAnalyzerGrid(float grid[kAnalyzerPoints], double sampleRate, int oversampleFactor);

}  // namespace ambrix
