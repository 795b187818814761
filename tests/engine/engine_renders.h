// Renders of the engine as the plug-in drives it, in double precision: every
// factory program at 1x and 16x (mono and stereo), and settings switches in
// the middle of a render. The engine's output before a change of its
// arithmetic is kept under tests/engine/fixtures/ (engine-fixture-writer
// writes it); test_engine_renders.cpp holds later builds to it within the
// tolerances a change of rounding may cause.
//
// The settings reach the engine in the audio callback's order and with its
// conversions (shell/parameters.h): a change made between two host blocks is
// applied at the start of the next one, Oversmpl last.
#pragma once

#include <string>
#include <vector>

#include "engine/amp_engine.h"
#include "shell/parameters.h"

namespace enginerender {

// A parameter written by the host before the block that starts at `frame`
// (a multiple of every block size the renders use).
struct Change {
    int frame;
    int index;  // ambrix::ParamIndex
    float value;
};

struct Scenario {
    std::string name;  // also the fixture's file name, without extension
    float values[ambrix::kNumParams];  // normalized, as the program bank holds them
    int frames;
    int lanes;  // lanes stored: 1 when the render is mono throughout, else 2
    std::vector<Change> changes;
};

// Host block sizes every scenario is rendered at; the engine's output must
// not depend on them.
constexpr int kBlockSizes[] = {64, 256};

// Programs 0..kDistinctPrograms-1 of the factory bank; the rest repeat
// program 0's values.
constexpr int kDistinctPrograms = 11;

std::vector<Scenario> allScenarios();

struct Render {
    // frames x lanes, interleaved: the engine's double output per host frame
    // (a mono frame of a two-lane render stores its one output twice, as the
    // plug-in feeds it to both outputs).
    std::vector<double> samples;
    // Per frame, the oversampling factor it ran at.
    std::vector<int> factor;
};

// Renders a scenario from a freshly made engine at 48 kHz, its block chain
// built for `instructions`.
Render render(const Scenario& scenario, int blockFrames,
              ambrix::ChainInstructions instructions = ambrix::ChainInstructions::sse2);

// The fixture's path: AMBRIX_ENGINE_FIXTURE_DIR/<name>.f64, raw little-endian
// doubles in Render::samples order.
std::string fixturePath(const std::string& directory, const Scenario& scenario);

}  // namespace enginerender
