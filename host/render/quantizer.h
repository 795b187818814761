// Float samples to the integers of a 16- or 24-bit file.
//
// A sample x becomes round(x * 2^(bits-1) + d), clipped to the integer range,
// so a sample read from a file of that depth (an integer over 2^(bits-1))
// comes back unchanged when d is 0. With dither, d is TPDF noise of 1 LSB
// peak (the difference of two uniform values), from a generator with a fixed
// seed: the same render gives the same file on every run and every machine,
// whatever the block size, since every sample draws once, in file order.
#pragma once

#include <cstdint>

namespace render {

class Quantizer {
public:
    // bits: 16 or 24.
    Quantizer(int bits, bool withDither)
        : scale(static_cast<double>(std::int64_t(1) << (bits - 1))),
          maxValue(static_cast<std::int32_t>((std::int64_t(1) << (bits - 1)) - 1)),
          minValue(static_cast<std::int32_t>(-(std::int64_t(1) << (bits - 1)))),
          dither(withDither) {}

    std::int32_t quantize(float x) {
        const double v = static_cast<double>(x) * scale + (dither ? tpdf() : 0.0);
        if (v >= maxValue + 0.5) return ++clippedSamples, maxValue;
        if (v < minValue - 0.5) return ++clippedSamples, minValue;
        if (v != v) return 0;  // NaN: no value to keep
        // floor(v + 0.5) by truncation of a positive number: exact for the
        // integers a file of this depth reads back as.
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v + kRoundingOffset) -
                                         kFloorOffset);
    }

    // Samples that lay beyond the integer range and were set to its end.
    std::uint64_t clipped() const { return clippedSamples; }

private:
    static constexpr std::int64_t kFloorOffset = std::int64_t(1) << 30;  // > any 24-bit value
    static constexpr double kRoundingOffset = 0.5 + static_cast<double>(kFloorOffset);

    // One splitmix64 step; its two 32-bit halves are the two uniform draws.
    double tpdf() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double high = static_cast<double>(z >> 32);
        const double low = static_cast<double>(z & 0xFFFFFFFFull);
        return (high - low) * kUniformStep;  // triangular over (-1, 1) LSB
    }

    static constexpr double kUniformStep = 1.0 / 4294967296.0;  // 2^-32
    static constexpr std::uint64_t kDitherSeed = 0x616D627269782D31ull;

    double scale;
    std::int32_t maxValue;
    std::int32_t minValue;
    bool dither;
    std::uint64_t state = kDitherSeed;
    std::uint64_t clippedSamples = 0;
};

}  // namespace render
