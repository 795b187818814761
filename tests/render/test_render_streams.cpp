// Inputs and outputs as streams: stdout and stdin, mono output, picked
// input channels, truncated inputs, and memory that does not grow with the
// length of the input.
#include <sys/stat.h>

#include <cmath>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::contains;
using rendertest::readAudio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

std::vector<float> channel(const Audio& a, int c) {
    std::vector<float> out;
    for (std::size_t n = 0; n < a.frames(); ++n) out.push_back(a.at(n, c));
    return out;
}

struct PipeCase {
    const char* meaning;
    const char* format;
    std::vector<std::string> extra;
    int inputFormat;  // the input's format, so that the output holds it exactly
    rendertest::Streams streams;
    const char* input;  // the input argument
};

// What goes to stdout is the file itself, readable by a reader of its
// format; the summary goes to stderr and nothing else to stdout.
TEST_F(RenderTest, StdoutCarriesTheFileAndStdinTheInput) {
    const PipeCase cases[] = {
        {"WAV to a file as stdout", "wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, "in.wav"},
        {"WAV to a pipe", "wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"", "", "", true}, "in.wav"},
        {"AIFF to a pipe", "aiff", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"", "", "", true},
         "in.wav"},
        {"FLAC to a pipe", "flac", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"", "", "", true},
         "in.wav"},
        {"16-bit WAV, stdin from a file", "wav", {"--bits", "16", "--no-dither"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"in.wav", "", "", false}, "-"},
        {"a WAV pipe through to a pipe", "wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         {"", "cat in.wav", "", true}, "-"},
        {"an AIFF pipe through to a FLAC pipe", "flac", {"--bits", "16", "--no-dither"},
         SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {"", "cat in.wav", "", true}, "-"},
    };
    for (const PipeCase& c : cases) {
        Audio in = testSignal(44100, 0.2, 2, c.inputFormat);
        writeAudio(dir / "in.wav", in);
        in = readAudio(dir / "in.wav");
        rendertest::Streams streams = c.streams;
        streams.stdoutTo = (dir / "stdout.bin").string();
        std::vector<std::string> args = {c.input, "--set", "Enable=OFF", "-o", "-", "--format",
                                         c.format};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = renderWith(args, streams);
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "-> stdout")) << c.meaning << ": the summary is on stderr\n"
                                                 << r.err;
        const Audio out = readAudio(dir / "stdout.bin");
        EXPECT_EQ(out.sampleRate, 44100) << c.meaning;
        EXPECT_EQ(out.samples, in.samples) << c.meaning;
        EXPECT_EQ(rendertest::contents(dir), (std::set<std::string>{"in.wav", "stdout.bin"}))
            << c.meaning;
    }
}

// A path that is no regular file (here a named pipe; /dev/null is another)
// is written as it is, not replaced by a renamed partial file.
TEST_F(RenderTest, NamedPipeOutputIsWrittenNotReplaced) {
    Audio in = testSignal(48000, 0.1, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "in.wav", in);
    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
    // The reader gives up after 10 s, should nothing ever open the pipe.
    const std::string command = "cd " + rendertest::quoted(dir.string()) +
                                " && { timeout 10 cat out.fifo >got.wav & " +
                                rendertest::quoted(AMBRIX_RENDER_EXE) +
                                " in.wav --set Enable=OFF --format wav -o out.fifo >/dev/null 2>&1;"
                                " s=$?; wait; exit $s; }";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(readAudio(dir / "got.wav").samples, in.samples);
    EXPECT_EQ(rendertest::contents(dir), (std::set<std::string>{"in.wav", "out.fifo", "got.wav"}));
}

