// AmpEngine: the complete DSP state of one plug-in instance and its
// per-sample chain, in double precision.
//
// Threads: init() runs once in the plug-in constructor. Everything else runs
// on the host's audio thread inside the audio callback, which is also the only
// writer of the settings; the one exception is `sampleRate`, which the control
// thread stores while processing is off (read only by the designs). No
// operation allocates, locks or waits after init().
//
// Trust: callers keep the settings in range (drive, level, low, high 0..100;
// ampModel, mod 0..2; mic 0..3; oversampleFactor 1 or 16; clip mode 0..2).
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/clip_shape.h"
#include "engine/filter_sections.h"
#include "engine/fixed_sections.h"
#include "engine/noise.h"
#include "engine/oversampler.h"
#include "engine/taps.h"
#include "engine/tone_stack.h"
#include "engine/tube_model.h"

struct AmpEngine;

// A clipping-stage function: reads *sample, overwrites it with the stage
// output. stageIndex = 2 * clipping stage (0..2) + lane (0 mono/left, 1 right).
// Before anything else it stores the input as tapBuffer->point[stageIndex / 2].x,
// and it stores its output as .y of the same point.
using ClipFunction = void (*)(AmpEngine* engine, double* sample, int stageIndex);

// Amp models, modifications and microphone positions as stored in the settings.
enum AmpModel : std::int32_t { kCalif = 0, kBrit = 1, kTweed = 2 };
enum ModChoice : std::int32_t { kModHot = 0, kModHigain = 1, kModClean = 2 };
constexpr std::int32_t kSpeakerOff = 3;  // `mic` value with the speaker simulation off
enum ClipMode : std::int32_t { kClipHard = 0, kClipSoft = 1, kClipTriode = 2 };

// Host samples per declick fade and per tone-stack change-over; multiplied by
// oversampleFactor to count running-rate samples.
constexpr std::int32_t kFadeBaseSamples = 64;
// Host samples of the change-over's audible cross-fade (its last part); the
// first 16 only warm up the incoming section.
constexpr std::int32_t kToneCrossfadeBaseSamples = 48;

// How the chain runs its clipping stages: the two stage functions the engine
// installs are inlined (chosen once per host sample by comparing `clipper`);
// any other function is called through the pointer.
enum class ClipKind { kRational, kTriode, kOther };

// Response kinds of AmpEngine::responseAt (bits, may be combined).
constexpr int kResponsePre = 1;   // preamplifier sections
constexpr int kResponsePost = 2;  // speaker simulation

constexpr int kTaperPoints = 101;  // knob settings 0..100

// Both directions of the 16x resampling of one channel.
struct ChannelResampler {
    Oversampler upsampler;
    Oversampler downsampler;
};

struct AmpEngine {
    // Settings, written by the audio callback (clipMode only through setClipMode).
    std::int32_t ampModel;  // AmpModel
    std::int32_t mod;       // ModChoice
    std::int32_t mic;       // 0 "Edge", 1 "Center", 2 "Classic", kSpeakerOff
    std::int32_t clipMode;  // ClipMode
    std::int32_t drive;     // 0..100, index into gainTaper
    std::int32_t level;     // 0..100, index into gainTaper
    std::int32_t low;       // 0..100, index into potTaper
    std::int32_t high;      // 0..100, index into potTaper

    TubeModel tubeModel;
    ClipShape clipShape;

    // Per lane, the latest chain output (before the clamp) while no declick
    // runs; held fixed during a fade.
    double heldOut[kLanes];
    // Running-rate samples left in the declick fade; 0 = none.
    std::int32_t declickCount;

    FirstOrderSection inputHighpass, preShelf, califHighpass, britHighpass, cabinetShelf;
    Biquad tweedFilter1, tweedFilter2, califMidBoost, britMidBoost, cleanStageFilter,
        hotStageFilter, cabinetLowpass1, cabinetLowpass2;
    // Nine microphone pairs in the order of kMicSectionPrototypes.
    Biquad micFilters[kMicSections];
    Biquad* micFilter1;  // selected pair, first section; points into micFilters
    Biquad* micFilter2;  // selected pair, second section

    double sampleRate;              // host rate, Hz
    std::int32_t oversampleFactor;  // 1 or 16
    ChannelResampler resamplers[kLanes];

    ToneStackSet toneStack[2];   // active and standby
    std::int32_t toneFadeCount;  // running-rate samples left in a change-over
    std::int32_t toneActive;     // 0 or 1: the set in use

