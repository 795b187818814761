// Anti-denormal noise: 32-bit linear congruential generators whose states are
// per engine (stepped only by the audio thread that runs that engine).
#pragma once

#include <cstdint>

namespace ambrix {

// Start states of the three generators: the mono entry, the stereo entry and
// the triode stage.
constexpr std::uint32_t kNoiseSeedMono = 0x23232323u;
constexpr std::uint32_t kNoiseSeedStereo = 0x23242424u;
constexpr std::uint32_t kNoiseSeedTube = 0x24242423u;

// s <- s * 1664525 + 1013904223 (mod 2^32; unsigned arithmetic wraps).
constexpr std::uint32_t kNoiseMultiplier = 1664525u;
constexpr std::uint32_t kNoiseIncrement = 1013904223u;

// Scales of a state read as an unsigned integer: 2^-126 (the smallest normal
// float) times 1e10 for the input noise (at most 5.05e-19) and times 1e16 for
// the triode stage's grid noise (at most 5.05e-13). Both products are exact.
constexpr double kInputNoiseScale = 0x1p-126 * 1e10;
constexpr double kTubeNoiseScale = 0x1p-126 * 1e16;

// Advances `state` by one step and returns the new state.
inline std::uint32_t stepNoise(std::uint32_t& state) {
    state = state * kNoiseMultiplier + kNoiseIncrement;
    return state;
}

}  // namespace ambrix
