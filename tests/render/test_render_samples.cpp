// Samples as they land in the file: integers clip (never wrap) and say how
// many did, float keeps what is above full scale, 16-bit is TPDF-dithered
// from a fixed seed, float WAV carries the fmt extension readers expect, and
// a failed write never says "No Error". In bypass the plug-in copies its
// input, so every expected sample is computed here from the input alone.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::contains;
using rendertest::readAudio;
using rendertest::RenderTest;
using rendertest::writeAudio;

constexpr int kRate = 48000;

// A stereo sine at amplitude peak (2.0 is +6 dBFS), the right channel a
// quarter period later.
Audio sine(double peak, double seconds) {
    Audio a;
    a.sampleRate = kRate;
    a.channels = 2;
    a.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < 2; ++c)
            a.samples.push_back(static_cast<float>(peak * std::sin(twoPi * 441.0 * n / kRate + c * 1.5708)));
    return a;
}

// The integer a sample must become at a depth without dither: rounded,
// clipped to the range.
std::int64_t expectedInteger(float x, int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    const double r = std::floor(static_cast<double>(x) * scale + 0.5);
    return static_cast<std::int64_t>(std::fmin(std::fmax(r, -scale), scale - 1.0));
}

std::size_t expectedClipped(const Audio& in, int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    std::size_t n = 0;
    for (float x : in.samples) {
        const double r = std::floor(static_cast<double>(x) * scale + 0.5);
        n += r > scale - 1.0 || r < -scale;
    }
    return n;
}

struct ClipCase {
    const char* meaning;
    const char* file;
    std::vector<std::string> args;
    int bits;
};

TEST_F(RenderTest, IntegerOutputClipsAndCountsWhatItClipped) {
    const Audio hot = sine(2.0, 0.1);
    writeAudio(dir / "hot.wav", hot);
    const ClipCase cases[] = {
        {"24-bit WAV", "hot24.wav", {"--bits", "24"}, 24},
        {"24-bit AIFF", "hot24.aiff", {"--bits", "24"}, 24},
        {"24-bit FLAC, which failed with \"No Error\"", "hot24.flac", {}, 24},
        {"16-bit WAV", "hot16.wav", {"--bits", "16", "--no-dither"}, 16},
        {"16-bit FLAC", "hot16.flac", {"--bits", "16", "--no-dither"}, 16},
    };
    const std::size_t clipped16 = expectedClipped(hot, 16), clipped24 = expectedClipped(hot, 24);
    ASSERT_GT(clipped16, 1000u) << "the signal is hot enough to clip";
    for (const ClipCase& c : cases) {
        std::vector<std::string> args = {"hot.wav", "--set", "Enable=OFF", "-o", c.file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = render(args);
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        EXPECT_FALSE(contains(r.err, "No Error")) << c.meaning;
        const Audio out = readAudio(dir / c.file);
        ASSERT_EQ(out.samples.size(), hot.samples.size()) << c.meaning;
        const double scale = std::ldexp(1.0, c.bits - 1);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < hot.samples.size(); ++i)
            wrong += std::llround(out.samples[i] * scale) != expectedInteger(hot.samples[i], c.bits);
        EXPECT_EQ(wrong, 0u) << c.meaning;
        const std::size_t clipped = c.bits == 16 ? clipped16 : clipped24;
        EXPECT_TRUE(contains(r.out, "clipped: " + std::to_string(clipped) + " samples"))
            << c.meaning << ":\n" << r.out;
    }
}

