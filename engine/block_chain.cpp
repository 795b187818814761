#include <cpuid.h>

#include "engine/block_runners.h"

namespace ambrix {

namespace block_chain {

bool machineRunsAvx() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    constexpr unsigned kOsSavesState = 1u << 27, kAvx = 1u << 28;
    if ((c & (kOsSavesState | kAvx)) != (kOsSavesState | kAvx)) return false;
    // The system must save the upper halves of the registers too: XCR0's
    // SSE and AVX state bits.
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    static_cast<void>(high);
    return (low & 6u) == 6u;
}

}  // namespace block_chain

void AmpEngine::processMonoBlock(const double* in, double* out, TapSlot* taps, int frames) {
    if (chainInstructions == ChainInstructions::avx) return block_chain::avx::processMono(*this, in, out, taps, frames);
    const double* const ins[1] = {in};
    double* const outs[1] = {out};
    block_chain::processBlock<1>(*this, {ins, outs}, taps, frames);
}

void AmpEngine::processStereoBlock(const double* inLeft, const double* inRight, double* outLeft,
                                   double* outRight, TapSlot* taps, int frames) {
    if (chainInstructions == ChainInstructions::avx)
        return block_chain::avx::processStereo(*this, inLeft, inRight, outLeft, outRight, taps, frames);
    const double* const ins[kLanes] = {inLeft, inRight};
    double* const outs[kLanes] = {outLeft, outRight};
    block_chain::processBlock<2>(*this, {ins, outs}, taps, frames);
}

}  // namespace ambrix
