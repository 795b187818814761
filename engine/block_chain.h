// The block chain: the signal path over a whole block of host frames, bit for
// bit what the per-sample chain (sample_chain.h) computes, in another order
// of work. AmpEngine::processMonoBlock and processStereoBlock
// (block_chain.cpp) run it, through the runners of block_runners.h, built
// for SSE2 there and, the triode's, for AVX in block_chain_avx.cpp.
//
// Sample by sample the chain is one long dependency chain, and each section's
// recurrence (a few cycles) and each triode stage's cathode recurrence (state
// -> table position -> table read -> cubic -> state, some 60 cycles) waits
// for the one before. Here a block runs in passes of a few dozen running-rate
// samples, and each step of the chain is a loop over a pass that keeps its
// sections' state in registers: a loop holds a few sections, so that their
// recurrences overlap, and the three triode stages run in one loop on three
// different passes (stage k on the pass k steps behind), so that theirs do;
// stages 0 and 1 share SIMD lanes (two in mono, four in stereo). The tone stack's
// recurrence, the longest after those, runs on the pass before the one whose
// microphone sections share its loop. Every sample still gets
// exactly the per-sample chain's operations in its order. What depends on the
// sample position keeps the per-sample order: the triode noise comes from
// generators jumped ahead to each stage's draws, the counters advance once per
// sample in the output step, the resamplers run frame by frame, and each tap
// holds the last sample of its frame.
//
// Audio thread only; no allocation, no locking, no call through `clipper`.
#pragma once

#include <cstdint>

#include "engine/sample_chain.h"

namespace ambrix {

namespace block_chain {

// Whether this processor and system run AVX (the registers' upper halves
// saved by the system too).
bool machineRunsAvx();

// The triode chain's AVX build (block_chain_avx.cpp), which
// AmpEngine::processMonoBlock and processStereoBlock run for an engine whose
// chainInstructions is avx: in[lane], out[lane] as there.
namespace avx {
void runTriodeMono(AmpEngine& e, const double* const* in, double* const* out, TapSlot* taps, int frames);
void runTriodeStereo(AmpEngine& e, const double* const* in, double* const* out, TapSlot* taps, int frames);
}  // namespace avx

// The noise generator advanced by a number of steps at once:
// s -> s * multiplier + increment (mod 2^32).
struct NoiseJump {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;

    constexpr std::uint32_t apply(std::uint32_t s) const { return s * multiplier + increment; }
    // This jump, then `next`.
    constexpr NoiseJump then(NoiseJump next) const {
        return {next.multiplier * multiplier, next.multiplier * increment + next.increment};
    }
};

// The jump over `steps` steps of the generator of noise.h.
constexpr NoiseJump noiseSteps(std::uint32_t steps) {
    NoiseJump result;
    NoiseJump power{kNoiseMultiplier, kNoiseIncrement};
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) result = result.then(power);
        power = power.then(power);
    }
    return result;
}

// The triode grid noise of `Stages` clipping stages from `first` on, their
// lanes side by side (stage `first` in the lowest). The per-sample chain
// draws one value per stage call from one generator, in the order sample,
// stage, lane: 3 * Lanes draws per running-rate sample. Stage k of lane l
// takes draws number 3 Lanes m + Lanes k + l (m = 0, 1, ... counted from
// `seed`), so its own generator starts at the first of them and jumps
// 3 Lanes steps per sample.
template <int Lanes, int Stages = 1>
struct StageNoise {
    static constexpr int kWidth = Lanes * Stages;
    static constexpr NoiseJump kPerSample = noiseSteps(3 * Lanes);
    std::uint32_t next[kWidth];  // the state of each lane's next draw

