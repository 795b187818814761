// WAV and AIFF as this program writes them: the header for a given length
// and the byte layout of the samples after it.
//
// WAV: RIFF with a 16-byte PCM fmt chunk for 16- and 24-bit samples; for
// float, format 3 with the 18-byte fmt chunk (cbSize 0) and the fact chunk
// that non-PCM data calls for. AIFF: plain AIFF for integers, AIFF-C with
// 'fl32' for float. One header size per layout, whatever the length, so a
// header written before the samples can be rewritten in place after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/render/options.h"
#include "host/render/stream_length.h"

namespace render {

struct PcmLayout {
    bool aiff = false;  // else WAV
    SampleFormat format = SampleFormat::float32;
    int channels = 2;
    int sampleRate = 48000;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    // The most sample bytes the container's 32-bit sizes can describe.
    std::uint64_t maxDataBytes() const;
};

// The header of a file holding frames frames (or kUnknownLength).
std::string pcmHeader(const PcmLayout& layout, std::uint64_t frames);

// Appends count interleaved samples in the layout's byte order: integers
// (already at the layout's depth) or floats.
void appendIntegers(const PcmLayout& layout, const std::int32_t* samples, std::size_t count,
                    std::string& bytes);
void appendFloats(const PcmLayout& layout, const float* samples, std::size_t count,
                  std::string& bytes);

}  // namespace render
