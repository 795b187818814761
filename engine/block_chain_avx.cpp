// The triode chain compiled for AVX: the same runners, with four lanes in
// one register where the SSE2 build holds them in two (lane_value.h), and
// three-operand instructions throughout. The same operations on each lane in
// the same order, so the same samples as the SSE2 build to the last bit;
// AmpEngine::init chooses it where the machine runs AVX. (The rational
// clipper's chain, with no four-lane values, ran slower here than in SSE2
// and stays there.)
#ifndef __AVX__
#error "block_chain_avx.cpp is compiled with -mavx"
#endif

#include "engine/block_runners.h"

namespace ambrix {

namespace block_chain {

namespace avx {

void runTriodeMono(AmpEngine& e, const double* const* in, double* const* out, TapSlot* taps, int frames) {
    runTriodeBlock<1>(e, in, out, taps, frames);
}

void runTriodeStereo(AmpEngine& e, const double* const* in, double* const* out, TapSlot* taps, int frames) {
    runTriodeBlock<2>(e, in, out, taps, frames);
}

}  // namespace avx

}  // namespace block_chain

}  // namespace ambrix
