/*
 * Builds the headers of WAV and AIFF files and packs samples into the bytes that follow them. A
 * layout gives the channels, rate, sample format and container, and each function derives sizes
 * and byte order from it, so one layout has to serve for both the header and the data. Headers are
 * built whole in memory from a frame count, or with the largest size values when the length is not
 * known. The sample functions append to a caller's buffer and keep no state between calls, so data
 * can be produced block by block.
 */
#include "host/render/pcm_container.h"

#include <cstring>

namespace render {

namespace {

constexpr std::uint16_t kWavePcm = 1;    // WAVE_FORMAT_PCM
constexpr std::uint16_t kWaveFloat = 3;  // WAVE_FORMAT_IEEE_FLOAT
constexpr std::uint32_t kWavePcmFmtBytes = 16;
constexpr std::uint32_t kWaveFloatFmtBytes = 18;  // with cbSize
constexpr std::uint32_t kWaveFactBytes = 4;

constexpr std::uint32_t kAiffCommBytes = 18;
constexpr std::uint32_t kAifcVersion = 0xA2805140;  // the AIFF-C version stamp of 1990
constexpr char kAifcFloatType[] = "fl32";
constexpr char kAifcFloatName[] = "32-bit floating point";
constexpr std::uint32_t kSsndPrefixBytes = 8;  // offset and block size, both 0

// Chunk sizes are 32-bit; AIFF's are signed.
constexpr std::uint64_t kWaveMaxChunk = 0xFFFFFFFFull;
constexpr std::uint64_t kAiffMaxChunk = 0x7FFFFFFFull;

// A growing header. big has to be set before the first number is written, since it decides the
// byte order of each one; tags are the same in both orders.
struct Bytes {
    std::string out;
    bool big = false;