    // The current host sample's scope slot; never null while the chain runs.
    TapSlot* tapBuffer;

    double potTaper[kTaperPoints];   // S-curve pot positions 0..1 for Low and High
    double gainTaper[kTaperPoints];  // linear gains for Drive and Level; [0] = 0
    ClipFunction clipper;            // rationalClip or tubeStage

    // Anti-denormal noise generators (see noise.h).
    std::uint32_t noiseSeedMono;
    std::uint32_t noiseSeedStereo;
    std::uint32_t noiseSeedTube;
    // Receives the taps when the caller passes no slot.
    TapSlot tapDiscard;

    AmpEngine();
    ~AmpEngine();  // frees the tube stages; safe after a failed or missing init()
    AmpEngine(const AmpEngine&) = delete;
    AmpEngine& operator=(const AmpEngine&) = delete;

    // Builds the whole state at 48000 Hz without oversampling: "Calif",
    // "Hot", "Edge", "Hard", every knob at 50. Returns false when the tube
    // stages cannot be allocated; the engine must then not be used.
    bool init();
    // Clears every filter history (not the resamplers, tube stages, settings,
    // coefficients or fade counts).
    void reset();
    // Redesigns everything that depends on the running rate, in place, and
    // starts a tone-stack change-over. Costs a few milliseconds (tube tables).
    void updateAll();
    // Points micFilter1 / micFilter2 at the pair of the current mic and mod.
    void updateVoicing();
    // Selects the clip-stage function and shape, and arms the declick.
    void setClipMode(int mode);
    // Designs the standby tone stack from low / high at the running rate and
    // arms a change-over (restarting one that runs).
    void updateToneStack();
    // Magnitude in dB of the PRE (kind bit 0) and/or POST (bit 1) sections of
    // the current voicing at x = 4 sin^2(w/2), w normalised to the running
    // rate. Reads only; two logarithms per section.
    double responseAt(int kind, double x) const;

    // One host sample. `in` gets the input noise added in place; `tap` may
    // be null (taps are then discarded).
    void processMono(double* in, double* out, TapSlot* tap);
    // One host sample pair, left first in both arrays.
    void processStereo(double* in, double* out, TapSlot* tap);

    // One running-rate sample (or left/right pair, in place) through the chain.
    double chainMono(double x);
    void chainStereo(double* pair);

    static void rationalClip(AmpEngine* engine, double* sample, int stageIndex);
    // The triode clip stage (tube_stage.cpp).
    static void tubeStage(AmpEngine* engine, double* sample, int stageIndex);
    // The triode stage's signal path for one lane, without taps: one noise
    // step and one tube evaluation.
    double triode(double in, int stageIndex);

private:
    void designFixedSections(double rate);
    // The chain over N consecutive running-rate samples of `Lanes` lanes
    // (1 = mono, 2 = stereo), in place. Each step runs over all N samples
    // before the next step starts, so a recursive section keeps its history
    // in registers and consecutive samples overlap in the processor; every
    // sample still sees exactly the operations of a one-sample pass, and the
    // triode noise is drawn up front in the one-sample order. Counters advance
    // once per sample. Taps (of the last sample) go to `taps`, which the
    // caller publishes, except with ClipKind::kOther, whose clipper writes them
    // through tapBuffer itself; that kind is only run with N = 1, so that a
    // stateful clipper is called in chain order.
    template <int Lanes, ClipKind Kind, int N>
    void runChain(LaneValue<Lanes>* v, TapSlot& taps);
    // Clipping stage `stage` (0..2) over the N samples; `noise` holds the
    // triode's grid noise as [sample][stage][lane].
    template <int Lanes, ClipKind Kind, int N>
    void clipStage(LaneValue<Lanes>* v, int stage, const double (*noise)[3][kLanes], TapSlot& taps);
    // The tone stack, its change-over, the declick and the output clamp.
    template <int Lanes, int N>
    void runOutputStages(LaneValue<Lanes>* v);
    template <ClipKind Kind>
    void publishTaps(const TapSlot& taps) {
        if constexpr (Kind != ClipKind::kOther) *tapBuffer = taps;
    }
    template <ClipKind Kind>
    void processMonoWith(double* in, double* out);
    template <ClipKind Kind>
    void processStereoWith(double* in, double* out);
    // Calls f(std::integral_constant<ClipKind, ...>{}) for the current clipper.
    template <typename F>
    void withClipKind(F&& f);
};

