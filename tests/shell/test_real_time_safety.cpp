// The audio path allocates nothing, whatever a block has to apply; and one
// instance stays small.
#include "tests/support/allocation_counter.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/shell/plugin_fixture.h"

namespace {

using shelltest::Block;
using shelltest::fillGuitar;

struct Change {
    int index;
    float value;
};

// Where an allocation lands, so that the compiler keeps it.
void* volatile allocationSink;

// The counter sees every way to the heap, over-aligned ones included: an
// allocation it missed would pass the audio-path test below unseen.
TEST(RealTimeSafety, CounterSeesEveryKindOfAllocation) {
    struct Kind {
        const char* name;
        void* (*allocate)();
        void (*release)(void*);
    };
    const Kind kinds[] = {
        {"malloc", [] { return std::malloc(24); }, std::free},
        {"calloc", [] { return std::calloc(3, 8); }, std::free},
        {"realloc", [] { return std::realloc(nullptr, 24); }, std::free},
        {"aligned_alloc", [] { return std::aligned_alloc(64, 64); }, std::free},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             return posix_memalign(&p, 64, 24) == 0 ? p : nullptr;
         },
         std::free},
        {"new", [] { return static_cast<void*>(new double(1.0)); }, [](void* p) { delete static_cast<double*>(p); }},
        {"new[]", [] { return static_cast<void*>(new double[3]); }, [](void* p) { delete[] static_cast<double*>(p); }},
        {"aligned new", [] { return operator new(24, std::align_val_t(64)); },
         [](void* p) { operator delete(p, std::align_val_t(64)); }},
        {"aligned new[]", [] { return operator new[](24, std::align_val_t(64)); },
         [](void* p) { operator delete[](p, std::align_val_t(64)); }},
    };
    for (const Kind& kind : kinds) {
        void* p;
        {
            alloccount::Counter counter;
            p = kind.allocate();
            allocationSink = p;
            EXPECT_EQ(counter.calls(), 1u) << kind.name;
        }
        ASSERT_NE(p, nullptr) << kind.name;
        kind.release(p);
    }
}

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
