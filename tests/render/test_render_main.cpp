// ambrix-render's main paths, run as a user runs them, on the real plug-in.
#include <algorithm>
#include <cmath>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::contains;
using rendertest::readAudio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

constexpr int kRiffRate = 48000;                  // Hz, the built-in riff's default
// Works out to 384000 frames, the length that both the single riff render and the files from
// --all-programs are checked against.
constexpr std::size_t kRiffFrames = 8 * kRiffRate;  // 8 s
// The compensation test uses this as the shift between its two files. At 48 kHz it is 8 / 48000 s,
// the 0.167 ms expected in the summary.
constexpr int kOversampledLatency = 8;            // frames reported at 16x

// Samples are widened to double before squaring, so a long file does not lose small terms in the
// sum. With no frames the divisor becomes 1 and the result is 0 instead of NaN, so an empty file
// fails the loudness floors below.
double rms(const Audio& a, int channel) {
    double sum = 0.0;
    for (std::size_t n = 0; n < a.frames(); ++n) sum += double(a.at(n, channel)) * a.at(n, channel);
    return std::sqrt(sum / std::max<std::size_t>(a.frames(), 1));
}

TEST_F(RenderTest, ListShowsParametersProgramsAndOptionTextsFromThePlugin) {
    auto r = render({"--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Each text is searched for on its own, so the order and layout of the listing stay free.
    // EXPECT keeps going after a miss, and one run names every text that is lacking.
    for (const char* part : {"Ambrix", "Zarn", "12 parameters", "16 programs", "Oversmpl", "Channels",
                             "Calif | Brit | Tweed", "Hot | Higain | Clean",
                             "Edge | Center | Classic", "Hard | Soft | Triode", "OFF | ON",
                             "0.00 .. 1.00", "Default", "California Lead", "Bluesbreaker"})
        EXPECT_TRUE(contains(r.out, part)) << "--list lacks \"" << part << "\"\n" << r.out;
}

TEST_F(RenderTest, BuiltInRiffGivesEightSecondsOfStereoFloatAt48k) {
    auto r = render({"-o", "riff.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio out = readAudio(dir / "riff.wav");
    EXPECT_EQ(out.sampleRate, kRiffRate);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(out.frames(), kRiffFrames);
    for (int c = 0; c < 2; ++c) {
        // The floor is -80 dBFS, far below any audible render. A NaN anywhere in the channel fails
        // here too, because a comparison with NaN is false.
        EXPECT_GT(rms(out, c), 1e-4) << "channel " << c << " is silent";
        EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.end(),
                                [](float s) { return std::isfinite(s); }));
    }
    EXPECT_TRUE(contains(r.out, "48000 Hz, 8.000 s")) << r.out;
    EXPECT_TRUE(contains(r.out, "input:  peak -12.0 dBFS")) << r.out;
    EXPECT_TRUE(contains(r.out, "latency: 0 samples")) << r.out;
}

// In bypass the plug-in copies its inputs, so the file is the riff itself.
TEST_F(RenderTest, BuiltInRiffIsAnE4LickAtMinus12DbfsPeak) {
    auto r = render({"--set", "Enable=OFF", "-o", "dry.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio dry = readAudio(dir / "dry.wav");
    ASSERT_EQ(dry.frames(), kRiffFrames);
    float peak = 0.0f;
    for (std::size_t n = 0; n < dry.frames(); ++n) {
        // ASSERT stops at the first frame that differs; EXPECT could print hundreds of thousands
        // of failures for one fault.
        ASSERT_EQ(dry.at(n, 0), dry.at(n, 1)) << "mono riff on both inputs, frame " << n;
        peak = std::max(peak, std::fabs(dry.at(n, 0)));
    }
    // 10^(-0.6) is about 0.2512 of full scale.
    EXPECT_NEAR(peak, std::pow(10.0, -12.0 / 20.0), 1e-6);

    // Beat 8 at 120 bpm (4.0 s) opens the lick on E4, 329.63 Hz; after the
    // previous chord has been damped, the strongest lag between 100 and 200
    // samples is the E4 period.
    const std::size_t from = std::size_t(4.10 * kRiffRate), to = std::size_t(4.24 * kRiffRate);
    // A lag of 0 lies outside the searched range, so if no sum ever beats the starting value the
    // final check fails.
    int bestLag = 0;
    double best = -1.0;
    // At 48 kHz these lags stand for 480 Hz down to 240 Hz. Two E4 periods, about 291 samples, lie
    // outside, so the search cannot settle an octave too low.
    for (int lag = 100; lag <= 200; ++lag) {
        double sum = 0.0;
        // The bound keeps both factors inside the window of roughly 6720 frames. Longer lags
        // therefore sum slightly fewer products, 6520 at lag 200 against 6620 at lag 100, which
        // matters little for finding the peak.
        for (std::size_t n = from; n + lag < to; ++n) sum += double(dry.at(n, 0)) * dry.at(n + lag, 0);
        if (sum > best) best = sum, bestLag = lag;
    }
    // 48000 / 329.63 is about 145.6, so the tolerance accepts the whole lags 145 and 146.
    EXPECT_NEAR(bestLag, kRiffRate / 329.63, 1.0);
}

struct FileCase {
    const char* meaning;
    int sampleRate;
    int channels;
    // A libsndfile format word: the container ORed with the sample encoding.
    int format;
    const char* name;
};

// Bypassed, the plug-in copies input to output: the samples must come back
// unchanged, at the file's rate, whatever the container.
TEST_F(RenderTest, InputFileKeepsRateAndSamplesThroughABypassedPlugin) {
    const FileCase cases[] = {
        {"mono float WAV at 44.1 kHz feeds both channels", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         "mono.wav"},
        {"stereo 16-bit AIFF at 96 kHz keeps its channels", 96000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         "stereo.aiff"},
        {"stereo 24-bit FLAC at 48 kHz", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "stereo.flac"},
    };
    for (const FileCase& c : cases) {
        Audio in = testSignal(c.sampleRate, 0.3, c.channels, c.format);
        writeAudio(dir / c.name, in);
        in = readAudio(dir / c.name);  // as quantized by the container
        auto r = render({c.name, "--set", "Enable=OFF", "-o", "out.wav"});
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        Audio out = readAudio(dir / "out.wav");
        EXPECT_EQ(out.sampleRate, c.sampleRate) << c.meaning;
        // Checked before the loop below, which indexes channel 1 of the output.
        ASSERT_EQ(out.channels, 2) << c.meaning;
        ASSERT_EQ(out.frames(), in.frames()) << c.meaning;
        // Mismatches are counted and reported once per case. Exact comparison is fair even for the
        // 24-bit file, since a float's 24-bit significand holds every such sample without
        // rounding. For the mono file both output channels are compared with input channel 0.
        std::size_t mismatches = 0;
        for (std::size_t n = 0; n < in.frames(); ++n)
            for (int ch = 0; ch < 2; ++ch)
                mismatches += out.at(n, ch) != in.at(n, c.channels == 2 ? ch : 0);
        EXPECT_EQ(mismatches, 0u) << c.meaning;
    }
}

struct FormatCase {
    const char* meaning;
    // Appended after the input name, so a case holds only what sets it apart.
    std::vector<std::string> args;
    const char* file;
    int format;
};

TEST_F(RenderTest, OutputFormatFollowsNameAndBits) {
    writeAudio(dir / "in.wav", testSignal(48000, 0.1, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const FormatCase cases[] = {
        {"WAV is float by default", {"-o", "a.wav"}, "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"16-bit on request", {"-o", "b.wav", "--bits", "16"}, "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"AIFF 24-bit", {"-o", "c.aiff", "--bits", "24"}, "c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"FLAC holds 24-bit integers by default", {"-o", "d.flac"}, "d.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"--format wins over the name", {"-o", "e.out", "--format", "aiff"}, "e.out",
         SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    };
    for (const FormatCase& c : cases) {
        std::vector<std::string> args = {"in.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = render(args);
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        // Comparing the whole format word checks container and sample encoding together, so a FLAC
        // with 16-bit samples would fail the 24-bit case.
        EXPECT_EQ(readAudio(dir / c.file).format, c.format) << c.meaning;
    }
}

TEST_F(RenderTest, DefaultOutputNameComesFromTheInput) {
    writeAudio(dir / "take.wav", testSignal(48000, 0.1, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(render({"take.wav"}).status, 0);
    EXPECT_TRUE(rendertest::fs::exists(dir / "take-ambrix.wav"));
    // With no input file the built-in riff is rendered and its output is named after "riff". The
    // same run shows that --rate replaces the riff's default of 48000 Hz.
    ASSERT_EQ(render({"--rate", "44100"}).status, 0);
    EXPECT_EQ(readAudio(dir / "riff-ambrix.wav").sampleRate, 44100);
}

// Compensation drops exactly the reported latency: the compensated output is
// the plain output moved earlier by 8 frames at 16x, and unchanged at 1x.
TEST_F(RenderTest, CompensateRemovesTheReportedLatency) {
    Audio in = testSignal(48000, 0.25, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "in.wav", in);

    auto plain = render({"in.wav", "--set", "Oversmpl=16", "-o", "plain.wav"});
    auto moved = render({"in.wav", "--set", "Oversmpl=16", "--compensate", "-o", "moved.wav"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_TRUE(contains(plain.out, "latency: 8 samples")) << plain.out;
    EXPECT_TRUE(contains(moved.out, "latency: 8 samples (0.167 ms), compensated")) << moved.out;
    Audio a = readAudio(dir / "plain.wav"), b = readAudio(dir / "moved.wav");
    ASSERT_EQ(a.frames(), in.frames());
    // Dropping 8 frames at the front must not shorten the file, so the renderer has to supply 8
    // more at the end.
    ASSERT_EQ(b.frames(), in.frames()) << "compensation keeps the input's length";
    std::size_t mismatches = 0;
    // The bound stops 8 frames early: of 12000 frames, 11992 have a partner in the plain file. The
    // last 8 of the compensated file have none and are not compared.
    for (std::size_t n = 0; n + kOversampledLatency < a.frames(); ++n)
        for (int c = 0; c < 2; ++c) mismatches += b.at(n, c) != a.at(n + kOversampledLatency, c);
    EXPECT_EQ(mismatches, 0u);
    // Two silent or constant files would pass the shifted comparison as well; this rules them out.
    EXPECT_NE(a.samples, b.samples) << "the shift is real";

    auto plain1x = render({"in.wav", "--set", "Oversmpl=0", "-o", "p1.wav"});
    auto moved1x = render({"in.wav", "--set", "Oversmpl=0", "--compensate", "-o", "m1.wav"});
    ASSERT_EQ(moved1x.status, 0) << moved1x.err;
    EXPECT_TRUE(contains(moved1x.out, "latency: 0 samples")) << moved1x.out;
    EXPECT_EQ(readAudio(dir / "p1.wav").samples, readAudio(dir / "m1.wav").samples);
}

// The output may not depend on how the host cuts the stream into blocks,
// up to the largest block allowed; blocks beyond 16384 frames (the
// renderer's own chunk) overran its buffers. The input spans several of
// the largest blocks.
TEST_F(RenderTest, BlockSizeDoesNotChangeTheOutput) {
    // 144000 frames make two full blocks of 65536 and a last one of 12928, so the largest size
    // also covers a partly filled final block.
    writeAudio(dir / "in.wav", testSignal(48000, 3.0, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // No --block is given, so the reference comes from the default block size.
    ASSERT_EQ(render({"in.wav", "-o", "b256.wav"}).status, 0);
    const Audio reference = readAudio(dir / "b256.wav");
    ASSERT_EQ(reference.frames(), 3u * 48000);
    // 16385 is one frame past the renderer's chunk of 16384, the smallest size that has to be
    // split. 1 and 13 exercise very short blocks, and 13 does not divide the input evenly.
    for (const char* block : {"1", "13", "4096", "16385", "65536"}) {
        const std::string name = std::string("b") + block + ".wav";
        auto r = render({"in.wav", "--block", block, "-o", name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, std::string("block ") + block)) << r.out;
        EXPECT_EQ(readAudio(dir / name).samples, reference.samples) << "block " << block;
    }
}

struct SettingCase {
    const char* meaning;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // in the summary's settings line
};

TEST_F(RenderTest, ProgramsAndSettingsReachThePluginAsDisplayed) {
    writeAudio(dir / "in.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // The trailing space in "Oversmpl=1 " and "Channels=1 " matters: without it "Oversmpl=1" would
    // also be found inside "Oversmpl=16". The latency line in the same case confirms that the
    // plug-in really runs at 1x.
    const SettingCase cases[] = {
        {"labels and a value", {"--set", "Amp=Brit", "--set", "Drive=0.8"}, {"Amp=Brit", "Drive=0.80"}},
        {"names and labels ignore case", {"--set", "amp=tweed", "--set", "spksim=off"},
         {"Amp=Tweed", "SpkSim=OFF"}},
        {"a numeric display text", {"--set", "Oversmpl=16", "--set", "Channels=2"},
         {"Oversmpl=16", "Channels=2"}},
        {"a number that is a display text means the text, not the value 1",
         {"--set", "Oversmpl=1", "--set", "Channels=1"},
         {"Oversmpl=1 ", "Channels=1 ", "latency: 0 samples"}},
        {"a number that is no display text is a value", {"--set", "SpkSim=0", "--set", "Drive=1"},
         {"SpkSim=OFF", "Drive=1.00"}},
        {"program by name", {"-p", "British Lead"}, {"program 3 \"British Lead\"", "Amp=Brit"}},
        {"program by number", {"-p", "1"}, {"program 1 \"California Lead\"", "Drive=1.00"}},
        {"settings apply after the program", {"-p", "1", "--set", "Drive=0.25"},
         {"program 1 \"California Lead\"", "Drive=0.25"}},
    };
    for (const SettingCase& c : cases) {
        std::vector<std::string> args = {"in.wav", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = render(args);
        ASSERT_EQ(r.status, 0) << c.meaning << ": " << r.err;
        for (const std::string& s : c.shown)
            EXPECT_TRUE(contains(r.out, s)) << c.meaning << ": no \"" << s << "\" in\n" << r.out;
    }
}

// SpkSim shows ON from 0.5, but the plug-in simulates the speaker only above
// 0.5; a label must select the setting it names.
TEST_F(RenderTest, LabelSelectsTheSettingNotJustTheText) {
    writeAudio(dir / "in.wav", testSignal(48000, 0.1, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(render({"in.wav", "--set", "SpkSim=ON", "-o", "label.wav"}).status, 0);
    // "1" is not one of the texts OFF and ON, so it is taken as the value 1, clearly above the
    // threshold. Had the label been resolved to exactly 0.5, the display would still read ON but
    // the samples would differ from this file.
    ASSERT_EQ(render({"in.wav", "--set", "SpkSim=1", "-o", "one.wav"}).status, 0);
    EXPECT_EQ(readAudio(dir / "label.wav").samples, readAudio(dir / "one.wav").samples);
}

// The render step of tools/render-demo.sh, as it runs it.
TEST_F(RenderTest, AllProgramsRendersTheRiffOncePerFactoryProgram) {
    auto r = render({"--all-programs", "--out-dir", "render-out"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto files = rendertest::contents(dir / "render-out");
    // An exact count also catches stray files in the output directory, which the name checks below
    // would miss.
    EXPECT_EQ(files.size(), 16u);
    // Names carry the two-digit program number, counted from 0 as with -p, then the program name
    // with hyphens for spaces.
    for (const char* name : {"00-Default.wav", "01-California-Lead.wav", "10-Bluesbreaker.wav",
                             "15-Init.wav"})
        EXPECT_EQ(files.count(name), 1u) << name;
    for (const std::string& f : files) {
        Audio out = readAudio(dir / "render-out" / f);
        EXPECT_EQ(out.sampleRate, kRiffRate) << f;
        EXPECT_EQ(out.frames(), kRiffFrames) << f;
        // The floor is -100 dBFS, lower than for the default riff render, since it has to hold for
        // all the programs.
        EXPECT_GT(rms(out, 0), 1e-5) << f;
    }
    // Guards against every file being rendered with the same program, which the count, length and
    // level checks would not notice.
    EXPECT_NE(readAudio(dir / "render-out/01-California-Lead.wav").samples,
              readAudio(dir / "render-out/04-British-Rhythm.wav").samples);
    int rows = 0;
    // Counts the occurrences of the speed text. Searching on from at + 1 steps past the match just
    // found; without it the loop would never end.
    for (std::size_t at = r.out.find("x realtime"); at != std::string::npos;
         at = r.out.find("x realtime", at + 1))
        ++rows;
    EXPECT_EQ(rows, 16) << "one row per file\n" << r.out;
    EXPECT_TRUE(contains(r.out, "16 of 16 rendered")) << r.out;
}

}  // namespace
