// The block chain's runners (block_chain.h has the chain's steps): included
// by the two translation units that compile them, block_chain.cpp for SSE2
// (every runner) and block_chain_avx.cpp for AVX (the triode's). Everything
// here has internal linkage, so that each unit keeps its own copy for its
// instruction set and the linker can never hand one unit's code to the other.
#pragma once

#include "engine/block_chain.h"

namespace ambrix {

namespace block_chain {

namespace {

template <int Lanes>
using V = LaneValue<Lanes>;

// Host frames per pass. A pass's running-rate samples go through each loop
// below before the next loop starts; at 16x a pass is whole host frames of
// sixteen sub-samples.
constexpr int kRationalPassFrames = 64;
constexpr int kRationalPassFramesOversampled = 3;
constexpr int kTriodePassFrames = 16;
constexpr int kTriodePassFramesOversampled = 3;

// The block's inputs and outputs, per lane.
template <int Lanes>
struct BlockIo {
    const double* const* in;
    double* const* out;
};

// Where one pass lies in the block.
template <int Lanes, int PassSamples>
struct Pass {
    V<Lanes> v[PassSamples];
    int firstFrame, frames;
    int firstSample, samples;  // running-rate samples from the block's start
};

// Lane 0's (mono) or both lanes' resamplers of one direction.
template <int Lanes>
struct Resamplers {
    Oversampler* records[Lanes];
    explicit Resamplers(AmpEngine& e, bool up) {
        for (int lane = 0; lane < Lanes; ++lane)
            records[lane] = up ? &e.resamplers[lane].upsampler : &e.resamplers[lane].downsampler;
    }
};

// The pass's input: each host frame with the input noise (one generator step
// per frame, the same value on both lanes, as processMono / processStereo add
// it), upsampled at 16x.
template <int Lanes, int SubSamples, int PassSamples>
AMBRIX_ALWAYS_INLINE void readPass(AmpEngine& e, const BlockIo<Lanes>& io, std::uint32_t& seed,
                                   Pass<Lanes, PassSamples>& p) {
    for (int n = 0; n < p.frames; ++n) {
        const int frame = p.firstFrame + n;
        const double noise = stepNoise(seed) * kInputNoiseScale;
        const V<Lanes> x = makeLanes<Lanes>(io.in[0][frame] + noise, io.in[Lanes - 1][frame] + noise);
        if constexpr (SubSamples == 1)
            p.v[n] = x;
        else
            Oversampler::upsample<Lanes>(Resamplers<Lanes>(e, true).records, x, p.v + n * SubSamples);
    }
}

// The pass's output, downsampled at 16x (up to three frames at once, so that
// their FIR sums overlap).
template <int Lanes, int SubSamples, int PassSamples>
AMBRIX_ALWAYS_INLINE void writePass(AmpEngine& e, const BlockIo<Lanes>& io, const Pass<Lanes, PassSamples>& p) {
    const auto put = [&](int n, V<Lanes> y) {
        const int frame = p.firstFrame + n;
        io.out[0][frame] = laneOf<Lanes>(y, 0);
        if constexpr (Lanes == 2) io.out[1][frame] = laneOf<Lanes>(y, 1);
    };
    if constexpr (SubSamples == 1) {
        for (int n = 0; n < p.frames; ++n) put(n, p.v[n]);
    } else {
        constexpr int kBatch = Oversampler::kMaxDownsampleFrames;
        const Resamplers<Lanes> down(e, false);
        V<Lanes> y[kBatch];
        int n = 0;
        for (; n + kBatch <= p.frames; n += kBatch) {
            Oversampler::downsample<Lanes, kBatch>(down.records, p.v + n * SubSamples, y);
            for (int f = 0; f < kBatch; ++f) put(n + f, y[f]);
        }
        for (; n < p.frames; ++n) {
            Oversampler::downsample<Lanes, 1>(down.records, p.v + n * SubSamples, y);
            put(n, y[0]);
        }
    }
}

template <int Lanes, int PassSamples>
void placePass(Pass<Lanes, PassSamples>& p, int index, int passFrames, int subSamples, int frames) {
    p.firstFrame = index * passFrames;
    p.frames = frames - p.firstFrame < passFrames ? frames - p.firstFrame : passFrames;
    p.firstSample = p.firstFrame * subSamples;
    p.samples = p.frames * subSamples;
}

// The rational clipper keeps no state, so the chain runs pass by pass, a few
// sections per loop, up to the output, which runs a pass later.
template <int Lanes, int SubSamples>
void runRational(AmpEngine& e, const BlockIo<Lanes>& io, TapSlot* taps, int frames) {
    constexpr int kPassFrames = SubSamples == 1 ? kRationalPassFrames : kRationalPassFramesOversampled;
    constexpr int kPassSamples = kPassFrames * SubSamples;
    ChainRegisters<Lanes, SubSamples> c(e, taps);
    std::uint32_t& seed = Lanes == 1 ? e.noiseSeedMono : e.noiseSeedStereo;
    // Pass k in slot k % 2: a pass's output runs in the next pass's turn.
    Pass<Lanes, kPassSamples> slots[2];
    const int passes = (frames + kPassFrames - 1) / kPassFrames;
    for (int index = 0; index <= passes; ++index) {
        Pass<Lanes, kPassSamples>* p = index < passes ? &slots[index & 1] : nullptr;
        Pass<Lanes, kPassSamples>* q = index > 0 ? &slots[(index - 1) & 1] : nullptr;
        if (p) {
            placePass(*p, index, kPassFrames, SubSamples, frames);
            readPass<Lanes, SubSamples>(e, io, seed, *p);
            V<Lanes>* v = p->v;
            const int n = p->samples, m0 = p->firstSample;
            // Mono runs a loop per clipping stage, stereo one loop for all
            // three: each the faster for its lane count, as measured.
            if constexpr (Lanes == 1) {
                for (int i = 0; i < n; ++i) v[i] = c.curve(0, c.preamp(v[i]), m0 + i);
                for (int i = 0; i < n; ++i) v[i] = c.curve(1, c.drive(v[i]), m0 + i);
                for (int i = 0; i < n; ++i) v[i] = c.curve(2, c.stage(v[i]), m0 + i);
            } else {
                for (int i = 0; i < n; ++i) {
                    V<Lanes> x = c.curve(0, c.preamp(v[i]), m0 + i);
                    x = c.curve(1, c.drive(x), m0 + i);
                    v[i] = c.curve(2, c.stage(x), m0 + i);
                }
            }
            for (int i = 0; i < n; ++i) v[i] = c.cabinet(v[i]);
        }
        c.micAndOutput(e, p ? p->v : nullptr, p ? p->samples : 0, q ? q->v : nullptr, q ? q->samples : 0);
        if (q) writePass<Lanes, SubSamples>(e, io, *q);
    }
    c.store(e);
}

// One triode stage's work in a turn of the triode loop: a pass's samples.
template <int Lanes>
struct TriodeRun {
    V<Lanes>* v;
    int samples;      // 0: the stage has no pass this turn
    int firstSample;  // of v[0], for the taps
};

// Sample i of the three triode stages' passes. With Full, every stage has
// a whole pass and no sample needs a test.
template <bool Full, int Lanes, int SubSamples>
AMBRIX_ALWAYS_INLINE void runTriodeSample(ChainRegisters<Lanes, SubSamples>& c, TriodeStages<Lanes>& t,
                                          const TriodeRun<Lanes> (&runs)[3], int i) {
    const auto single = [&](int k) {
        const TriodeRun<Lanes>& r = runs[k];
        if (Full || i < r.samples) r.v[i] = c.tapped(k, r.v[i], t.run(k, r.v[i]), r.firstSample + i);
    };
    // Stages 0 and 1 side by side while both have samples.
    if (Full || (i < runs[0].samples && i < runs[1].samples)) {
        const LaneValue<2 * Lanes> x = joinLanes<Lanes>(runs[0].v[i], runs[1].v[i]);
        const LaneValue<2 * Lanes> y = t.run01(x);
        runs[0].v[i] = c.tapped(0, halfOf<Lanes>(x, 0), halfOf<Lanes>(y, 0), runs[0].firstSample + i);
        runs[1].v[i] = c.tapped(1, halfOf<Lanes>(x, 1), halfOf<Lanes>(y, 1), runs[1].firstSample + i);
    } else {
        single(0);
        single(1);
    }
    single(2);
}

// The three triode stages, each on its own pass, in one loop: their
// recurrences are independent and overlap.
template <int Lanes, int SubSamples>
AMBRIX_ALWAYS_INLINE void runTriodeStages(ChainRegisters<Lanes, SubSamples>& c, TriodeStages<Lanes>& t,
                                          const TriodeRun<Lanes> (&runs)[3]) {
    int longest = 0;
    for (const TriodeRun<Lanes>& r : runs) longest = r.samples > longest ? r.samples : longest;
    if (runs[0].samples == longest && runs[1].samples == longest && runs[2].samples == longest) {
        for (int i = 0; i < longest; ++i) runTriodeSample<true>(c, t, runs, i);
    } else {
        for (int i = 0; i < longest; ++i) runTriodeSample<false>(c, t, runs, i);
    }
}

// The triode stages are the chain's longest recurrences. They run on three
// passes at once: in step s, stage k works on pass s - k, whose sections
// before stage k ran in earlier steps; the output follows a step after the
// cabinet. Slot p % 4 holds pass p.
template <int Lanes, int SubSamples>
void runTriode(AmpEngine& e, const BlockIo<Lanes>& io, TapSlot* taps, int frames) {
    constexpr int kPassFrames = SubSamples == 1 ? kTriodePassFrames : kTriodePassFramesOversampled;
    constexpr int kPassSamples = kPassFrames * SubSamples;
    ChainRegisters<Lanes, SubSamples> c(e, taps);
    TriodeStages<Lanes> t(e);
    std::uint32_t& seed = Lanes == 1 ? e.noiseSeedMono : e.noiseSeedStereo;
    Pass<Lanes, kPassSamples> passes[4];
    const int passCount = (frames + kPassFrames - 1) / kPassFrames;
    const auto inFlight = [&](int pass) -> Pass<Lanes, kPassSamples>* {
        return pass >= 0 && pass < passCount ? &passes[pass % 4] : nullptr;
    };
    for (int step = 0; step < passCount + 3; ++step) {
        if (auto* p = inFlight(step)) {
            placePass(*p, step, kPassFrames, SubSamples, frames);
            readPass<Lanes, SubSamples>(e, io, seed, *p);
            for (int i = 0; i < p->samples; ++i) p->v[i] = c.preamp(p->v[i]);
        }
        TriodeRun<Lanes> runs[3];
        for (int k = 0; k < 3; ++k) {
            auto* p = inFlight(step - k);
            runs[k] = p ? TriodeRun<Lanes>{p->v, p->samples, p->firstSample} : TriodeRun<Lanes>{nullptr, 0, 0};
        }
        runTriodeStages<Lanes, SubSamples>(c, t, runs);
        // The sections after stages 0 and 1, on their passes side by side.
        auto* first = inFlight(step);
        auto* second = inFlight(step - 1);
        const int after0 = first ? first->samples : 0;
        const int after1 = second ? second->samples : 0;
        for (int i = 0; i < (after0 > after1 ? after0 : after1); ++i) {
            if (i < after0) first->v[i] = c.drive(first->v[i]);
            if (i < after1) second->v[i] = c.stage(second->v[i]);
        }
        auto* p = inFlight(step - 2);
        auto* q = inFlight(step - 3);
        if (p) for (int i = 0; i < p->samples; ++i) p->v[i] = c.cabinet(p->v[i]);
        c.micAndOutput(e, p ? p->v : nullptr, p ? p->samples : 0, q ? q->v : nullptr, q ? q->samples : 0);
        if (q) writePass<Lanes, SubSamples>(e, io, *q);
    }
    t.store(e);
    c.store(e);
    // 3 * Lanes draws per running-rate sample; the generator's period is 2^32.
    e.noiseSeedTube =
        noiseSteps(static_cast<std::uint32_t>(frames) * (3u * Lanes * SubSamples)).apply(e.noiseSeedTube);
}

// The triode chain over a block at the engine's running rate.
template <int Lanes>
void runTriodeBlock(AmpEngine& e, const double* const* in, double* const* out, TapSlot* taps, int frames) {
    const BlockIo<Lanes> io{in, out};
    if (e.oversampleFactor != 1)
        runTriode<Lanes, kOversampleFactor>(e, io, taps, frames);
    else
        runTriode<Lanes, 1>(e, io, taps, frames);
}

}  // namespace

}  // namespace block_chain

}  // namespace ambrix
