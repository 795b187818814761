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

namespace {

template <int Lanes>
void processBlock(AmpEngine& e, const BlockIo<Lanes>& io, TapSlot* taps, int frames) {
    if (frames <= 0) return;
    const bool oversampled = e.oversampleFactor != 1;
    if (e.clipper == &AmpEngine::tubeStage) {
        if (e.chainInstructions != ChainInstructions::avx)
            runTriodeBlock<Lanes>(e, io.in, io.out, taps, frames);
        else if constexpr (Lanes == 1)
            avx::runTriodeMono(e, io.in, io.out, taps, frames);
        else
            avx::runTriodeStereo(e, io.in, io.out, taps, frames);
    } else if (e.clipper == &AmpEngine::rationalClip) {
        if (oversampled)
            runRational<Lanes, kOversampleFactor>(e, io, taps, frames);
        else
            runRational<Lanes, 1>(e, io, taps, frames);
    } else {
        // A clip-stage function of unknown kind may keep state: the
        // per-sample chain, frame by frame, calls it in chain order.
        for (int n = 0; n < frames; ++n) {
            double x[Lanes], y[Lanes];
            for (int lane = 0; lane < Lanes; ++lane) x[lane] = io.in[lane][n];
            TapSlot* tap = taps ? &taps[n] : nullptr;
            if constexpr (Lanes == 1)
                e.processMono(x, y, tap);
            else
                e.processStereo(x, y, tap);
            for (int lane = 0; lane < Lanes; ++lane) io.out[lane][n] = y[lane];
        }
    }
    // Where the per-sample chain leaves it after the last frame.
    e.tapBuffer = taps ? &taps[frames - 1] : &e.tapDiscard;
}

}  // namespace

}  // namespace block_chain

void AmpEngine::processMonoBlock(const double* in, double* out, TapSlot* taps, int frames) {
    const double* const ins[1] = {in};
    double* const outs[1] = {out};
    block_chain::processBlock<1>(*this, {ins, outs}, taps, frames);
}

void AmpEngine::processStereoBlock(const double* inLeft, const double* inRight, double* outLeft,
                                   double* outRight, TapSlot* taps, int frames) {
    const double* const ins[kLanes] = {inLeft, inRight};
    double* const outs[kLanes] = {outLeft, outRight};
    block_chain::processBlock<2>(*this, {ins, outs}, taps, frames);
}

}  // namespace ambrix