// ---- Audio thread: the per-sample path ----

namespace chain_constants {
// Added to the drive gain so that Drive 0 still passes signal: 0.032 in
// single precision, widened.
constexpr double kDriveFloor = static_cast<double>(0.032f);
// Replaces the whole speaker simulation when it is off (-26.02 dB): 0.05 in
// single precision, widened.
constexpr double kSpeakerOffGain = static_cast<double>(0.05f);

// Grid-network volts per unit of chain signal, sign included: the stage's
// input inversion cancels the plate's own, so the stage keeps the sign of its
// input. +-46.875 units span the tables' +-150 V.
constexpr double kGridVoltsPerUnit = -3.2;
// Chain units per plate volt.
constexpr double kUnitsPerPlateVolt = 0.025;
}  // namespace chain_constants

inline void AmpEngine::rationalClip(AmpEngine* engine, double* sample, int stageIndex) {
    TapPoint& tap = engine->tapBuffer->point[stageIndex >> 1];
    const double x = *sample;
    tap.x = x;
    const double y = engine->clipShape.curve(x);
    tap.y = y;
    *sample = y;
}

AMBRIX_ALWAYS_INLINE double AmpEngine::triode(double in, int stageIndex) {
    using namespace chain_constants;
    // Grid noise of at most 5.05e-13 V, a fresh value per call: the left and
    // right instances of a stage therefore never run bit-identical.
    const double noise = stepNoise(noiseSeedTube) * kTubeNoiseScale;
    const double plate = tubeModel.evaluate(kGridVoltsPerUnit * in + noise, tubeModel.stages[stageIndex]);
    return (plate - tubeModel.outputOffset) * kUnitsPerPlateVolt;
}

template <int Lanes, ClipKind Kind, int N>
AMBRIX_ALWAYS_INLINE void AmpEngine::clipStage(LaneValue<Lanes>* v, int stage,
                                               const double (*noise)[3][kLanes], TapSlot& taps) {
    using namespace chain_constants;
    // The taps keep the last sample and, in stereo, the right lane.
    TapPoint& tap = taps.point[stage];
    if constexpr (Kind == ClipKind::kRational) {
        const ClipShape& shape = clipShape;
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < N; ++i) {
            const LaneValue<Lanes> y = shape.curve(v[i]);
            if (i == N - 1) {
                if constexpr (Lanes == 1) {
                    tap.x = v[i];
                    tap.y = y;
                } else {
                    tap.x = _mm_cvtsd_f64(_mm_unpackhi_pd(v[i].v, v[i].v));
                    tap.y = _mm_cvtsd_f64(_mm_unpackhi_pd(y.v, y.v));
                }
            }
            v[i] = y;
        }
    } else if constexpr (Kind == ClipKind::kTriode) {
        const TubeModel& model = tubeModel;
        TubeStageState state[Lanes];
        for (int lane = 0; lane < Lanes; ++lane) state[lane] = model.stages[2 * stage + lane];
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < N; ++i) {
            const LaneValue<Lanes> x = v[i];
            LaneValue<Lanes> plate;
            if constexpr (Lanes == 1) {
                plate = model.evaluate(kGridVoltsPerUnit * x + noise[i][stage][0], state[0]);
            } else {
                const LanePair grid = {_mm_set_pd(noise[i][stage][1], noise[i][stage][0])};
                plate = model.evaluate(kGridVoltsPerUnit * x + grid, state[0], state[1]);
            }
            const LaneValue<Lanes> y =
                (plate - splatLanes<Lanes>(model.outputOffset)) * kUnitsPerPlateVolt;
            if (i == N - 1) {
                if constexpr (Lanes == 1) {
                    tap.x = x;
                    tap.y = y;
                } else {
                    tap.x = _mm_cvtsd_f64(_mm_unpackhi_pd(x.v, x.v));
                    tap.y = _mm_cvtsd_f64(_mm_unpackhi_pd(y.v, y.v));
                }
            }
            v[i] = y;
        }
        for (int lane = 0; lane < Lanes; ++lane) model.stages[2 * stage + lane] = state[lane];
    } else {
        static_assert(N == 1, "a clipper of unknown kind runs one sample at a time");
        double lane[Lanes];
        storeLanes<Lanes>(lane, v[0]);
        for (int k = 0; k < Lanes; ++k) clipper(this, &lane[k], 2 * stage + k);
        v[0] = loadLanes<Lanes>(lane);
    }
}

