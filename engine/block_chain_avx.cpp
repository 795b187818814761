// The block chain compiled for AVX: the same runners, with four lanes in
// one register where the SSE2 build holds them in two (lane_value.h), and
// three-operand instructions throughout. The same operations on each lane in
// the same order, so the same samples as the SSE2 build to the last bit;
// AmpEngine::init chooses it where the machine runs AVX.
#ifndef __AVX__
#error "block_chain_avx.cpp is compiled with -mavx"
#endif

#include "engine/block_runners.h"

namespace ambrix {

namespace block_chain {

namespace avx {

void processMono(AmpEngine& e, const double* in, double* out, TapSlot* taps, int frames) {
    const double* const ins[1] = {in};
    double* const outs[1] = {out};
    processBlock<1>(e, {ins, outs}, taps, frames);
}

void processStereo(AmpEngine& e, const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                   TapSlot* taps, int frames) {
    const double* const ins[kLanes] = {inLeft, inRight};
    double* const outs[kLanes] = {outLeft, outRight};
    processBlock<2>(e, {ins, outs}, taps, frames);
}

}  // namespace avx

}  // namespace block_chain

}  // namespace ambrix
