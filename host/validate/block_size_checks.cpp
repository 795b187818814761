// Block sizes: 0 frames, odd sizes up to the announced maximum, and a huge
// announced maximum.
#include <cstdint>

#include "host/validate/check_support.h"
#include "host/validate/process_memory.h"

namespace host::validate {

namespace {

void zeroFrames(CheckContext& c) {
    Session s(c);
    s.start();
    for (int b = 0; b < 3; ++b) s.process(0);
    s.processFor(0.1);
    s.process(0);
    s.processFor(0.1);
    s.suspend();
    finish(s);
}

void oddBlockSizes(CheckContext& c) {
    // Sizes offline renderers send: tiny, prime, one off a power of two, the
    // announced maximum; then a fixed pseudo-random walk over 0..512.
    static constexpr int kSizes[] = {1,   2,   3,   5,   7,   13,  31,  64, 100,
                                     127, 129, 255, 256, 257, 333, 511, 512};
    Session s(c);
    s.start();
    for (int round = 0; round < 2; ++round)
        for (int frames : kSizes) s.process(frames);
    std::uint32_t state = 12345u;
    for (int b = 0; b < 300; ++b) {
        state = state * 1664525u + 1013904223u;
        s.process(static_cast<int>((state >> 8) % (kBlockSize + 1)));
    }
    s.suspend();
    finish(s);
}

void hugeBlockSize(CheckContext& c) {
    // effSetBlockSize announces the largest block the host will pass, and
    // hosts that do not know theirs announce 2^31 - 1. A plug-in that sizes
    // its buffers by it does what the interface says, so what it takes is a
    // warning, with its size; only a crash (running out of memory included)
    // or a hang fails. Memory is looked at after every call, so the warning
    // names the call that took it.
    constexpr std::uint64_t kWarnedGrowth = 256ull << 20;
    Session s(c);
    s.create();
    s.open();
    s.setSampleRate(kSampleRate);
    const std::uint64_t before = peakResidentBytes();
    bool warned = false;
    auto checkGrowth = [&](const char* after) {
        const std::uint64_t now = peakResidentBytes();
        if (warned || before == 0 || now <= before + kWarnedGrowth) return;
        warned = true;
        s.warn("the process's peak memory grew by " + std::to_string((now - before) >> 20) +
               " MB by the end of " + after +
               ": the plug-in sizes its buffers by the announced block size, 2147483647 frames");
    };
    s.setBlockSize(2147483647);
    checkGrowth("effSetBlockSize(2147483647)");
    s.resume();
    checkGrowth("effMainsChanged(1)");
    for (int b = 0; b < 20; ++b) s.process(kBlockSize);
    checkGrowth("20 blocks of 512 frames");
    for (int b = 0; b < 2; ++b) s.process(65536);
    checkGrowth("2 blocks of 65536 frames");
    s.suspend();
    finish(s);
}

}  // namespace

std::vector<Check> blockSizeChecks() {
    return {
        {"zero-frames", "processReplacing with 0 frames writes nothing", zeroFrames},
        {"odd-block-sizes", "blocks of 1 to 512 frames in odd sizes; nothing written past a block",
         oddBlockSizes},
        {"huge-block-size",
         "effSetBlockSize(2147483647), the host's 'unknown', then audio: no crash; memory "
         "taken for it is a warning",
         hugeBlockSize},
    };
}

}  // namespace host::validate