template <int Lanes, int N>
AMBRIX_ALWAYS_INLINE void AmpEngine::runOutputStages(LaneValue<Lanes>* v) {
    AMBRIX_ROLLED_LOOP
    for (int i = 0; i < N; ++i) {
        LaneValue<Lanes> x = v[i];
        // Tone stack; during a change-over the standby set runs in parallel and
        // takes over through a linear cross-fade in the change-over's last part.
        bool changeOver = false;
        if (toneFadeCount > 0) {
            --toneFadeCount;
            if (toneFadeCount == 0)
                toneActive = 1 - toneActive;
            else
                changeOver = true;
        }
        ToneStackSet& active = toneStack[toneActive];
        ToneStackSet& standby = toneStack[1 - toneActive];
        const int crossfadeLength = kToneCrossfadeBaseSamples * oversampleFactor;
        if (changeOver && toneFadeCount < crossfadeLength) {
            const double t = static_cast<double>(toneFadeCount) / crossfadeLength;
            const LaneValue<Lanes> ys = standby.run<Lanes>(x);
            const LaneValue<Lanes> ya = active.run<Lanes>(x);
            x = (1.0 - t) * ys + t * ya;
        } else if (changeOver) {
            standby.run<Lanes>(x);
            x = active.run<Lanes>(x);
        } else {
            x = active.run<Lanes>(x);
        }

        // Declick: glide from the held output back to the live one.
        if (declickCount > 0) {
            --declickCount;
            const double w =
                static_cast<double>(declickCount) / (kFadeBaseSamples * oversampleFactor);
            x = (1.0 - w) * x + w * loadLanes<Lanes>(heldOut);
        } else {
            storeLanes<Lanes>(heldOut, x);
        }

        if constexpr (Lanes == 1) {
            if (x > 1.0) x = 1.0;
            if (x < -1.0) x = -1.0;
            v[i] = x;
        } else {
            // min(1, x) keeps x unless 1 < x, max(-1, .) unless -1 > it: the two
            // comparisons of the scalar clamp, NaN passing through.
            v[i] = {_mm_max_pd(_mm_set1_pd(-1.0), _mm_min_pd(_mm_set1_pd(1.0), x.v))};
        }
    }
}

template <int Lanes, ClipKind Kind, int N>
AMBRIX_ALWAYS_INLINE void AmpEngine::runChain(LaneValue<Lanes>* v, TapSlot& taps) {
    using namespace chain_constants;
    double noise[N][3][kLanes];
    if constexpr (Kind == ClipKind::kTriode) {
        for (int i = 0; i < N; ++i)
            for (int stage = 0; stage < 3; ++stage)
                for (int lane = 0; lane < Lanes; ++lane)
                    noise[i][stage][lane] = stepNoise(noiseSeedTube) * kTubeNoiseScale;
    }

    inputHighpass.runBlock<Lanes, N>(v);

    // First clipping stage with its framing filters.
    if (ampModel == kTweed) {
        clipStage<Lanes, Kind, N>(v, 0, noise, taps);
        tweedFilter1.runBlock<Lanes, N>(v);
        tweedFilter2.runBlock<Lanes, N>(v);
    } else {
        FirstOrderSection& highpass = ampModel == kCalif ? califHighpass : britHighpass;
        preShelf.runBlock<Lanes, N>(v);
        clipStage<Lanes, Kind, N>(v, 0, noise, taps);
        highpass.runBlock<Lanes, N>(v);
    }

    const double driveGain = gainTaper[drive] + kDriveFloor;
    for (int i = 0; i < N; ++i) v[i] = v[i] * driveGain;
    (ampModel == kCalif ? califMidBoost : britMidBoost).runBlock<Lanes, N>(v);

    clipStage<Lanes, Kind, N>(v, 1, noise, taps);
    (mod == kModClean ? cleanStageFilter : hotStageFilter).runBlock<Lanes, N>(v);
    clipStage<Lanes, Kind, N>(v, 2, noise, taps);

    if (mic == kSpeakerOff) {
        for (int i = 0; i < N; ++i) v[i] = v[i] * kSpeakerOffGain;
    } else {
        cabinetShelf.runBlock<Lanes, N>(v);
        cabinetLowpass1.runBlock<Lanes, N>(v);
        cabinetLowpass2.runBlock<Lanes, N>(v);
        micFilter1->runBlock<Lanes, N>(v);
        micFilter2->runBlock<Lanes, N>(v);
    }

    const double levelGain = gainTaper[level];
    for (int i = 0; i < N; ++i) v[i] = v[i] * levelGain;

    runOutputStages<Lanes, N>(v);
}

