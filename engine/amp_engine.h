// AmpEngine: the complete DSP state of one plug-in instance, its designs and
// voicing selections, in double precision. The signal chain that runs on this
// state is in block_chain.h (what the plug-in runs) and sample_chain.h (the
// same chain one sample at a time, the tests' reference).
//
// Threads: init() runs once in the plug-in constructor. Everything else runs
// on the host's audio thread inside the audio callback, which is also the only
// writer of the settings; the exceptions are `sampleRate` and
// prepareRunningRates(), which the control thread stores and runs while
// processing is off. No operation allocates, locks or waits after init().
//
// Trust: callers keep the settings in range (drive, level, low, high 0..100;
// ampModel, mod 0..2; mic 0..3; oversampleFactor 1 or 16; clip mode 0..2).
#pragma once

#include <cstdint>

#include "engine/clip_shape.h"
#include "engine/filter_sections.h"
#include "engine/fixed_sections.h"
#include "engine/noise.h"
#include "engine/oversampler.h"
#include "engine/taps.h"
#include "engine/tone_stack.h"
#include "engine/tube_model.h"

namespace ambrix {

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
// The instruction sets the block chain's triode runners are built for
// (block_chain.cpp and block_chain_avx.cpp).
enum class ChainInstructions : std::int32_t { sse2, avx };

// Host samples per declick fade and per tone-stack change-over; multiplied by
// oversampleFactor to count running-rate samples.
constexpr std::int32_t kFadeBaseSamples = 64;
// Host samples of the change-over's audible cross-fade (its last part); the
// first 16 only warm up the incoming section.
constexpr std::int32_t kToneCrossfadeBaseSamples = 48;

// Response kinds of AmpEngine::responseAt (bits, may be combined).
constexpr int kResponsePre = 1;   // preamplifier sections
constexpr int kResponsePost = 2;  // speaker simulation

constexpr int kTaperPoints = 101;  // knob settings 0..100

// Both directions of the 16x resampling of one channel.
struct ChannelResampler {
    Oversampler upsampler;
    Oversampler downsampler;
};

// The running rates an engine prepares for: slot 0 without oversampling,
// slot 1 at 16x.
constexpr int kRunningRates = 2;
constexpr std::int32_t kRunningRateFactors[kRunningRates] = {1, kOversampleFactor};
constexpr int runningRateSlot(std::int32_t oversampleFactor) { return oversampleFactor == 1 ? 0 : 1; }

// The fixed sections' coefficients at one running rate: the five first-order
// and eight second-order sections in the order amp_engine.cpp designs them,
// and the microphone sections in micFilters order.
constexpr int kFixedFirstOrderSections = 5;
constexpr int kFixedSecondOrderSections = 8;
struct FixedSectionDesign {
    FirstOrderCoefficients firstOrder[kFixedFirstOrderSections];
    SecondOrderCoefficients secondOrder[kFixedSecondOrderSections];
    SecondOrderCoefficients mic[kMicSections];
};

// Everything that depends on the running rate alone, for one oversampling
// setting: designed ahead (AmpEngine::prepareRunningRates), so that a switch
// of the setting only installs it.
struct RunningRateDesign {
    double hostRate;  // Hz it was designed for; 0 = not designed
    FixedSectionDesign sections;
    TriodeTables triode;
};

// The tone stack at one Low / High setting for both running rates.
struct ToneStackDesigns {
    ToneStackCoefficients coefficients[kRunningRates];
    double hostRate;  // Hz, 0 = not designed
    std::int32_t low, high;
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

    // Both oversampling settings' designs, by runningRateSlot(); the triode
    // stage reads the running one's tables through tubeModel.tables. Keyed by
    // the host rate alone: the tube model's circuit is set once, by init().
    RunningRateDesign rateDesigns[kRunningRates];
    ToneStackDesigns toneDesigns;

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
    // The build of the triode chain that processMonoBlock and
    // processStereoBlock run: init() takes AVX where the machine runs it.
    // Both give the same samples; the tests run each.
    ChainInstructions chainInstructions;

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
    // Control thread (a host rate change) and init, never while the audio
    // thread runs the engine: designs everything rate-dependent for both
    // oversampling settings at sampleRate, and the tone stack for both at the
    // current Low / High. Costs a few milliseconds (the triode tables); does
    // nothing when both are designed for sampleRate already.
    void prepareRunningRates();
    // Installs the designs of the running rate (oversampleFactor x
    // sampleRate) and starts a tone-stack change-over. Copies prepared
    // coefficients and selects prepared tables; only a rate that was never
    // prepared is designed here, costing what prepareRunningRates costs.
    void updateAll();
    // Points micFilter1 / micFilter2 at the pair of the current mic and mod.
    void updateVoicing();

