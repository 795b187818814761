// ambrix-render on VST 2.4 plug-ins of other makers, as Debian packages them
// (tools/setup-debian.sh installs them): an instrument with no inputs, mono
// and sidechain effects, band splitters with six and eighteen outputs, a
// 64-channel reverb. Each must render with a buffer for every channel it
// declares; a deterministic effect must give exactly the samples our host
// library gives when it drives the plug-in directly with the same blocks.
#include <algorithm>
#include <cmath>
#include <memory>

#include "host/vst_host.h"
#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::contains;
using rendertest::readAudio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

// The plug-ins, named by their channel counts (inputs x outputs).
constexpr const char* kFreeverb1x1 = "/usr/lib/vst/MaFreeverb-vst.so";
constexpr const char* kTube1x1 = "/usr/lib/vst/ZamTube-vst.so";
constexpr const char* kCompressor2x1 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kNoPrograms2x1 = "/usr/lib/vst/lsp-plugins/sc-compressor-mono.so";
constexpr const char* kSplitter2x6 = "/usr/lib/vst/3BandSplitter-vst.so";
constexpr const char* kCrossover2x18 = "/usr/lib/vst/lsp-plugins/crossover-stereo.so";
constexpr const char* kInstrument0x1 = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kReverb64x64 = "/usr/lib/vst/iem.at/libFdnReverb.so";
constexpr const char* kSidechain3x2 = "/usr/lib/vst/ZamCompX2-vst.so";

constexpr int kRate = 48000;
constexpr double kSeconds = 12005.0 / kRate;  // frames that kBlock does not divide
constexpr int kBlock = 100;                   // so that the last block is short
// Long enough for the renderer to use every buffer more than once, so that
// what a buffer held before shows where the plug-in reads one it was not
// given.
constexpr double kDirectSeconds = 96005.0 / kRate;

// A plug-in loaded and opened by our host library; the library outlives
// the instance, as the host library requires.
struct Opened {
    std::unique_ptr<host::PluginLibrary> library;
    std::unique_ptr<host::PluginInstance> plugin;  // null when loading failed
};

Opened openPlugin(const std::string& path) {
    Opened opened;
    std::string error;
    opened.library = host::PluginLibrary::open(path, error);
    EXPECT_TRUE(opened.library) << error << " (tools/setup-debian.sh installs it)";
    if (!opened.library) return opened;
    opened.plugin = host::PluginInstance::create(*opened.library, host::HostOptions(), error);
    EXPECT_TRUE(opened.plugin) << error;
    if (opened.plugin) opened.plugin->open();
    return opened;
}

struct Counts {
    int inputs = -1;
    int outputs = -1;
};

Counts countsOf(const std::string& path) {
    const Opened opened = openPlugin(path);
    if (!opened.plugin) return {};
    host::PluginInstance* plugin = opened.plugin.get();
    return {plugin->effect()->numInputs, plugin->effect()->numOutputs};
}

std::vector<float> channel(const Audio& a, int c) {
    std::vector<float> out;
    for (std::size_t n = 0; n < a.frames(); ++n) out.push_back(a.at(n, c));
    return out;
}