template <typename F>
inline void AmpEngine::withClipKind(F&& f) {
    if (clipper == &AmpEngine::rationalClip)
        f(std::integral_constant<ClipKind, ClipKind::kRational>{});
    else if (clipper == &AmpEngine::tubeStage)
        f(std::integral_constant<ClipKind, ClipKind::kTriode>{});
    else
        f(std::integral_constant<ClipKind, ClipKind::kOther>{});
}

inline double AmpEngine::chainMono(double x) {
    withClipKind([&](auto kind) {
        TapSlot taps;
        runChain<1, decltype(kind)::value, 1>(&x, taps);
        publishTaps<decltype(kind)::value>(taps);
    });
    return x;
}

inline void AmpEngine::chainStereo(double* pair) {
    withClipKind([&](auto kind) {
        TapSlot taps;
        // Lane by lane in and out: a pair access to halves just written one
        // by one would wait for the stores instead of forwarding them.
        LanePair v = {_mm_set_pd(pair[1], pair[0])};
        runChain<2, decltype(kind)::value, 1>(&v, taps);
        _mm_storel_pd(&pair[0], v.v);
        _mm_storeh_pd(&pair[1], v.v);
        publishTaps<decltype(kind)::value>(taps);
    });
}

template <ClipKind Kind>
inline void AmpEngine::processMonoWith(double* in, double* out) {
    TapSlot taps;
    if (oversampleFactor == 1) {
        double v = *in;
        runChain<1, Kind, 1>(&v, taps);
        *out = v;
    } else {
        double sub[kOversampleFactor];
        resamplers[0].upsampler.upsample(*in, sub);
        if constexpr (Kind == ClipKind::kOther) {
            for (int i = 0; i < kOversampleFactor; ++i) runChain<1, Kind, 1>(&sub[i], taps);
        } else {
            runChain<1, Kind, kOversampleFactor>(sub, taps);
        }
        *out = resamplers[0].downsampler.downsample(sub);
    }
    publishTaps<Kind>(taps);
}

template <ClipKind Kind>
inline void AmpEngine::processStereoWith(double* in, double* out) {
    TapSlot taps;
    if (oversampleFactor == 1) {
        LanePair v = {_mm_set_pd(in[1], in[0])};  // lane by lane, as in chainStereo
        runChain<2, Kind, 1>(&v, taps);
        _mm_storel_pd(&out[0], v.v);
        _mm_storeh_pd(&out[1], v.v);
    } else {
        LanePair sub[kOversampleFactor];
        Oversampler::upsamplePair(resamplers[0].upsampler, resamplers[1].upsampler,
                                  {_mm_set_pd(in[1], in[0])}, sub);
        if constexpr (Kind == ClipKind::kOther) {
            for (int i = 0; i < kOversampleFactor; ++i) runChain<2, Kind, 1>(&sub[i], taps);
        } else {
            runChain<2, Kind, kOversampleFactor>(sub, taps);
        }
        const LanePair y =
            Oversampler::downsamplePair(resamplers[0].downsampler, resamplers[1].downsampler, sub);
        _mm_storel_pd(&out[0], y.v);
        _mm_storeh_pd(&out[1], y.v);
    }
    publishTaps<Kind>(taps);
}

inline void AmpEngine::processMono(double* in, double* out, TapSlot* tap) {
    *in += stepNoise(noiseSeedMono) * kInputNoiseScale;
    tapBuffer = tap ? tap : &tapDiscard;
    withClipKind([&](auto kind) { processMonoWith<decltype(kind)::value>(in, out); });
}

inline void AmpEngine::processStereo(double* in, double* out, TapSlot* tap) {
    const double noise = stepNoise(noiseSeedStereo) * kInputNoiseScale;
    for (int lane = 0; lane < kLanes; ++lane) in[lane] += noise;
    tapBuffer = tap ? tap : &tapDiscard;
    withClipKind([&](auto kind) { processStereoWith<decltype(kind)::value>(in, out); });
}