    StageNoise(std::uint32_t seed, int first) {
        for (int j = 0; j < kWidth; ++j) next[j] = noiseSteps(Lanes * first + j + 1).apply(seed);
    }
    // The next sample's grid noise per lane, as stepNoise(seed) * kTubeNoiseScale.
    AMBRIX_ALWAYS_INLINE LaneValue<kWidth> draw() {
#ifdef __AVX__
        if constexpr (kWidth == 4) {
            // The four generators in one register. A state s as a double is
            // exactly the signed s - 2^31 plus 2^31.
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
            const __m128i multiplier = _mm_set1_epi32(static_cast<int>(kPerSample.multiplier));
            const __m128i increment = _mm_set1_epi32(static_cast<int>(kPerSample.increment));
            const __m128i stepped = _mm_add_epi32(_mm_mullo_epi32(s, multiplier), increment);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(next), stepped);
            const __m128i signedState = _mm_xor_si128(s, _mm_set1_epi32(static_cast<int>(0x80000000u)));
            return LaneQuad{_mm256_add_pd(_mm256_cvtepi32_pd(signedState), _mm256_set1_pd(0x1p31))} * kTubeNoiseScale;
        }
#endif
        return drawLanes<kWidth>(next);
    }
    // The next sample's noise of stage `first` + k alone.
    AMBRIX_ALWAYS_INLINE LaneValue<Lanes> drawStage(int k) { return drawLanes<Lanes>(next + k * Lanes); }

private:
    template <int Width>
    AMBRIX_ALWAYS_INLINE static LaneValue<Width> drawLanes(std::uint32_t* states) {
        double values[Width];
        for (int j = 0; j < Width; ++j) {
            values[j] = states[j] * kTubeNoiseScale;
            states[j] = kPerSample.apply(states[j]);
        }
        if constexpr (Width == 1)
            return values[0];
        else if constexpr (Width == 2)
            return makeLanes<2>(values[0], values[1]);
        else
            return joinLanes<2>(makeLanes<2>(values[0], values[1]), makeLanes<2>(values[2], values[3]));
    }
};

// The three triode stages' running state for one block: cathode and plate
// per stage and lane, and each stage's noise. Stages 0 and 1 run side by
// side (they work on different passes of the block, see block_chain.cpp),
// stage 0 in the lower lanes, and stage 2 alone. Either way a stage instance
// computes what TubeModel::evaluate<1> computes.
template <int Lanes>
struct TriodeStages {
    using V = LaneValue<Lanes>;
    using Both = LaneValue<2 * Lanes>;  // stages 0 and 1

    const TubeModel* model;
    double outputOffset;
    Both cathode01, plate01;
    V cathode2, plate2;
    StageNoise<Lanes, 2> noise01;
    StageNoise<Lanes> noise2;

