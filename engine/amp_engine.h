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

    // `frames` host samples (0 or more) in a row: bit for bit what as many
    // processMono / processStereo calls in a row produce, outputs, engine
    // state and taps alike. taps null: no slots (as a null `tap`); otherwise
    // taps[n] receives frame n's taps. The inputs are left as they are (the
    // noise goes into the engine's own copy); inputs and outputs may be the
    // same arrays. The settings must not change during the call.
    void processMonoBlock(const double* in, double* out, TapSlot* taps, int frames);
    void processStereoBlock(const double* inLeft, const double* inRight, double* outLeft,
                            double* outRight, TapSlot* taps, int frames);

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
    // Host frames per pass of the block entry points, which bounds their
    // stack buffers: at 1x one running-rate sample per frame, at 16x sixteen.
    static constexpr int kPassFrames = 64;
    static constexpr int kPassFramesOversampled = 1;
    // The triode pipeline's passes (three in flight).
    static constexpr int kTriodePassFrames = 16;
    static constexpr int kTriodePassFramesOversampled = 1;

    void designFixedSections(double rate);
    // The chain over n (1..MaxN) consecutive running-rate samples of `Lanes`
    // lanes (1 = mono, 2 = stereo), in place; they belong to n / SubSamples
    // host samples of SubSamples running-rate samples each (1 or 16). Each
    // step runs over all n samples before the next step starts, so a
    // recursive section keeps its history in registers and the recurrences
    // of different sections overlap in the processor; every sample still sees
    // exactly the operations of a one-sample pass, and the triode noise is
    // drawn up front in the one-sample order. Counters advance once per
    // sample. Host sample k's taps (those of its last running-rate sample)
    // go to taps[k], except with ClipKind::kOther, whose clipper writes them
    // through tapBuffer itself; that kind is only run with MaxN = 1, so that
    // a stateful clipper is called in chain order.
    template <int Lanes, ClipKind Kind, int SubSamples, int MaxN>
    void runChain(LaneValue<Lanes>* v, int n, TapSlot* taps);
    // Clipping stage `stage` (0..2) over the n samples; `noise` holds the
    // triode's grid noise as [sample][stage][lane].
    template <int Lanes, ClipKind Kind, int SubSamples>
    void clipStage(LaneValue<Lanes>* v, int n, int stage, const double (*noise)[3][kLanes],
                   TapSlot* taps);
    // runChain's steps between the clipping stages, each over n samples in
    // place: up to the first stage, on to the second, to the third, and
    // after it (speaker, level and runOutputStages).
    template <int Lanes>
    void runBeforeStage0(LaneValue<Lanes>* v, int n);
    template <int Lanes>
    void runBeforeStage1(LaneValue<Lanes>* v, int n);
    template <int Lanes>
    void runBeforeStage2(LaneValue<Lanes>* v, int n);
    template <int Lanes>
    void runAfterStage2(LaneValue<Lanes>* v, int n);
    // The tone stack, its change-over, the declick and the output clamp.
    template <int Lanes>
    void runOutputStages(LaneValue<Lanes>* v, int n);
    // The triode stage's signal path for one sample of lanes 0..Lanes-1:
    // noise[lane] is its grid noise, state[lane] the stage instance.
    template <int Lanes>
    LaneValue<Lanes> triodeSample(LaneValue<Lanes> x, const double* noise,
                                  TubeStageState* state) const;
    // The triode noise of n samples, [sample][stage][lane], in the order a
    // sample-by-sample run draws it.
    template <int Lanes>
    void drawTriodeNoise(double (*noise)[3][kLanes], int n);
    // Triode stage k over runs[k] (n = 0: none), all three in one loop so
    // that their independent recurrences overlap; each run belongs to a
    // different pass, each stage still sees its samples in order.
    template <int Lanes>
    struct TriodeRun {
        LaneValue<Lanes>* v;
        int n;
        const double (*noise)[3][kLanes];
        TapSlot* taps;
    };
    template <int Lanes, int SubSamples>
    void runTriodeStages(const TriodeRun<Lanes> (&runs)[3]);
    // One host sample (lane values) into its sixteen sub-samples and back,
    // through lane 0's (mono) or both lanes' resamplers.
    template <int Lanes>
    void upsampleFrame(LaneValue<Lanes> x, LaneValue<Lanes>* sub);
    template <int Lanes>
    LaneValue<Lanes> downsampleFrame(const LaneValue<Lanes>* sub);
    // The block path (see its section below). A pass is up to PassFrames
    // host frames of SubSamples running-rate samples each; in[lane] /
    // out[lane] are the block's samples per lane.
    template <int Lanes, int SubSamples>
    void readPassInput(const double* const* in, int start, int frames, LaneValue<Lanes>* v);
    template <int Lanes, int SubSamples>
    void writePassOutput(double* const* out, int start, int frames, const LaneValue<Lanes>* v);
    template <int Lanes, int SubSamples, int PassFrames>
    void runRationalBlock(const double* const* in, double* const* out, TapSlot* taps, int frames);
    template <int Lanes, int SubSamples, int PassFrames>
    void runTriodeBlock(const double* const* in, double* const* out, TapSlot* taps, int frames);
    template <int Lanes>
    void processBlock(const double* const* in, double* const* out, TapSlot* taps, int frames);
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