// libsndfile reads FLAC from files only; from a pipe the error says so.
TEST_F(RenderTest, FlacFromAPipeAsksForTheFile) {
    writeAudio(dir / "in.flac", testSignal(48000, 0.1, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    auto r = renderWith({"-", "-o", "out.wav"}, {"", "cat in.flac", "", false});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_TRUE(contains(r.err, "give a FLAC file by name")) << r.err;
    EXPECT_FALSE(rendertest::fs::exists(dir / "out.wav"));
}

// A WAV stream that does not say its length (sizes of 0xFFFFFFFF, as on a
// pipe) is rendered to its end, and the file written from it gets the true
// length in its header.
TEST_F(RenderTest, StreamOfUnknownLengthGetsItsTrueLengthInAFile) {
    Audio in = testSignal(48000, 0.1, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(dir / "in.wav", in);
    in = readAudio(dir / "in.wav");
    std::string bytes = rendertest::slurp(dir / "in.wav");
    ASSERT_EQ(bytes.compare(36, 4, "data"), 0) << "a plain 44-byte header";
    for (std::size_t at : {std::size_t(4), std::size_t(40)}) bytes.replace(at, 4, "\xff\xff\xff\xff");
    std::ofstream(dir / "endless.wav", std::ios::binary) << bytes;

    auto r = renderWith({"-", "--set", "Enable=OFF", "--bits", "16", "--no-dither", "-o",
                         "out.wav"},
                        {"", "cat endless.wav", "", false});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::string out = rendertest::slurp(dir / "out.wav");
    const std::uint32_t dataBytes = static_cast<unsigned char>(out[40]) |
                                    static_cast<unsigned char>(out[41]) << 8 |
                                    static_cast<unsigned char>(out[42]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(out[43])) << 24;
    EXPECT_EQ(dataBytes, in.frames() * 2 * 2);
    EXPECT_EQ(readAudio(dir / "out.wav").samples, in.samples);
}

// The factory programs run the plug-in in mono: its outputs are equal, and
// --mono writes the left one alone.
TEST_F(RenderTest, MonoOutputIsTheLeftPluginOutput) {
    writeAudio(dir / "di.wav", testSignal(48000, 0.2, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(render({"di.wav", "-o", "stereo.wav"}).status, 0);
    auto r = render({"di.wav", "--mono", "-o", "mono.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(contains(r.out, "mono float wav")) << r.out;
    const Audio stereo = readAudio(dir / "stereo.wav"), mono = readAudio(dir / "mono.wav");
    ASSERT_EQ(mono.channels, 1);
    EXPECT_EQ(channel(stereo, 0), channel(stereo, 1));
    EXPECT_EQ(mono.samples, channel(stereo, 0));

    // A stereo input processed in stereo: the right output is lost, and the user told.
    writeAudio(dir / "wide.wav", testSignal(48000, 0.2, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    auto wide = render({"wide.wav", "--set", "Channels=2", "--mono", "-o", "left.wav"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.errLines(), 1) << wide.err;
    EXPECT_TRUE(contains(wide.err, "right output differed")) << wide.err;
}

struct PickCase {
    const char* meaning;
    const char* channels;
    int left, right;  // input channel (from 0) expected on each output
};

TEST_F(RenderTest, InputChannelsPickWhatFeedsThePlugin) {
    const Audio in = testSignal(48000, 0.1, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "four.wav", in);
    const PickCase cases[] = {
        {"a pair, crossed", "3,1", 2, 0},
        {"one channel feeds both inputs", "4", 3, 3},
    };
    for (const PickCase& c : cases) {
        auto r = render({"four.wav", "--input-channels", c.channels, "--set", "Enable=OFF", "-o",
                         "out.wav"});
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        const Audio out = readAudio(dir / "out.wav");
        EXPECT_EQ(channel(out, 0), channel(in, c.left)) << c.meaning;
        EXPECT_EQ(channel(out, 1), channel(in, c.right)) << c.meaning;
    }
}

struct TruncatedCase {
    const char* meaning;
    rendertest::Streams streams;
    const char* input;
};

// A file cut short (its header promises more frames than it holds) is
// rendered as far as it goes, with one warning naming it.
TEST_F(RenderTest, TruncatedInputIsRenderedWithAWarning) {
    constexpr std::size_t kFrames = 4800, kKeptFrames = 1000;  // 16-bit stereo: 4 bytes a frame
    Audio in = testSignal(48000, 0.1, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(in.frames(), kFrames);
    writeAudio(dir / "cut.wav", in);
    in = readAudio(dir / "cut.wav");
    rendertest::fs::resize_file(dir / "cut.wav", 44 + kKeptFrames * 4);
    const TruncatedCase cases[] = {
        {"a file", {}, "cut.wav"},
        {"a pipe", {"", "cat cut.wav", "", false}, "-"},
    };
    for (const TruncatedCase& c : cases) {
        auto r = renderWith({c.input, "--set", "Enable=OFF", "-o", "out.wav"}, c.streams);
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
        EXPECT_TRUE(contains(r.err, "warning: '")) << c.meaning << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "ends early: its header promises 4800 frames, it holds 1000"))
            << c.meaning << ": " << r.err;
        const Audio out = readAudio(dir / "out.wav");
        ASSERT_EQ(out.frames(), kKeptFrames) << c.meaning;
        EXPECT_EQ(out.samples, std::vector<float>(in.samples.begin(),
                                                  in.samples.begin() + kKeptFrames * 2))
            << c.meaning;
    }
}

// The input streams through: a render 30 times longer takes no more memory.
// (It was 5.4 MB for 1 s and 27.7 MB for 60 s when the input was read whole.)
TEST_F(RenderTest, PeakMemoryDoesNotGrowWithTheInput) {
    writeAudio(dir / "short.wav", testSignal(48000, 2.0, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    writeAudio(dir / "long.wav", testSignal(48000, 60.0, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    auto peak = [&](const char* input) {
        auto run = finish(start({input, "--set", "Enable=OFF", "-o", "out.wav"}));
        EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0) << run.err;
        return static_cast<double>(run.peakKilobytes);
    };
    const double shortPeak = peak("short.wav"), longPeak = peak("long.wav");
    ASSERT_GT(shortPeak, 0.0);
    EXPECT_LT(longPeak / shortPeak, 1.2) << shortPeak << " kB for 2 s, " << longPeak
                                         << " kB for 60 s";
}

}  // namespace
