// Parameter changes from other threads while the audio thread runs: the
// audio thread never stops for them, loses none of them, and stays finite.
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/shell/plugin_fixture.h"

namespace {

using shelltest::Block;
using shelltest::fillGuitar;

TEST(Threads, ChangesFromAnotherThreadAllArriveAndAudioStaysFinite) {
    ambrix::AmpPlugin plugin(shelltest::recordingHost);
    std::atomic<bool> audioDone{false};
    std::atomic<bool> allFinite{true};

    std::thread audio([&] {
        Block block(64);
        for (int b = 0; b < 1500; ++b) {
            fillGuitar(block.in0, b * 64);
            fillGuitar(block.in1, b * 64 + 31);
            plugin.processReplacing(block.inputs(), block.outputs(), 64);
            for (int n = 0; n < 64; ++n)
                if (!std::isfinite(block.out0[n]) || !std::isfinite(block.out1[n])) allFinite = false;
        }
        audioDone = true;
    });

    // An automation thread sweeping every knob and switch (Oversmpl only now
    // and then: each change redesigns everything).
    std::uint32_t seed = 12345;
    int round = 0;
    char text[16];
    while (!audioDone) {
        seed = seed * 1664525u + 1013904223u;
        const int index = 1 + static_cast<int>(seed >> 28) % 11;
        plugin.setParameter(index, static_cast<float>(seed & 0xFFFF) / 65535.0f);
        plugin.getParameterDisplay(index, text);
        // Hosts that change the rate or the block size without suspending first.
        if (round % 211 == 0) plugin.setSampleRate(round % 422 ? 44100.0f : 48000.0f);
        if (round % 307 == 0) plugin.setBlockSize(round % 614 ? 64 : 128);
        if (++round % 997 == 0) plugin.setParameter(ambrix::kOversample, (round / 997) % 2 ? 1.0f : 0.0f);
    }
    audio.join();
    EXPECT_TRUE(allFinite);
    EXPECT_GT(round, 100) << "the writer ran alongside the audio thread";

    // The last stored values reach the engine with the next block.
    plugin.setParameter(ambrix::kDrive, 0.37f);
    plugin.setParameter(ambrix::kLow, 0.25f);
    plugin.setParameter(ambrix::kChannels, 1.0f);
    Block block(64);
    plugin.processReplacing(block.inputs(), block.outputs(), 64);
    EXPECT_EQ(plugin.getEngine().drive, 37);
    EXPECT_EQ(plugin.getEngine().low, 25);
    EXPECT_EQ(plugin.getChannelCount(), 2);
}

}  // namespace