// Samples that differ, or that one signal lacks.
std::size_t differences(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

bool allFinite(const Audio& a) {
    for (float s : a.samples)
        if (!std::isfinite(s)) return false;
    return true;
}

struct LayoutCase {
    const char* meaning;
    const char* plugin;
    Counts counts;     // as the plug-in declares them
    int fileChannels;  // of the input
    std::vector<std::string> args;
    const char* warning;  // part of the one line on stderr, or nullptr for none
    int outputChannels;   // of the file
    bool bothTheSame;     // the file's two channels hold the same output
};

TEST_F(RenderTest, PluginsOfOtherMakersRenderWithEveryChannelTheyDeclare) {
    const LayoutCase cases[] = {
        {"one input: the right channel of a stereo file is not used, the one output on both",
         kFreeverb1x1, {1, 1}, 2, {}, "the right channel of 'in.wav' is not used", 2, true},
        {"one output alone with --mono", kTube1x1, {1, 1}, 1, {"--mono"}, nullptr, 1, false},
        {"a mono file on both inputs of a pair, one output", kCompressor2x1, {2, 1}, 1, {},
         nullptr, 2, true},
        {"six outputs: the high band", kSplitter2x6, {2, 6}, 2, {"--output-channels", "5,6"},
         nullptr, 2, false},
        {"eighteen outputs: the first pair", kCrossover2x18, {2, 18}, 2, {}, nullptr, 2, false},
        {"eighteen outputs: the last pair", kCrossover2x18, {2, 18}, 2,
         {"--output-channels", "17,18"}, nullptr, 2, false},
        {"one picked output on both channels", kCrossover2x18, {2, 18}, 2,
         {"--output-channels", "9"}, nullptr, 2, true},
        {"an instrument gets no audio, and the output keeps the input's length", kInstrument0x1,
         {0, 1}, 2, {}, "the plug-in has no audio inputs", 2, true},
        {"64 inputs and outputs: the file in the first two, silence in the rest", kReverb64x64,
         {64, 64}, 2, {}, nullptr, 2, false},
        {"64 outputs: the last pair", kReverb64x64, {64, 64}, 1, {"--output-channels", "63,64"},
         nullptr, 2, false},
        {"a third input (sidechain) gets silence", kSidechain3x2, {3, 2}, 2,
         {"--set", "Sidechain=1"}, nullptr, 2, false},
    };
    // Each case on its own: a failed assertion ends the case, not the test.
    auto check = [this](const LayoutCase& c) {
        const Counts counts = countsOf(c.plugin);
        ASSERT_EQ(counts.inputs, c.counts.inputs) << c.meaning << ": " << c.plugin;
        ASSERT_EQ(counts.outputs, c.counts.outputs) << c.meaning << ": " << c.plugin;

        const Audio in = testSignal(kRate, kSeconds, c.fileChannels, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "in.wav", in);
        std::vector<std::string> args = {"in.wav", "--plugin", c.plugin, "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = render(args);
        ASSERT_EQ(r.status, 0) << c.meaning << ":\n" << r.err;
        if (c.warning) {
            EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
            EXPECT_TRUE(contains(r.err, "ambrix-render: warning: ")) << c.meaning << ": " << r.err;
            EXPECT_TRUE(contains(r.err, c.warning)) << c.meaning << ": " << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << c.meaning << ":\n" << r.err;
        }
        const Audio out = readAudio(dir / "out.wav");
        EXPECT_EQ(out.sampleRate, kRate) << c.meaning;
        ASSERT_EQ(out.channels, c.outputChannels) << c.meaning;
        EXPECT_EQ(out.frames(), in.frames()) << c.meaning;
        EXPECT_TRUE(allFinite(out)) << c.meaning;
        if (c.bothTheSame) {
            EXPECT_EQ(differences(channel(out, 0), channel(out, 1)), 0u) << c.meaning;
        }
    };
    for (const LayoutCase& c : cases) check(c);
}

// The plug-in driven by our host library in this process as the renderer
// drives it: opened, rate and block size set, parameters set, resumed, then
// the input in blocks of kBlock frames (the last one short). inputs: one
// array per plug-in input. Returns one array per plug-in output.
std::vector<std::vector<float>> processDirectly(
    const std::string& path, std::vector<std::vector<float>> inputs,
    const std::vector<std::pair<int, float>>& parameters) {
    const Opened opened = openPlugin(path);
    if (!opened.plugin) return {};
    host::PluginInstance* plugin = opened.plugin.get();
    plugin->setSampleRate(static_cast<float>(kRate));
    plugin->setBlockSize(kBlock);
    for (const auto& p : parameters) plugin->setParameter(p.first, p.second);
    plugin->resume();

    const std::size_t frames = inputs.front().size();
    std::vector<std::vector<float>> outputs(plugin->effect()->numOutputs,
                                            std::vector<float>(frames));
    std::vector<float*> in(inputs.size()), out(outputs.size());
    for (std::size_t at = 0; at < frames; at += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, frames - at));
        for (std::size_t i = 0; i < inputs.size(); ++i) in[i] = &inputs[i][at];
        for (std::size_t k = 0; k < outputs.size(); ++k) out[k] = &outputs[k][at];
        plugin->processReplacing(in.data(), out.data(), n);
    }
    plugin->suspend();
    plugin->close();
    return outputs;
}

struct DirectCase {
    const char* meaning;
    const char* plugin;
    int fileChannels;
    std::vector<std::string> args;                  // the renderer's
    std::vector<std::pair<int, float>> parameters;  // the same, set directly
    std::vector<int> inputFrom;  // per plug-in input: the file channel it gets, or -1 for silence
    int left, right;             // the plug-in outputs (from 0) in the file's channels
};