    // The sections the Amp, Mod and Mic settings choose, around those every
    // voicing runs: what both chains run and the analyzer shows.
    struct Voicing {
        bool tweed;  // "Tweed": no preShelf; tweedFilter1, 2 after the first clipping stage
        FirstOrderSection AmpEngine::*postHighpass;  // after the first clipping stage unless tweed
        Biquad AmpEngine::*midBoost;                  // after the drive gain
        Biquad AmpEngine::*stageFilter;               // between the second and third clipping stages
        bool speaker;  // mic 0..2: the speaker simulation runs (micFilter1, micFilter2 last)
    };
    Voicing voicing() const {
        return {ampModel == kTweed,
                ampModel == kCalif ? &AmpEngine::califHighpass : &AmpEngine::britHighpass,
                ampModel == kCalif ? &AmpEngine::califMidBoost : &AmpEngine::britMidBoost,
                mod == kModClean ? &AmpEngine::cleanStageFilter : &AmpEngine::hotStageFilter,
                mic != kSpeakerOff};
    }
    // Selects the clip-stage function and shape, and arms the declick.
    void setClipMode(int mode);
    // Installs the tone stack for low / high at the running rate as the
    // standby and arms a change-over (restarting one that runs). Designs it,
    // for both running rates, when low or high changed since the last design.
    void updateToneStack();
    // Magnitude in dB of the PRE (kind bit 0) and/or POST (bit 1) sections of
    // the current voicing at x = 4 sin^2(w/2), w normalised to the running
    // rate. Reads only; two logarithms per section.
    double responseAt(int kind, double x) const;

    // ---- Audio thread: the block chain (block_chain.cpp), what the plug-in runs ----

    // `frames` host samples (0 or more) in a row: bit for bit what as many
    // processMono / processStereo calls in a row produce, outputs, engine
    // state and taps alike. taps null: no slots (as a null `tap`); otherwise
    // taps[n] receives frame n's taps. The inputs are left as they are (the
    // noise goes into the engine's own copy); inputs and outputs may be the
    // same arrays. The settings must not change during the call.
    void processMonoBlock(const double* in, double* out, TapSlot* taps, int frames);
    void processStereoBlock(const double* inLeft, const double* inRight, double* outLeft,
                            double* outRight, TapSlot* taps, int frames);

    // ---- The per-sample chain (sample_chain.cpp) ----
    //
    // The chain as its steps are defined, one running-rate sample at a time,
    // each clipping stage called through `clipper`. The plug-in does not run
    // it: it is the tests' reference for the block chain, and the block chain
    // falls back on it for a clip-stage function it does not know.

    // One host sample. `in` gets the input noise added in place; `tap` may
    // be null (taps are then discarded).
    void processMono(double* in, double* out, TapSlot* tap);
    // One host sample pair, left first in both arrays.
    void processStereo(double* in, double* out, TapSlot* tap);
    // One running-rate sample (or left/right pair, in place) through the chain.
    double chainMono(double x);
    void chainStereo(double* pair);

    // The two clip-stage functions the engine installs.
    static void rationalClip(AmpEngine* engine, double* sample, int stageIndex);
    static void tubeStage(AmpEngine* engine, double* sample, int stageIndex);

private:
    // Designs slot `slot` of rateDesigns for sampleRate.
    void designRunningRate(int slot);
    static void designFixedSections(double rate, FixedSectionDesign& out);
    void installFixedSections(const FixedSectionDesign& design);
    // toneDesigns for low / high at sampleRate.
    void designToneStacks();
};

}  // namespace ambrix
