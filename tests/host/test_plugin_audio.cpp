// Audio through the record's processReplacing, as a host calls it: on the
// Linux plug-in natively and on the DLL under Wine.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/host/plugin_under_test.h"

namespace {

using plugintest::PluginTest;

// Each test prepares an instance, sends it one or more blocks of two unrelated sines and judges
// what comes back. The output buffers start at 5.0, far above the inputs' peaks of 0.3 and 0.2, so
// a sample the plug-in left alone stands out. Parameters are changed after prepare() and before
// the block that should feel them.
constexpr int kFrames = 256;
constexpr int kChannelsParam = 10;
constexpr int kEnableParam = 11;
constexpr int kOversampleParam = 0;

struct Buffers {
    Buffers() : in0(kFrames), in1(kFrames), out0(kFrames, 5.0f), out1(kFrames, 5.0f) {
        for (int n = 0; n < kFrames; ++n) {
            in0[n] = 0.3f * static_cast<float>(std::sin(0.03 * n));
            in1[n] = 0.2f * static_cast<float>(std::sin(0.05 * n + 1.0));
        }
    }
    // With secondOutput false the second output pointer is null, and out1 keeps whatever it held
    // before.
    void run(host::PluginInstance& plugin, int frames = kFrames, bool secondOutput = true) {
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), secondOutput ? out1.data() : nullptr};
        plugin.processReplacing(ins, outs, frames);
    }
    std::vector<float> in0, in1, out0, out1;
};

void prepare(host::PluginInstance& plugin) {
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(kFrames);
    plugin.resume();
}

TEST_F(PluginTest, FirstBlockIsAlreadyAmplified) {
    prepare(*plugin);
    Buffers b;
    b.run(*plugin);
    double difference = 0.0;
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(std::isfinite(b.out0[n]));
        difference += std::fabs(b.out0[n] - b.in0[n]);
    }
    EXPECT_GT(difference, 0.01);
    EXPECT_EQ(b.out0, b.out1) << "program 0 is mono: both outputs alike";
}

TEST_F(PluginTest, BypassCopiesBothChannelsExactly) {
    prepare(*plugin);
    plugin->setParameter(kEnableParam, 0.0f);
    Buffers b;
    b.in0[3] = std::numeric_limits<float>::quiet_NaN();
    b.run(*plugin);
    // in0 holds a NaN, which is unequal even to itself, so == on the vectors would fail for a
    // perfect copy; comparing bytes does not.
    EXPECT_EQ(0, std::memcmp(b.in0.data(), b.out0.data(), kFrames * sizeof(float)));
    EXPECT_EQ(b.in1, b.out1);
}

TEST_F(PluginTest, StereoKeepsTheChannelsApart) {
    prepare(*plugin);
    plugin->setParameter(kChannelsParam, 1.0f);
    Buffers b;
    b.run(*plugin);
    EXPECT_NE(b.out0, b.out1);
}

TEST_F(PluginTest, NullSecondOutputGetsTheMonoResultOnTheFirst) {
    auto reference = plugintest::makeInstance();
    ASSERT_TRUE(reference);
    prepare(*plugin);
    prepare(*reference);
    // Only this instance is switched to stereo. The reference stays in program 0's mono, so exact
    // equality shows that a missing second output brings back the mono result.
    plugin->setParameter(kChannelsParam, 1.0f);
    Buffers withNull, mono;
    withNull.run(*plugin, kFrames, false);
    mono.run(*reference);
    EXPECT_EQ(withNull.out0, mono.out0);
    EXPECT_EQ(withNull.out1, std::vector<float>(kFrames, 5.0f)) << "not written";
}

TEST_F(PluginTest, OversamplingReportsEightSamplesOfLatency) {
    prepare(*plugin);
    Buffers b;
    plugin->setParameter(kOversampleParam, 1.0f);
    // The latency is read after a process call, not straight after setParameter; a call with 0
    // frames is enough for the new figure to appear.
    b.run(*plugin, 0);
    EXPECT_EQ(plugin->initialDelay(), 8);
    EXPECT_EQ(b.out0, std::vector<float>(kFrames, 5.0f)) << "a block of 0 frames writes nothing";
    b.run(*plugin);
    for (float v : b.out0) ASSERT_TRUE(std::isfinite(v));
    plugin->setParameter(kOversampleParam, 0.0f);
    b.run(*plugin);
    EXPECT_EQ(plugin->initialDelay(), 0);
}

TEST_F(PluginTest, NonFiniteInputDoesNotPoisonLaterBlocks) {
    prepare(*plugin);
    Buffers b;
    b.in0[0] = std::numeric_limits<float>::infinity();
    b.in0[1] = std::numeric_limits<float>::quiet_NaN();
    b.run(*plugin);
    // The second block has clean input, so a non-finite sample in it could only come from state
    // the plug-in kept from the first.
    Buffers later;
    later.run(*plugin);
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(std::isfinite(b.out0[n])) << n;
        ASSERT_TRUE(std::isfinite(later.out0[n])) << n;
    }
}

}  // namespace