    // Stage k of lane l is the engine's stage instance 2 k + l.
    AMBRIX_ALWAYS_INLINE explicit TriodeStages(const AmpEngine& e)
        : model(&e.tubeModel),
          outputOffset(e.tubeModel.tables->outputOffset),
          noise01(e.noiseSeedTube, 0),
          noise2(e.noiseSeedTube, 2) {
        double cathodes[chain_constants::kClipStages][Lanes], plates[chain_constants::kClipStages][Lanes];
        for (int k = 0; k < chain_constants::kClipStages; ++k) {
            for (int lane = 0; lane < Lanes; ++lane) {
                cathodes[k][lane] = e.tubeModel.stages[2 * k + lane].cathode;
                plates[k][lane] = e.tubeModel.stages[2 * k + lane].plate;
            }
        }
        cathode01 = joinLanes<Lanes>(loadLanes<Lanes>(cathodes[0]), loadLanes<Lanes>(cathodes[1]));
        plate01 = joinLanes<Lanes>(loadLanes<Lanes>(plates[0]), loadLanes<Lanes>(plates[1]));
        cathode2 = loadLanes<Lanes>(cathodes[2]);
        plate2 = loadLanes<Lanes>(plates[2]);
    }
    AMBRIX_ALWAYS_INLINE void store(AmpEngine& e) const {
        for (int k = 0; k < chain_constants::kClipStages; ++k) {
            const V cathode = k == 2 ? cathode2 : halfOf<Lanes>(cathode01, k);
            const V plate = k == 2 ? plate2 : halfOf<Lanes>(plate01, k);
            for (int lane = 0; lane < Lanes; ++lane) {
                e.tubeModel.stages[2 * k + lane].cathode = laneOf<Lanes>(cathode, lane);
                e.tubeModel.stages[2 * k + lane].plate = laneOf<Lanes>(plate, lane);
            }
        }
    }
    // Stages 0 and 1 on one sample each.
    AMBRIX_ALWAYS_INLINE Both run01(Both x) {
        using namespace chain_constants;
        const Both grid = kGridVoltsPerUnit * x + noise01.draw();
        plate01 = model->template evaluate<2 * Lanes>(grid, cathode01);
        return (plate01 - outputOffset) * kUnitsPerPlateVolt;
    }
    // Stage k alone on one sample.
    AMBRIX_ALWAYS_INLINE V run(int k, V x) {
        using namespace chain_constants;
        const V grid = kGridVoltsPerUnit * x + (k == 2 ? noise2.draw() : noise01.drawStage(k));
        V plate;
        if (k == 2) {
            plate = plate2 = model->template evaluate<Lanes>(grid, cathode2);
        } else {
            // Half k of the pair of stages, the other half as it was.
            V cathode = halfOf<Lanes>(cathode01, k);
            plate = model->template evaluate<Lanes>(grid, cathode);
            const V otherCathode = halfOf<Lanes>(cathode01, 1 - k), otherPlate = halfOf<Lanes>(plate01, 1 - k);
            cathode01 = k == 0 ? joinLanes<Lanes>(cathode, otherCathode) : joinLanes<Lanes>(otherCathode, cathode);
            plate01 = k == 0 ? joinLanes<Lanes>(plate, otherPlate) : joinLanes<Lanes>(otherPlate, plate);
        }
        return (plate - outputOffset) * kUnitsPerPlateVolt;
    }
};

// Every section and counter the chain uses, held in locals for one block
// (loaded from the engine, run, stored back), and the chain's steps on one
// running-rate sample, which block_chain.cpp runs in loops over passes.
// Sections the settings do not visit are neither run nor stored. SubSamples
// is the running rate over the host rate: 1, or kOversampleFactor.
template <int Lanes, int SubSamples>
struct ChainRegisters {
    static_assert(SubSamples == 1 || SubSamples == kOversampleFactor, "the engine's two running rates");
    using V = LaneValue<Lanes>;
    using FirstOrder = FirstOrderSection::Registers<Lanes>;
    using SecondOrder = Biquad::Registers<Lanes>;
    using ToneStack = ToneStackSet::Registers<Lanes>;

    const AmpEngine::Voicing voicing;
    const bool tweed, speaker;
    const double driveGain, levelGain;
    FirstOrder inputHighpass, preShelf, postHighpass, cabinetShelf;
    SecondOrder tweedFilter1, tweedFilter2, midBoost, stageFilter, cabinetLowpass1, cabinetLowpass2,
        micFilter1, micFilter2;
    ClipShape shape;  // the rational clipper's

    // The output stages. A change-over's standby becomes the active set when
    // its count runs out; from then on it is `active`, and the set it
    // replaced is already back in the engine.
    ToneStack active, standby;
    int activeSet;
    bool standbyLoaded;
    int toneFadeCount, declickCount;
    const int crossfadeLength, fadeLength;
    V heldOut;

    // Where the clipping stages' taps go: slot (m >> kTapShift) & tapMask of
    // tapBase for running-rate sample m (all into one slot without slots).
    static constexpr int kTapShift = SubSamples == 1 ? 0 : 4;
    static_assert(SubSamples >> kTapShift == 1, "a frame's samples share one tap slot");
    TapSlot* tapBase;
    int tapMask;