// A clipping stage's tap: mono, or the right lane of a stereo pair.
template <int Lanes>
AMBRIX_ALWAYS_INLINE void storeTap(TapPoint& tap, LaneValue<Lanes> x, LaneValue<Lanes> y) {
    if constexpr (Lanes == 1) {
        tap.x = x;
        tap.y = y;
    } else {
        tap.x = _mm_cvtsd_f64(_mm_unpackhi_pd(x.v, x.v));
        tap.y = _mm_cvtsd_f64(_mm_unpackhi_pd(y.v, y.v));
    }
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> AmpEngine::triodeSample(LaneValue<Lanes> x,
                                                              const double* noise,
                                                              TubeStageState* state) const {
    using namespace chain_constants;
    const TubeModel& model = tubeModel;
    LaneValue<Lanes> plate;
    if constexpr (Lanes == 1) {
        plate = model.evaluate(kGridVoltsPerUnit * x + noise[0], state[0]);
    } else {
        const LanePair grid = {_mm_set_pd(noise[1], noise[0])};
        plate = model.evaluate(kGridVoltsPerUnit * x + grid, state[0], state[1]);
    }
    return (plate - splatLanes<Lanes>(model.outputOffset)) * kUnitsPerPlateVolt;
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::drawTriodeNoise(double (*noise)[3][kLanes], int n) {
    for (int i = 0; i < n; ++i)
        for (int stage = 0; stage < 3; ++stage)
            for (int lane = 0; lane < Lanes; ++lane)
                noise[i][stage][lane] = stepNoise(noiseSeedTube) * kTubeNoiseScale;
}

template <int Lanes, int SubSamples>
AMBRIX_ALWAYS_INLINE void AmpEngine::runTriodeStages(const TriodeRun<Lanes> (&runs)[3]) {
    TubeStageState state[3][Lanes];
    int longest = 0;
    for (int stage = 0; stage < 3; ++stage) {
        for (int lane = 0; lane < Lanes; ++lane) state[stage][lane] = tubeModel.stages[2 * stage + lane];
        if (runs[stage].n > longest) longest = runs[stage].n;
    }
    AMBRIX_ROLLED_LOOP
    for (int i = 0; i < longest; ++i) {
#pragma GCC unroll 3
        for (int stage = 0; stage < 3; ++stage) {
            const TriodeRun<Lanes>& run = runs[stage];
            if (i >= run.n) continue;
            const LaneValue<Lanes> x = run.v[i];
            const LaneValue<Lanes> y = triodeSample<Lanes>(x, run.noise[i][stage], state[stage]);
            if (i % SubSamples == SubSamples - 1)
                storeTap<Lanes>(run.taps[i / SubSamples].point[stage], x, y);
            run.v[i] = y;
        }
    }
    for (int stage = 0; stage < 3; ++stage)
        for (int lane = 0; lane < Lanes; ++lane) tubeModel.stages[2 * stage + lane] = state[stage][lane];
}

template <int Lanes, ClipKind Kind, int SubSamples>
AMBRIX_ALWAYS_INLINE void AmpEngine::clipStage(LaneValue<Lanes>* v, int n, int stage,
                                               const double (*noise)[3][kLanes], TapSlot* taps) {
    using namespace chain_constants;
    // A host sample's taps keep its last sub-sample and, in stereo, the right
    // lane: true for the last running-rate sample of each host sample.
    const auto tapsSample = [](int i) { return i % SubSamples == SubSamples - 1; };
    if constexpr (Kind == ClipKind::kRational) {
        const ClipShape& shape = clipShape;
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < n; ++i) {
            const LaneValue<Lanes> y = shape.curve(v[i]);
            if (tapsSample(i)) storeTap<Lanes>(taps[i / SubSamples].point[stage], v[i], y);
            v[i] = y;
        }
    } else if constexpr (Kind == ClipKind::kTriode) {
        TubeStageState state[Lanes];
        for (int lane = 0; lane < Lanes; ++lane) state[lane] = tubeModel.stages[2 * stage + lane];
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < n; ++i) {
            const LaneValue<Lanes> x = v[i];
            const LaneValue<Lanes> y = triodeSample<Lanes>(x, noise[i][stage], state);
            if (tapsSample(i)) storeTap<Lanes>(taps[i / SubSamples].point[stage], x, y);
            v[i] = y;
        }
        for (int lane = 0; lane < Lanes; ++lane) tubeModel.stages[2 * stage + lane] = state[lane];
    } else {
        // runChain runs this kind one sample at a time (n = 1).
        static_cast<void>(n);
        static_cast<void>(taps);
        double lane[Lanes];
        storeLanes<Lanes>(lane, v[0]);
        for (int k = 0; k < Lanes; ++k) clipper(this, &lane[k], 2 * stage + k);
        v[0] = loadLanes<Lanes>(lane);
    }
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::runOutputStages(LaneValue<Lanes>* v, int n) {
    AMBRIX_ROLLED_LOOP
    for (int i = 0; i < n; ++i) {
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

template <int Lanes, ClipKind Kind, int SubSamples, int MaxN>
AMBRIX_ALWAYS_INLINE void AmpEngine::runChain(LaneValue<Lanes>* v, int n, TapSlot* taps) {
    using namespace chain_constants;
    static_assert(Kind != ClipKind::kOther || MaxN == 1,
                  "a clipper of unknown kind runs one sample at a time");
    double noise[MaxN][3][kLanes];
    if constexpr (Kind == ClipKind::kTriode) drawTriodeNoise<Lanes>(noise, n);
    runBeforeStage0<Lanes>(v, n);
    clipStage<Lanes, Kind, SubSamples>(v, n, 0, noise, taps);
    runBeforeStage1<Lanes>(v, n);
    clipStage<Lanes, Kind, SubSamples>(v, n, 1, noise, taps);
    runBeforeStage2<Lanes>(v, n);
    clipStage<Lanes, Kind, SubSamples>(v, n, 2, noise, taps);
    runAfterStage2<Lanes>(v, n);
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::runBeforeStage0(LaneValue<Lanes>* v, int n) {
    inputHighpass.runBlock<Lanes>(v, n);
    if (ampModel != kTweed) preShelf.runBlock<Lanes>(v, n);
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::runBeforeStage1(LaneValue<Lanes>* v, int n) {
    using namespace chain_constants;
    // The first clipping stage's framing filter(s) after it.
    if (ampModel == kTweed) {
        tweedFilter1.runBlock<Lanes>(v, n);
        tweedFilter2.runBlock<Lanes>(v, n);
    } else {
        (ampModel == kCalif ? califHighpass : britHighpass).runBlock<Lanes>(v, n);
    }
    const double driveGain = gainTaper[drive] + kDriveFloor;
    for (int i = 0; i < n; ++i) v[i] = v[i] * driveGain;
    (ampModel == kCalif ? califMidBoost : britMidBoost).runBlock<Lanes>(v, n);
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::runBeforeStage2(LaneValue<Lanes>* v, int n) {
    (mod == kModClean ? cleanStageFilter : hotStageFilter).runBlock<Lanes>(v, n);
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::runAfterStage2(LaneValue<Lanes>* v, int n) {
    using namespace chain_constants;
    if (mic == kSpeakerOff) {
        for (int i = 0; i < n; ++i) v[i] = v[i] * kSpeakerOffGain;
    } else {
        cabinetShelf.runBlock<Lanes>(v, n);
        cabinetLowpass1.runBlock<Lanes>(v, n);
        cabinetLowpass2.runBlock<Lanes>(v, n);
        micFilter1->runBlock<Lanes>(v, n);
        micFilter2->runBlock<Lanes>(v, n);
    }

    const double levelGain = gainTaper[level];
    for (int i = 0; i < n; ++i) v[i] = v[i] * levelGain;

    runOutputStages<Lanes>(v, n);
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
        runChain<1, decltype(kind)::value, 1, 1>(&x, 1, &taps);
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
        runChain<2, decltype(kind)::value, 1, 1>(&v, 1, &taps);
        _mm_storel_pd(&pair[0], v.v);
        _mm_storeh_pd(&pair[1], v.v);
        publishTaps<decltype(kind)::value>(taps);
    });
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE void AmpEngine::upsampleFrame(LaneValue<Lanes> x, LaneValue<Lanes>* sub) {
    if constexpr (Lanes == 1)
        resamplers[0].upsampler.upsample(x, sub);
    else
        Oversampler::upsamplePair(resamplers[0].upsampler, resamplers[1].upsampler, x, sub);
}

template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> AmpEngine::downsampleFrame(const LaneValue<Lanes>* sub) {
    if constexpr (Lanes == 1)
        return resamplers[0].downsampler.downsample(sub);
    else
        return Oversampler::downsamplePair(resamplers[0].downsampler, resamplers[1].downsampler, sub);
}

template <ClipKind Kind>
inline void AmpEngine::processMonoWith(double* in, double* out) {
    TapSlot taps;
    if (oversampleFactor == 1) {
        double v = *in;
        runChain<1, Kind, 1, 1>(&v, 1, &taps);
        *out = v;
    } else {
        double sub[kOversampleFactor];
        upsampleFrame<1>(*in, sub);
        if constexpr (Kind == ClipKind::kOther) {
            for (int i = 0; i < kOversampleFactor; ++i) runChain<1, Kind, 1, 1>(&sub[i], 1, &taps);
        } else {
            runChain<1, Kind, kOversampleFactor, kOversampleFactor>(sub, kOversampleFactor, &taps);
        }
        *out = downsampleFrame<1>(sub);
    }
    publishTaps<Kind>(taps);
}

template <ClipKind Kind>
inline void AmpEngine::processStereoWith(double* in, double* out) {
    TapSlot taps;
    if (oversampleFactor == 1) {
        LanePair v = {_mm_set_pd(in[1], in[0])};  // lane by lane, as in chainStereo
        runChain<2, Kind, 1, 1>(&v, 1, &taps);
        _mm_storel_pd(&out[0], v.v);
        _mm_storeh_pd(&out[1], v.v);
    } else {
        LanePair sub[kOversampleFactor];
        upsampleFrame<2>({_mm_set_pd(in[1], in[0])}, sub);
        if constexpr (Kind == ClipKind::kOther) {
            for (int i = 0; i < kOversampleFactor; ++i) runChain<2, Kind, 1, 1>(&sub[i], 1, &taps);
        } else {
            runChain<2, Kind, kOversampleFactor, kOversampleFactor>(sub, kOversampleFactor, &taps);
        }
        const LanePair y = downsampleFrame<2>(sub);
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

// ---- Audio thread: the block path ----
//
// Frame by frame the per-sample path's chain is one long dependency chain;
// here each section runs over a whole pass of frames before the next, which
// changes no recurrence. Everything that depends on the sample position is
// kept in the per-sample order: the input noise (one step per host sample),
// the triode noise (drawn per pass, all three stages), the counters and held
// output (runOutputStages), the resamplers (frame by frame, each in its own
// order) and the taps.

template <int Lanes, int SubSamples>
AMBRIX_ALWAYS_INLINE void AmpEngine::readPassInput(const double* const* in, int start, int frames,
                                                   LaneValue<Lanes>* v) {
    // The input noise: one step per host sample, the same value for both
    // stereo lanes, added as processMono / processStereo add it in place.
    std::uint32_t& seed = Lanes == 1 ? noiseSeedMono : noiseSeedStereo;
    for (int n = 0; n < frames; ++n) {
        const double noise = stepNoise(seed) * kInputNoiseScale;
        LaneValue<Lanes> x;
        if constexpr (Lanes == 1)
            x = in[0][start + n] + noise;
        else
            x = LanePair{_mm_set_pd(in[1][start + n] + noise, in[0][start + n] + noise)};
        if constexpr (SubSamples == 1)
            v[n] = x;
        else
            upsampleFrame<Lanes>(x, v + n * SubSamples);
    }
}

template <int Lanes, int SubSamples>
AMBRIX_ALWAYS_INLINE void AmpEngine::writePassOutput(double* const* out, int start, int frames,
                                                     const LaneValue<Lanes>* v) {
    for (int n = 0; n < frames; ++n) {
        LaneValue<Lanes> y;
        if constexpr (SubSamples == 1)
            y = v[n];
        else
            y = downsampleFrame<Lanes>(v + n * SubSamples);
        if constexpr (Lanes == 1) {
            out[0][start + n] = y;
        } else {
            _mm_storel_pd(&out[0][start + n], y.v);
            _mm_storeh_pd(&out[1][start + n], y.v);
        }
    }
}

template <int Lanes, int SubSamples, int PassFrames>
inline void AmpEngine::runRationalBlock(const double* const* in, double* const* out, TapSlot* taps,
                                        int frames) {
    LaneValue<Lanes> v[PassFrames * SubSamples];
    TapSlot discard[PassFrames];  // the taps of a pass without slots
    for (int start = 0; start < frames; start += PassFrames) {
        const int count = frames - start < PassFrames ? frames - start : PassFrames;
        TapSlot* passTaps = taps ? taps + start : discard;
        readPassInput<Lanes, SubSamples>(in, start, count, v);
        runChain<Lanes, ClipKind::kRational, SubSamples, PassFrames * SubSamples>(
            v, count * SubSamples, passTaps);
        writePassOutput<Lanes, SubSamples>(out, start, count, v);
        if (!taps) tapDiscard = discard[count - 1];
    }
}

template <int Lanes, int SubSamples, int PassFrames>
inline void AmpEngine::runTriodeBlock(const double* const* in, double* const* out, TapSlot* taps,
                                      int frames) {
    constexpr int kSamples = PassFrames * SubSamples;
    // The three triode stages are the chain's longest recurrences. They run
    // on three passes at once: at step s, stage k works on pass s - k, whose
    // sections before stage k ran in earlier steps. Slot p % 3 holds pass p.
    struct Pass {
        LaneValue<Lanes> v[kSamples];
        double noise[kSamples][3][kLanes];
        TapSlot discard[PassFrames];  // the taps of a pass without slots
        TapSlot* taps;
        int start, frames;
    };
    Pass passes[3];
    const int passCount = (frames + PassFrames - 1) / PassFrames;
    const auto inFlight = [&](int pass) -> Pass* {
        return pass >= 0 && pass < passCount ? &passes[pass % 3] : nullptr;
    };
    for (int step = 0; step < passCount + 2; ++step) {
        if (Pass* p = inFlight(step)) {
            p->start = step * PassFrames;
            p->frames = frames - p->start < PassFrames ? frames - p->start : PassFrames;
            p->taps = taps ? taps + p->start : p->discard;
            readPassInput<Lanes, SubSamples>(in, p->start, p->frames, p->v);
            drawTriodeNoise<Lanes>(p->noise, p->frames * SubSamples);
            runBeforeStage0<Lanes>(p->v, p->frames * SubSamples);
        }
        TriodeRun<Lanes> runs[3];
        for (int stage = 0; stage < 3; ++stage) {
            Pass* p = inFlight(step - stage);
            runs[stage] = p ? TriodeRun<Lanes>{p->v, p->frames * SubSamples, p->noise, p->taps}
                            : TriodeRun<Lanes>{nullptr, 0, nullptr, nullptr};
        }
        runTriodeStages<Lanes, SubSamples>(runs);
        if (Pass* p = inFlight(step)) runBeforeStage1<Lanes>(p->v, p->frames * SubSamples);
        if (Pass* p = inFlight(step - 1)) runBeforeStage2<Lanes>(p->v, p->frames * SubSamples);
        if (Pass* p = inFlight(step - 2)) {
            runAfterStage2<Lanes>(p->v, p->frames * SubSamples);
            writePassOutput<Lanes, SubSamples>(out, p->start, p->frames, p->v);
            if (!taps) tapDiscard = p->discard[p->frames - 1];
        }
    }
}

template <int Lanes>
inline void AmpEngine::processBlock(const double* const* in, double* const* out, TapSlot* taps,
                                    int frames) {
    if (frames <= 0) return;
    withClipKind([&](auto kind) {
        constexpr ClipKind kKind = decltype(kind)::value;
        if constexpr (kKind == ClipKind::kOther) {
            // A clipper of unknown kind may keep state: frame by frame.
            for (int n = 0; n < frames; ++n) {
                double x[Lanes], y[Lanes];
                for (int lane = 0; lane < Lanes; ++lane) x[lane] = in[lane][n];
                TapSlot* tap = taps ? &taps[n] : nullptr;
                if constexpr (Lanes == 1)
                    processMono(x, y, tap);
                else
                    processStereo(x, y, tap);
                for (int lane = 0; lane < Lanes; ++lane) out[lane][n] = y[lane];
            }
            return;
        } else if constexpr (kKind == ClipKind::kTriode) {
            if (oversampleFactor == 1)
                runTriodeBlock<Lanes, 1, kTriodePassFrames>(in, out, taps, frames);
            else
                runTriodeBlock<Lanes, kOversampleFactor, kTriodePassFramesOversampled>(in, out, taps,
                                                                                       frames);
        } else {
            if (oversampleFactor == 1)
                runRationalBlock<Lanes, 1, kPassFrames>(in, out, taps, frames);
            else
                runRationalBlock<Lanes, kOversampleFactor, kPassFramesOversampled>(in, out, taps,
                                                                                   frames);
        }
        // Where the per-sample path leaves it after the last frame.
        tapBuffer = taps ? &taps[frames - 1] : &tapDiscard;
    });
}

inline void AmpEngine::processMonoBlock(const double* in, double* out, TapSlot* taps, int frames) {
    const double* const ins[1] = {in};
    double* const outs[1] = {out};
    processBlock<1>(ins, outs, taps, frames);
}

inline void AmpEngine::processStereoBlock(const double* inLeft, const double* inRight,
                                          double* outLeft, double* outRight, TapSlot* taps,
                                          int frames) {
    const double* const ins[kLanes] = {inLeft, inRight};
    double* const outs[kLanes] = {outLeft, outRight};
    processBlock<2>(ins, outs, taps, frames);
}