    void tag(const char* fourCC) { out.append(fourCC, 4); }
    void u16(std::uint32_t v) {
        if (big) {
            out += static_cast<char>((v >> 8) & 0xff);
            out += static_cast<char>(v & 0xff);
        } else {
            out += static_cast<char>(v & 0xff);
            out += static_cast<char>((v >> 8) & 0xff);
        }
    }
    // Takes 64 bits so that callers can pass computed sizes, but keeps the low 32. A size beyond
    // that would wrap, so the data has to stay within maxDataBytes.
    void u32(std::uint64_t v) {
        const std::uint32_t w = static_cast<std::uint32_t>(v);
        if (big) {
            u16(w >> 16);
            u16(w & 0xffff);
        } else {
            u16(w & 0xffff);
            u16(w >> 16);
        }
    }
    // 80-bit IEEE extended, as AIFF gives its sample rate (a whole number > 0).
    void extended(std::uint32_t rate) {
        int top = 31;
        while (top > 0 && ((rate >> top) & 1u) == 0) --top;
        // The format stores its leading 1 bit, so the rate is shifted until its top bit is bit 63.
        // For 48000 the top bit is 15: the exponent is 16383 + 15 = 16398 and the mantissa
        // 0xBB80000000000000.
        const std::uint64_t mantissa = static_cast<std::uint64_t>(rate) << (63 - top);
        u16(16383 + top);
        u32(mantissa >> 32);
        u32(mantissa & 0xFFFFFFFFull);
    }
};

// A size field: the figure, or the largest value for a stream of unknown length.
std::uint64_t sizeField(std::uint64_t frames, std::uint64_t figure, std::uint64_t largest) {
    // Readers cannot learn the length of a stream in advance, and the largest value lets them read
    // on to its end.
    return frames == kUnknownLength ? largest : figure;
}

std::string wavHeader(const PcmLayout& l, std::uint64_t frames) {
    const bool isFloat = l.format == SampleFormat::float32;
    const std::uint32_t fmtBytes = isFloat ? kWaveFloatFmtBytes : kWavePcmFmtBytes;
    // For an unknown length the product would be meaningless; 0 stands in, and sizeField then
    // ignores it.
    const std::uint64_t dataBytes = frames == kUnknownLength ? 0 : frames * l.bytesPerFrame();
    // 44 bytes for integer samples (12 + 24 + 8) and 58 for float (12 + 26 + 12 + 8).
    const std::uint64_t headerBytes = 12 + (8 + fmtBytes) + (isFloat ? 8 + kWaveFactBytes : 0) + 8;
    // The RIFF size leaves out its own first 8 bytes but counts the pad byte after odd data: one
    // mono 24-bit frame gives 36 + 3 + 1 = 40, while the data chunk itself says 3. The pad byte is
    // not written here.
    const std::uint64_t riffBytes = headerBytes - 8 + dataBytes + (dataBytes & 1);

    Bytes b;
    b.tag("RIFF");
    b.u32(sizeField(frames, riffBytes, kWaveMaxChunk));
    b.tag("WAVE");
    b.tag("fmt ");
    b.u32(fmtBytes);
    b.u16(isFloat ? kWaveFloat : kWavePcm);
    b.u16(l.channels);
    b.u32(l.sampleRate);
    b.u32(static_cast<std::uint64_t>(l.sampleRate) * l.bytesPerFrame());
    b.u16(l.bytesPerFrame());
    b.u16(8 * l.bytesPerSample());
    if (isFloat) {
        b.u16(0);  // cbSize: no extension beyond it
        // WAV formats other than plain PCM carry this chunk, which holds the number of frames.
        b.tag("fact");
        b.u32(kWaveFactBytes);
        b.u32(sizeField(frames, frames, kWaveMaxChunk));
    }
    b.tag("data");
    b.u32(sizeField(frames, dataBytes, kWaveMaxChunk));
    return b.out;
}

std::string aiffHeader(const PcmLayout& l, std::uint64_t frames) {
    const bool isFloat = l.format == SampleFormat::float32;
    // The compression name as a Pascal string, padded to an even length.
    std::string floatName(1, static_cast<char>(sizeof(kAifcFloatName) - 1));
    floatName += kAifcFloatName;
    // The length byte and the 21 characters make 22, already even; the test matters if the name
    // changes.
    if (floatName.size() & 1) floatName += '\0';
    const std::uint32_t commBytes =
        kAiffCommBytes + (isFloat ? 4 + static_cast<std::uint32_t>(floatName.size()) : 0);
    const std::uint64_t dataBytes = frames == kUnknownLength ? 0 : frames * l.bytesPerFrame();
    const std::uint64_t headerBytes =
        12 + (isFloat ? 12 : 0) + (8 + commBytes) + (8 + kSsndPrefixBytes);
    const std::uint64_t formBytes = headerBytes - 8 + dataBytes + (dataBytes & 1);

    Bytes b;
    b.big = true;
    b.tag("FORM");
    b.u32(sizeField(frames, formBytes, kAiffMaxChunk));
    // Plain AIFF holds integers only, so float needs the AIFF-C form with its version chunk and
    // compression type.
    b.tag(isFloat ? "AIFC" : "AIFF");
    if (isFloat) {
        b.tag("FVER");
        b.u32(4);
        b.u32(kAifcVersion);
    }
    b.tag("COMM");
    b.u32(commBytes);
    b.u16(l.channels);
    b.u32(sizeField(frames, frames, kAiffMaxChunk));
    b.u16(8 * l.bytesPerSample());
    b.extended(static_cast<std::uint32_t>(l.sampleRate));
    if (isFloat) {
        b.tag(kAifcFloatType);
        b.out += floatName;
    }
    b.tag("SSND");
    // The chunk's size includes the two zero fields that follow it, not just the samples.
    b.u32(sizeField(frames, kSsndPrefixBytes + dataBytes, kAiffMaxChunk));
    b.u32(0);
    b.u32(0);
    return b.out;
}

}  // namespace

int PcmLayout::bytesPerSample() const {
    return format == SampleFormat::pcm16 ? 2 : format == SampleFormat::pcm24 ? 3 : 4;
}

std::uint64_t PcmLayout::maxDataBytes() const {
    // The header's length does not depend on the frame count, so a header for 0 frames measures
    // it. For 16-bit WAV the limit is 4294967295 - 36 - 1 = 4294967258 bytes.
    const std::uint64_t headerBytes = pcmHeader(*this, 0).size();
    const std::uint64_t largest = aiff ? kAiffMaxChunk : kWaveMaxChunk;
    return largest - (headerBytes - 8) - 1;  // room for the pad byte
}

std::string pcmHeader(const PcmLayout& layout, std::uint64_t frames) {
    return layout.aiff ? aiffHeader(layout, frames) : wavHeader(layout, frames);
}

namespace {

// Low Width bytes of each 32-bit word, most significant first when Big.
template <int Width, bool Big, typename Word>
void packWords(const Word* samples, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i, out += Width) {
        std::uint32_t word;
        // Copying the bits gives integers and floats the same path without reading a float through
        // an integer pointer. With Width 3, 0x00123456 becomes 56 34 12, or 12 34 56 when Big.
        // Higher bytes are dropped, so integers must already fit the width.
        std::memcpy(&word, &samples[i], 4);
        for (int k = 0; k < Width; ++k)
            out[k] = static_cast<char>((word >> (8 * (Big ? Width - 1 - k : k))) & 0xff);
    }
}

template <typename Word>
void appendWords(const PcmLayout& layout, const Word* samples, std::size_t count,
                 std::string& bytes) {
    static_assert(sizeof(Word) == 4, "32-bit samples");
    const int width = layout.bytesPerSample();
    const std::size_t start = bytes.size();
    // count is in samples, not frames. The buffer grows once and what it already held stays in
    // front.
    bytes.resize(start + count * width);
    char* out = &bytes[start];
    const bool littleHost = [] {
        const std::uint32_t one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        return first == 1;
    }();
    // Float samples already have WAV's byte order in memory on a little-endian host, so they are
    // copied in one go.
    if (width == 4 && !layout.aiff && littleHost) {
        std::memcpy(out, samples, count * 4);
        return;
    }
    // Twice the width plus 1 for AIFF gives each case its own number: 24-bit AIFF is 3 * 2 + 1 =
    // 7. The default is 9, float in AIFF.
    switch (width * 2 + (layout.aiff ? 1 : 0)) {
        case 4: packWords<2, false>(samples, count, out); break;
        case 5: packWords<2, true>(samples, count, out); break;
        case 6: packWords<3, false>(samples, count, out); break;
        case 7: packWords<3, true>(samples, count, out); break;
        case 8: packWords<4, false>(samples, count, out); break;
        default: packWords<4, true>(samples, count, out); break;
    }
}

}  // namespace

// For 16- and 24-bit layouts, with each value in the low bits of its word.
void appendIntegers(const PcmLayout& layout, const std::int32_t* samples, std::size_t count,
                    std::string& bytes) {
    appendWords(layout, samples, count, bytes);
}

// For float32 layouts only: a narrower one would keep just the low bytes of each float's bit
// pattern.
void appendFloats(const PcmLayout& layout, const float* samples, std::size_t count,
                  std::string& bytes) {
    appendWords(layout, samples, count, bytes);
}

}  // namespace render