    AMBRIX_ALWAYS_INLINE ChainRegisters(AmpEngine& e, TapSlot* taps)
        : voicing(e.voicing()),
          tweed(voicing.tweed),
          speaker(voicing.speaker),
          driveGain(e.gainTaper[e.drive] + chain_constants::kDriveFloor),
          levelGain(e.gainTaper[e.level]),
          inputHighpass(e.inputHighpass.load<Lanes>()),
          preShelf(e.preShelf.load<Lanes>()),
          postHighpass((e.*voicing.postHighpass).template load<Lanes>()),
          cabinetShelf(e.cabinetShelf.load<Lanes>()),
          tweedFilter1(e.tweedFilter1.load<Lanes>()),
          tweedFilter2(e.tweedFilter2.load<Lanes>()),
          midBoost((e.*voicing.midBoost).template load<Lanes>()),
          stageFilter((e.*voicing.stageFilter).template load<Lanes>()),
          cabinetLowpass1(e.cabinetLowpass1.load<Lanes>()),
          cabinetLowpass2(e.cabinetLowpass2.load<Lanes>()),
          micFilter1(e.micFilter1->load<Lanes>()),
          micFilter2(e.micFilter2->load<Lanes>()),
          shape(e.clipShape),
          active(e.toneStack[e.toneActive].load<Lanes>()),
          standby(e.toneStack[1 - e.toneActive].load<Lanes>()),
          activeSet(e.toneActive),
          standbyLoaded(true),
          toneFadeCount(e.toneFadeCount),
          declickCount(e.declickCount),
          crossfadeLength(kToneCrossfadeBaseSamples * e.oversampleFactor),
          fadeLength(kFadeBaseSamples * e.oversampleFactor),
          heldOut(loadLanes<Lanes>(e.heldOut)),
          tapBase(taps ? taps : &e.tapDiscard),
          tapMask(taps ? -1 : 0) {}

    // Everything back into the engine, after the block.
    AMBRIX_ALWAYS_INLINE void store(AmpEngine& e) const {
        e.inputHighpass.store(inputHighpass);
        if (tweed) {
            e.tweedFilter1.store(tweedFilter1);
            e.tweedFilter2.store(tweedFilter2);
        } else {
            e.preShelf.store(preShelf);
            (e.*voicing.postHighpass).store(postHighpass);
        }
        (e.*voicing.midBoost).store(midBoost);
        (e.*voicing.stageFilter).store(stageFilter);
        if (speaker) {
            e.cabinetShelf.store(cabinetShelf);
            e.cabinetLowpass1.store(cabinetLowpass1);
            e.cabinetLowpass2.store(cabinetLowpass2);
            e.micFilter1->store(micFilter1);
            e.micFilter2->store(micFilter2);
        }
        e.toneStack[activeSet].store(active);
        if (standbyLoaded) e.toneStack[1 - activeSet].store(standby);
        e.toneActive = activeSet;
        e.toneFadeCount = toneFadeCount;
        e.declickCount = declickCount;
        storeLanes<Lanes>(e.heldOut, heldOut);
    }