TEST_F(RenderTest, FloatOutputKeepsSamplesAboveFullScale) {
    const Audio hot = sine(2.0, 0.1);
    writeAudio(dir / "hot.wav", hot);
    auto r = render({"hot.wav", "--set", "Enable=OFF", "-o", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAudio(dir / "out.wav").samples, hot.samples);
    std::size_t over = 0;
    for (float x : hot.samples) over += std::fabs(x) > 1.0f;
    EXPECT_TRUE(contains(r.out, "above full scale: " + std::to_string(over) + " samples, kept"))
        << r.out;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return v;
}
std::uint32_t le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

struct WaveFmt {
    std::uint32_t fmtBytes = 0;
    std::uint32_t formatTag = 0;
    std::uint32_t extensionBytes = ~0u;  // cbSize, when the chunk has it
    bool hasFact = false;
    std::uint32_t factFrames = 0;
};

// The fmt and fact chunks of a RIFF WAVE file, walked by their sizes.
WaveFmt readWaveFmt(const std::string& b) {
    WaveFmt w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = le32(b, at + 4);
        if (id == "fmt ") {
            w.fmtBytes = size;
            w.formatTag = le16(b, at + 8);
            if (size >= 18) w.extensionBytes = le16(b, at + 8 + 16);
        } else if (id == "fact") {
            w.hasFact = true;
            w.factFrames = le32(b, at + 8);
        } else if (id == "data") {
            break;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// Non-PCM WAV data (format 3, IEEE float) needs the fmt chunk's cbSize and
// a fact chunk with the frame count; PCM keeps the plain 16-byte chunk.
TEST_F(RenderTest, FloatWavHasTheFmtExtensionAndFactChunk) {
    writeAudio(dir / "in.wav", sine(0.5, 0.05));
    ASSERT_EQ(render({"in.wav", "-o", "float.wav"}).status, 0);
    ASSERT_EQ(render({"in.wav", "-o", "pcm.wav", "--bits", "24"}).status, 0);
    const WaveFmt f = readWaveFmt(rendertest::slurp(dir / "float.wav"));
    EXPECT_EQ(f.formatTag, 3u);
    EXPECT_EQ(f.fmtBytes, 18u);
    EXPECT_EQ(f.extensionBytes, 0u);
    EXPECT_TRUE(f.hasFact);
    EXPECT_EQ(f.factFrames, static_cast<std::uint32_t>(0.05 * kRate));
    const WaveFmt p = readWaveFmt(rendertest::slurp(dir / "pcm.wav"));
    EXPECT_EQ(p.formatTag, 1u);
    EXPECT_EQ(p.fmtBytes, 16u);
}

// 24-bit mono with an odd frame count: an odd number of sample bytes,
// which RIFF and AIFF chunks follow with a pad byte to an even length.
TEST_F(RenderTest, OddLengthChunksArePadded) {
    Audio in = sine(0.25, 0.1);
    in.channels = 1;
    in.samples.resize(4801);
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    writeAudio(dir / "in.wav", in);
    in = readAudio(dir / "in.wav");
    for (const char* name : {"odd.wav", "odd.aiff"}) {
        auto r = render({"in.wav", "--set", "Enable=OFF", "--mono", "--bits", "24", "-o", name});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(rendertest::fs::file_size(dir / name) % 2, 0u) << name;
        EXPECT_EQ(readAudio(dir / name).samples, in.samples) << name;
    }
}

struct DiskFullCase {
    const char* meaning;
    const char* format;
};

// A full disk is named as such, never as "No Error", and fails with status 1.
TEST_F(RenderTest, WriteFailureSaysWhyAndNeverNoError) {
    writeAudio(dir / "in.wav", sine(0.5, 0.5));
    const DiskFullCase cases[] = {{"WAV written by the program", "wav"},
                                  {"FLAC written by libsndfile", "flac"}};
    for (const DiskFullCase& c : cases) {
        auto r = renderWith({"in.wav", "-o", "-", "--format", c.format}, {"", "", "/dev/full"});
        EXPECT_EQ(r.status, 1) << c.meaning << ": " << r.err;
        EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
        EXPECT_TRUE(contains(r.err, "No space left on device")) << c.meaning << ": " << r.err;
        EXPECT_FALSE(contains(r.err, "No Error")) << c.meaning << ": " << r.err;
    }
}

// Quantization error of each 16-bit sample against the exact input.
std::vector<double> errors16(const Audio& in, const Audio& out) {
    std::vector<double> e;
    for (std::size_t i = 0; i < in.samples.size() && i < out.samples.size(); ++i)
        e.push_back(static_cast<double>(out.samples[i]) * 32768.0 - in.samples[i] * 32768.0);
    return e;
}

// TPDF dither of 1 LSB peak before rounding leaves an error of mean 0 and
// variance 1/4 LSB^2 (1/6 for the dither, 1/12 for the rounding); rounding
// alone leaves at most half an LSB.
TEST_F(RenderTest, SixteenBitOutputIsTpdfDitheredReproducibly) {
    const Audio in = sine(0.25, 0.5);
    writeAudio(dir / "in.wav", in);
    const std::vector<std::string> bypass = {"in.wav", "--set", "Enable=OFF", "--bits", "16"};
    auto run = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = bypass;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", name});
        auto r = render(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    EXPECT_TRUE(contains(run({}, "a.wav").out, "16-bit wav, TPDF dither"));
    run({}, "b.wav");
    run({"--block", "13"}, "c.wav");
    EXPECT_TRUE(contains(run({"--no-dither"}, "plain.wav").out, "16-bit wav, no dither"));

    const std::string a = rendertest::slurp(dir / "a.wav");
    EXPECT_EQ(a, rendertest::slurp(dir / "b.wav")) << "the same render gives the same file";
    EXPECT_EQ(a, rendertest::slurp(dir / "c.wav")) << "the block size does not move the dither";

    const std::vector<double> dithered = errors16(in, readAudio(dir / "a.wav"));
    ASSERT_EQ(dithered.size(), in.samples.size());
    double sum = 0.0, squares = 0.0, largest = 0.0;
    for (double e : dithered) sum += e, squares += e * e, largest = std::fmax(largest, std::fabs(e));
    const double mean = sum / dithered.size();
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(squares / dithered.size() - mean * mean, 0.25, 0.03);
    EXPECT_LT(largest, 1.5);

    double plainLargest = 0.0;
    for (double e : errors16(in, readAudio(dir / "plain.wav")))
        plainLargest = std::fmax(plainLargest, std::fabs(e));
    EXPECT_LE(plainLargest, 0.5);
}

struct ExactCase {
    const char* meaning;
    int fileFormat;
    std::vector<std::string> args;
};

// Float and 24-bit output are not dithered: an input of that depth comes
// back bit for bit.
TEST_F(RenderTest, FloatAnd24BitOutputCarryNoDither) {
    const ExactCase cases[] = {
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}},
        {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--bits", "24"}},
    };
    for (const ExactCase& c : cases) {
        Audio in = sine(0.25, 0.1);
        in.format = c.fileFormat;
        writeAudio(dir / "in.wav", in);
        in = readAudio(dir / "in.wav");
        std::vector<std::string> args = {"in.wav", "--set", "Enable=OFF", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(render(args).status, 0) << c.meaning;
        EXPECT_EQ(readAudio(dir / "out.wav").samples, in.samples) << c.meaning;
    }
}

}  // namespace
