// The audio path allocates nothing, whatever a block has to apply; and one
// instance stays small.
#include "tests/support/allocation_counter.h"
#include <cstdio>

#include "tests/shell/plugin_fixture.h"

namespace {

using shelltest::Block;
using shelltest::fillGuitar;

struct Change {
    int index;
    float value;
};

TEST(RealTimeSafety, ProcessReplacingNeverAllocates) {
    ambrix::AmpPlugin plugin(shelltest::recordingHost);
    ambrix::ScopeRingStore rings;
    plugin.attachScopeRings(&rings);
    plugin.startScopeFeed();
    // Every kind of work a block can do: all parameters, a redesign of
    // everything at 16x and back, tone-stack designs, voicing, analyzer refreshes.
    const Change changes[] = {
        {ambrix::kOversample, 1.0f}, {ambrix::kChannels, 1.0f}, {ambrix::kLow, 0.1f},
        {ambrix::kHigh, 0.9f},       {ambrix::kMod, 0.0f},      {ambrix::kMic, 1.0f},
        {ambrix::kClip, 0.0f},       {ambrix::kAmp, 0.5f},      {ambrix::kOversample, 0.0f},
        {ambrix::kClip, 0.5f},       {ambrix::kEnable, 0.0f},   {ambrix::kEnable, 1.0f},
        {ambrix::kSpeakerSim, 0.0f}, {ambrix::kDrive, 0.9f},    {ambrix::kChannels, 0.0f},
    };
    Block block(256);
    fillGuitar(block.in0, 0);
    fillGuitar(block.in1, 100);
    alloccount::Counter counter;
    plugin.processReplacing(block.inputs(), block.outputs(), 256);  // applies program 0
    for (const Change& c : changes) {
        plugin.setParameter(c.index, c.value);
        plugin.processReplacing(block.inputs(), block.outputs(), 256);
    }
    EXPECT_EQ(counter.calls(), 0u) << counter.bytes() << " bytes allocated on the audio path";
}

// A host that announces 2^31 - 1 frames for "unknown" gets a bounded tap store
// and, for a long block, the same samples as a host that announced it exactly.
TEST(RealTimeSafety, HugeAnnouncedBlockSizeAllocatesABoundedStoreAndPlaysTheSame) {
    constexpr int kFrames = 40000;
    ambrix::AmpPlugin announcedHuge(shelltest::recordingHost);
    ambrix::AmpPlugin announcedExact(shelltest::recordingHost);
    {
        alloccount::Counter counter;
        announcedHuge.setBlockSize(0x7FFFFFFF);
        EXPECT_LT(counter.bytes(), 1u << 20) << counter.bytes() << " bytes for the block size";
    }
    announcedExact.setBlockSize(kFrames);
    Block huge(kFrames), exact(kFrames);
    fillGuitar(huge.in0, 0);
    fillGuitar(huge.in1, 50);
    exact.in0 = huge.in0;
    exact.in1 = huge.in1;
    announcedHuge.processReplacing(huge.inputs(), huge.outputs(), kFrames);
    announcedExact.processReplacing(exact.inputs(), exact.outputs(), kFrames);
    EXPECT_EQ(huge.out0, exact.out0);
    EXPECT_EQ(huge.out1, exact.out1);
}

TEST(RealTimeSafety, OneInstanceNeedsLessThanOneMegabyte) {
    alloccount::Counter counter;
    auto plugin = std::make_unique<ambrix::AmpPlugin>(shelltest::recordingHost);
    EXPECT_GT(counter.bytes(), sizeof(ambrix::AmpPlugin)) << "the counter sees the instance";
    EXPECT_LT(counter.bytes(), 1u << 20) << counter.bytes() << " bytes";
    std::printf("one instance: %zu bytes of heap (object %zu bytes)\n", counter.bytes(),
                sizeof(ambrix::AmpPlugin));
}

}  // namespace