    // Up to the first clipping stage.
    AMBRIX_ALWAYS_INLINE V preamp(V x) {
        x = inputHighpass.step(x);
        if (!tweed) x = preShelf.step(x);
        return x;
    }
    // The rational clipper as clipping stage `stage` at running-rate sample m.
    AMBRIX_ALWAYS_INLINE V curve(int stage, V x, int m) { return tapped(stage, x, shape.curve<Lanes>(x), m); }
    // Records stage `stage`'s input x and output y as running-rate sample m's
    // taps, which only the last sample of a frame has (in stereo the right
    // lane's): the other samples' taps would be overwritten within the frame.
    AMBRIX_ALWAYS_INLINE double tapped(int stage, double x, double y, int m) {
        if (m % SubSamples == SubSamples - 1) {
            TapPoint& tap = tapBase[(m >> kTapShift) & tapMask].point[stage];
            tap.x = x;
            tap.y = y;
        }
        return y;
    }
    AMBRIX_ALWAYS_INLINE LanePair tapped(int stage, LanePair x, LanePair y, int m) {
        tapped(stage, lastLane<2>(x), lastLane<2>(y), m);
        return y;
    }
    // The first stage's framing filters, drive and mid boost.
    AMBRIX_ALWAYS_INLINE V drive(V x) {
        if (tweed) {
            x = tweedFilter1.step(x);
            x = tweedFilter2.step(x);
        } else {
            x = postHighpass.step(x);
        }
        return midBoost.step(x * driveGain);
    }
    // The stage filter between the second and third clipping stages.
    AMBRIX_ALWAYS_INLINE V stage(V x) { return stageFilter.step(x); }
    // The speaker simulation's cabinet sections, then its microphone pair (or
    // instead of all five the speaker-off gain) and the level.
    AMBRIX_ALWAYS_INLINE V cabinet(V x) {
        if (speaker) {
            x = cabinetShelf.step(x);
            x = cabinetLowpass1.step(x);
            x = cabinetLowpass2.step(x);
        }
        return x;
    }
    AMBRIX_ALWAYS_INLINE V micAndLevel(V x) {
        if (speaker) {
            x = micFilter1.step(x);
            x = micFilter2.step(x);
        } else {
            x = x * chain_constants::kSpeakerOffGain;
        }
        return x * levelGain;
    }
    // micAndLevel over the n samples of pass p, and beside it output() over
    // the m >= n samples of pass q, the pass before (either may be absent:
    // no samples). Between change-overs and declicks, nearly always, the
    // output is the active tone stack and the clamp alone, and the tone
    // stack's recurrence, the chain's longest after the triode's, waits
    // alongside the microphones' work.
    AMBRIX_ALWAYS_INLINE void micAndOutput(AmpEngine& e, V* p, int n, V* q, int m) {
        if (toneFadeCount != 0 || declickCount != 0 || m == 0) {
            for (int i = 0; i < n; ++i) p[i] = micAndLevel(p[i]);
            for (int i = 0; i < m; ++i) q[i] = output(e, q[i]);
            return;
        }
        V x = heldOut;
        for (int i = 0; i < n; ++i) {
            p[i] = micAndLevel(p[i]);
            x = active.step(q[i]);
            q[i] = clamp(x);
        }
        for (int i = n; i < m; ++i) {
            x = active.step(q[i]);
            q[i] = clamp(x);
        }
        heldOut = x;
    }
    // The tone stack with its change-over, the declick, the clamp.
    AMBRIX_ALWAYS_INLINE V output(AmpEngine& e, V x) {
        bool changeOver = false;
        if (toneFadeCount > 0) {
            --toneFadeCount;
            if (toneFadeCount == 0) {
                e.toneStack[activeSet].store(active);
                active = standby;
                activeSet = 1 - activeSet;
                standbyLoaded = false;
            } else {
                changeOver = true;
            }
        }
        if (changeOver && toneFadeCount < crossfadeLength) {
            const double t = static_cast<double>(toneFadeCount) / crossfadeLength;
            const V ys = standby.step(x);
            const V ya = active.step(x);
            x = (1.0 - t) * ys + t * ya;
        } else {
            if (changeOver) standby.step(x);
            x = active.step(x);
        }

        if (declickCount > 0) {
            --declickCount;
            const double w = static_cast<double>(declickCount) / fadeLength;
            x = (1.0 - w) * x + w * heldOut;
        } else {
            heldOut = x;
        }

        return clamp(x);
    }
    AMBRIX_ALWAYS_INLINE static V clamp(V x) {
        if constexpr (Lanes == 1) {
            if (x > 1.0) x = 1.0;
            if (x < -1.0) x = -1.0;
            return x;
        } else {
            // min(1, x) keeps x unless 1 < x, max(-1, .) unless -1 > it: the two
            // comparisons of the scalar clamp, NaN passing through.
            return {_mm_max_pd(_mm_set1_pd(-1.0), _mm_min_pd(_mm_set1_pd(1.0), x.v))};
        }
    }
};

}  // namespace block_chain

}  // namespace ambrix
