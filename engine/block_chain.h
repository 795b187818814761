// The block chain: the signal path over a whole block of host frames, bit for
// bit what the per-sample chain (sample_chain.h) computes, in another order
// of work. AmpEngine::processMonoBlock and processStereoBlock
// (block_chain.cpp) run it.
//
// Sample by sample the chain is one long dependency chain, and each section's
// recurrence (a few cycles) and each triode stage's cathode recurrence (state
// -> table position -> table read -> cubic -> state, some 60 cycles) waits
// for the one before. Here a block runs in passes of a few dozen running-rate
// samples, and each step of the chain is a loop over a pass that keeps its
// sections' state in registers: a loop holds a few sections, so that their
// recurrences overlap, and the three triode stages run in one loop on three
// different passes (stage k on the pass k steps behind), so that theirs do;
// in mono stages 0 and 1 share the two SIMD lanes. The tone stack's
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

// The triode grid noise of one clipping stage. The per-sample chain draws one
// value per stage call from one generator, in the order sample, stage, lane:
// 3 * Lanes draws per running-rate sample. Stage k of lane l takes draws
// number 3 Lanes m + Lanes k + l (m = 0, 1, ... counted from `seed`), so its
// own generator starts at the first of them and jumps 3 Lanes steps per sample.
template <int Lanes>
struct StageNoise {
    static constexpr NoiseJump kPerSample = noiseSteps(3 * Lanes);
    std::uint32_t next[Lanes];  // the state of each lane's next draw

    StageNoise(std::uint32_t seed, int stage) {
        for (int lane = 0; lane < Lanes; ++lane) next[lane] = noiseSteps(Lanes * stage + lane + 1).apply(seed);
    }
    // The next sample's grid noise per lane, as stepNoise(seed) * kTubeNoiseScale.
    AMBRIX_ALWAYS_INLINE LaneValue<Lanes> draw() {
        const double first = next[0] * kTubeNoiseScale;
        const double last = next[Lanes - 1] * kTubeNoiseScale;
        for (std::uint32_t& s : next) s = kPerSample.apply(s);
        return makeLanes<Lanes>(first, last);
    }
};

// The three triode stages' running state for one block: cathode and plate
// per stage and lane, and each stage's noise. Stereo runs each stage's two
// lanes side by side; mono runs stages 0 and 1 side by side (they work on
// different passes of the block, see block_chain.cpp) and stage 2 alone.
// Either way a stage instance computes what TubeModel::evaluate<1> computes.
template <int Lanes>
struct TriodeStages;

template <>
struct TriodeStages<2> {
    const TubeModel* model;
    double outputOffset;
    LanePair cathode[chain_constants::kClipStages], plate[chain_constants::kClipStages];
    StageNoise<2> noise[chain_constants::kClipStages];

    explicit TriodeStages(const AmpEngine& e)
        : model(&e.tubeModel),
          outputOffset(e.tubeModel.tables->outputOffset),
          noise{{e.noiseSeedTube, 0}, {e.noiseSeedTube, 1}, {e.noiseSeedTube, 2}} {
        for (int k = 0; k < chain_constants::kClipStages; ++k) {
            cathode[k] = makeLanes<2>(e.tubeModel.stages[2 * k].cathode, e.tubeModel.stages[2 * k + 1].cathode);
            plate[k] = makeLanes<2>(e.tubeModel.stages[2 * k].plate, e.tubeModel.stages[2 * k + 1].plate);
        }
    }
    void store(AmpEngine& e) const {
        for (int k = 0; k < chain_constants::kClipStages; ++k) {
            for (int lane = 0; lane < 2; ++lane) {
                e.tubeModel.stages[2 * k + lane].cathode = laneOf<2>(cathode[k], lane);
                e.tubeModel.stages[2 * k + lane].plate = laneOf<2>(plate[k], lane);
            }
        }
    }
    // Stage k on one sample of both lanes.
    AMBRIX_ALWAYS_INLINE LanePair run(int k, LanePair x) {
        using namespace chain_constants;
        plate[k] = model->evaluate<2>(kGridVoltsPerUnit * x + noise[k].draw(), cathode[k]);
        return (plate[k] - outputOffset) * kUnitsPerPlateVolt;
    }
};

template <>
struct TriodeStages<1> {
    const TubeModel* model;
    double outputOffset;
    LanePair cathode01, plate01;  // stages 0 (low) and 1 (high)
    double cathode2, plate2;
    StageNoise<1> noise[chain_constants::kClipStages];

    explicit TriodeStages(const AmpEngine& e)
        : model(&e.tubeModel),
          outputOffset(e.tubeModel.tables->outputOffset),
          cathode01(makeLanes<2>(e.tubeModel.stages[0].cathode, e.tubeModel.stages[2].cathode)),
          plate01(makeLanes<2>(e.tubeModel.stages[0].plate, e.tubeModel.stages[2].plate)),
          cathode2(e.tubeModel.stages[4].cathode),
          plate2(e.tubeModel.stages[4].plate),
          noise{{e.noiseSeedTube, 0}, {e.noiseSeedTube, 1}, {e.noiseSeedTube, 2}} {}
    void store(AmpEngine& e) const {
        e.tubeModel.stages[0].cathode = laneOf<2>(cathode01, 0);
        e.tubeModel.stages[0].plate = laneOf<2>(plate01, 0);
        e.tubeModel.stages[2].cathode = laneOf<2>(cathode01, 1);
        e.tubeModel.stages[2].plate = laneOf<2>(plate01, 1);
        e.tubeModel.stages[4].cathode = cathode2;
        e.tubeModel.stages[4].plate = plate2;
    }
    // Stages 0 and 1 on one sample each.
    AMBRIX_ALWAYS_INLINE LanePair run01(LanePair x) {
        using namespace chain_constants;
        const LanePair grid = kGridVoltsPerUnit * x + makeLanes<2>(noise[0].draw(), noise[1].draw());
        plate01 = model->evaluate<2>(grid, cathode01);
        return (plate01 - outputOffset) * kUnitsPerPlateVolt;
    }
    // Stage k alone on one sample.
    AMBRIX_ALWAYS_INLINE double run(int k, double x) {
        using namespace chain_constants;
        const double grid = kGridVoltsPerUnit * x + noise[k].draw();
        double plate;
        if (k == 2) {
            plate = plate2 = model->evaluate<1>(grid, cathode2);
        } else {
            // Lane k of the pair, the other lane as it was.
            double cathode = laneOf<2>(cathode01, k);
            plate = model->evaluate<1>(grid, cathode);
            cathode01 = k == 0 ? makeLanes<2>(cathode, laneOf<2>(cathode01, 1))
                               : makeLanes<2>(laneOf<2>(cathode01, 0), cathode);
            plate01 = k == 0 ? makeLanes<2>(plate, laneOf<2>(plate01, 1)) : makeLanes<2>(laneOf<2>(plate01, 0), plate);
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

    ChainRegisters(AmpEngine& e, TapSlot* taps)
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
    void store(AmpEngine& e) const {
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