TEST_F(RenderTest, ForeignEffectsGiveTheSamplesOfOurHostDrivingThemDirectly) {
    const DirectCase cases[] = {
        {"the left of a stereo file into one input", kFreeverb1x1, 2, {}, {}, {0}, 0, 0},
        {"a mono file on both inputs of a pair", kCompressor2x1, 1, {}, {}, {0, 0}, 0, 0},
        {"the middle band of six outputs", kSplitter2x6, 2, {"--output-channels", "3,4"}, {},
         {0, 1}, 2, 3},
        {"outputs crossed", kSplitter2x6, 2, {"--output-channels", "2,1"}, {}, {0, 1}, 1, 0},
        // Parameter 8 is Sidechain: the compressor listens to its third input,
        // which, silent, leaves the input as it is; 4 is Threshold, at 0.2
        // (-64 dB) low enough for any sound in the sidechain to compress.
        {"a silent sidechain input", kSidechain3x2, 2,
         {"--set", "Sidechain=1", "--set", "Threshold=0.2"}, {{8, 1.0f}, {4, 0.2f}}, {0, 1, -1},
         0, 1},
    };
    auto check = [this](const DirectCase& c) {
        const Audio in =
            testSignal(kRate, kDirectSeconds, c.fileChannels, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "in.wav", in);
        std::vector<std::string> args = {"in.wav", "--plugin", c.plugin, "-b",
                                         std::to_string(kBlock), "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = render(args);
        ASSERT_EQ(r.status, 0) << c.meaning << ":\n" << r.err;
        const Audio out = readAudio(dir / "out.wav");
        ASSERT_EQ(out.channels, 2) << c.meaning;
        ASSERT_EQ(out.frames(), in.frames()) << c.meaning;

        std::vector<std::vector<float>> inputs;
        for (int from : c.inputFrom)
            inputs.push_back(from < 0 ? std::vector<float>(in.frames()) : channel(in, from));
        const auto direct = processDirectly(c.plugin, inputs, c.parameters);
        ASSERT_GT(direct.size(), static_cast<std::size_t>(std::max(c.left, c.right))) << c.meaning;
        EXPECT_EQ(differences(channel(out, 0), direct[c.left]), 0u) << c.meaning << ": left";
        EXPECT_EQ(differences(channel(out, 1), direct[c.right]), 0u) << c.meaning << ": right";
    };
    for (const DirectCase& c : cases) check(c);
}

// lsp plug-ins ask the host for the time in every block; the answer may
// not cost memory. (In one-frame blocks 20 s took 22 MB more than 2 s while
// the host kept a log of every call.)
TEST_F(RenderTest, PluginCallingBackInEveryBlockTakesNoMoreMemoryForALongerInput) {
    writeAudio(dir / "short.wav", testSignal(kRate, 2.0, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    writeAudio(dir / "long.wav", testSignal(kRate, 20.0, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    auto peak = [&](const char* input) {
        auto run = finish(start({input, "--plugin", kNoPrograms2x1, "-b", "1", "-o", "out.wav"}));
        EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0) << run.err;
        return static_cast<double>(run.peakKilobytes);
    };
    const double shortPeak = peak("short.wav"), longPeak = peak("long.wav");
    ASSERT_GT(shortPeak, 0.0);
    EXPECT_LT(longPeak / shortPeak, 1.2) << shortPeak << " kB for 2 s, " << longPeak
                                         << " kB for 20 s";
}

// lsp plug-ins have no programs: there is none to pick, and none to show.
TEST_F(RenderTest, PluginWithoutProgramsSaysSoAndShowsNone) {
    writeAudio(dir / "in.wav", testSignal(kRate, kSeconds, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    for (const char* program : {"0", "Default"}) {
        auto r = render({"in.wav", "--plugin", kNoPrograms2x1, "-p", program, "-o", "out.wav"});
        EXPECT_EQ(r.status, 2) << program;
        EXPECT_EQ(r.errLines(), 1) << r.err;
        EXPECT_TRUE(contains(r.err, "the plug-in has no programs")) << r.err;
    }
    auto all = render({"in.wav", "--plugin", kNoPrograms2x1, "--all-programs"});
    EXPECT_EQ(all.status, 2);
    EXPECT_TRUE(contains(all.err, "no programs")) << all.err;
    EXPECT_FALSE(rendertest::fs::exists(dir / "render-out"));

    auto plain = render({"in.wav", "--plugin", kNoPrograms2x1, "-o", "out.wav"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(contains(plain.out, "program")) << plain.out;
    EXPECT_TRUE(contains(plain.out, "  settings: bypass=")) << plain.out;

    auto list = render({"--list", "--plugin", kNoPrograms2x1});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "0 programs")) << list.out;
    EXPECT_TRUE(contains(list.out, "\nNo programs.\n")) << list.out;
    EXPECT_FALSE(contains(list.out, "Programs (")) << list.out;
}

}  // namespace
