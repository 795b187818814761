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

private:
    void designFixedSections(double rate);
    // The chain for `Lanes` lanes (1 = mono, 2 = stereo), every step for all
    // lanes before the next step; counters advance once per call.
    template <int Lanes>
    void runChain(double* v);
};

// ---- Audio thread: the per-sample path ----

namespace chain_constants {
// Added to the drive gain so that Drive 0 still passes signal: 0.032 in
// single precision, widened.
constexpr double kDriveFloor = static_cast<double>(0.032f);
// Replaces the whole speaker simulation when it is off (-26.02 dB): 0.05 in
// single precision, widened.
constexpr double kSpeakerOffGain = static_cast<double>(0.05f);
}  // namespace chain_constants

inline void AmpEngine::rationalClip(AmpEngine* engine, double* sample, int stageIndex) {
    TapPoint& tap = engine->tapBuffer->point[stageIndex >> 1];
    const ClipShape& c = engine->clipShape;
    const double x = *sample;
    tap.x = x;
    double u = c.inGain * x + c.bias;
    if (u < c.kneeLow)
        u = (c.kneeLowSq + u) / (c.kneeLowDen - u);
    else if (u > c.kneeHigh)
        u = (u - c.kneeHighSq) / (c.kneeHighDen + u);
    const double y = c.outGain * u;
    tap.y = y;
    *sample = y;
}

template <int Lanes>
inline void AmpEngine::runChain(double* v) {
    using namespace chain_constants;
    for (int lane = 0; lane < Lanes; ++lane) v[lane] = inputHighpass.process(v[lane], lane);

    // First clipping stage with its framing filters.
    if (ampModel == kTweed) {
        for (int lane = 0; lane < Lanes; ++lane) clipper(this, &v[lane], 0 + lane);
        for (int lane = 0; lane < Lanes; ++lane) {
            v[lane] = tweedFilter1.process(v[lane], lane);
            v[lane] = tweedFilter2.process(v[lane], lane);
        }
    } else {
        FirstOrderSection& highpass = ampModel == kCalif ? califHighpass : britHighpass;
        for (int lane = 0; lane < Lanes; ++lane) v[lane] = preShelf.process(v[lane], lane);
        for (int lane = 0; lane < Lanes; ++lane) clipper(this, &v[lane], 0 + lane);
        for (int lane = 0; lane < Lanes; ++lane) v[lane] = highpass.process(v[lane], lane);
    }

    const double driveGain = gainTaper[drive] + kDriveFloor;
    Biquad& midBoost = ampModel == kCalif ? califMidBoost : britMidBoost;
    for (int lane = 0; lane < Lanes; ++lane) v[lane] = midBoost.process(v[lane] * driveGain, lane);

    for (int lane = 0; lane < Lanes; ++lane) clipper(this, &v[lane], 2 + lane);
    Biquad& stageFilter = mod == kModClean ? cleanStageFilter : hotStageFilter;
    for (int lane = 0; lane < Lanes; ++lane) v[lane] = stageFilter.process(v[lane], lane);
    for (int lane = 0; lane < Lanes; ++lane) clipper(this, &v[lane], 4 + lane);

    if (mic == kSpeakerOff) {
        for (int lane = 0; lane < Lanes; ++lane) v[lane] *= kSpeakerOffGain;
    } else {
        for (int lane = 0; lane < Lanes; ++lane) {
            double s = cabinetShelf.process(v[lane], lane);
            s = cabinetLowpass1.process(s, lane);
            s = cabinetLowpass2.process(s, lane);
            s = micFilter1->process(s, lane);
            v[lane] = micFilter2->process(s, lane);
        }
    }

    const double levelGain = gainTaper[level];
    for (int lane = 0; lane < Lanes; ++lane) v[lane] *= levelGain;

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
        for (int lane = 0; lane < Lanes; ++lane) {
            const double ys = standby.process(v[lane], lane);
            const double ya = active.process(v[lane], lane);
            v[lane] = (1.0 - t) * ys + t * ya;
        }
    } else if (changeOver) {
        for (int lane = 0; lane < Lanes; ++lane) {
            standby.process(v[lane], lane);
            v[lane] = active.process(v[lane], lane);
        }
    } else {
        for (int lane = 0; lane < Lanes; ++lane) v[lane] = active.process(v[lane], lane);
    }

    // Declick: glide from the held output back to the live one.
    if (declickCount > 0) {
        --declickCount;
        const double w =
            static_cast<double>(declickCount) / (kFadeBaseSamples * oversampleFactor);
        for (int lane = 0; lane < Lanes; ++lane)
            v[lane] = (1.0 - w) * v[lane] + w * heldOut[lane];
    } else {
        for (int lane = 0; lane < Lanes; ++lane) heldOut[lane] = v[lane];
    }

    for (int lane = 0; lane < Lanes; ++lane) {
        if (v[lane] > 1.0) v[lane] = 1.0;
        if (v[lane] < -1.0) v[lane] = -1.0;
    }
}

inline double AmpEngine::chainMono(double x) {
    double v[1] = {x};
    runChain<1>(v);
    return v[0];
}

inline void AmpEngine::chainStereo(double* pair) { runChain<kLanes>(pair); }

inline void AmpEngine::processMono(double* in, double* out, TapSlot* tap) {
    *in += stepNoise(noiseSeedMono) * kInputNoiseScale;
    tapBuffer = tap ? tap : &tapDiscard;
    if (oversampleFactor == 1) {
        *out = chainMono(*in);
        return;
    }
    double sub[kOversampleFactor];
    resamplers[0].upsampler.upsample(*in, sub);
    for (int i = 0; i < kOversampleFactor; ++i) sub[i] = chainMono(sub[i]);
    *out = resamplers[0].downsampler.downsample(sub);
}

inline void AmpEngine::processStereo(double* in, double* out, TapSlot* tap) {
    const double noise = stepNoise(noiseSeedStereo) * kInputNoiseScale;
    for (int lane = 0; lane < kLanes; ++lane) in[lane] += noise;
    tapBuffer = tap ? tap : &tapDiscard;
    if (oversampleFactor == 1) {
        out[0] = in[0];
        out[1] = in[1];
        chainStereo(out);
        return;
    }
    double sub[kLanes][kOversampleFactor];
    for (int lane = 0; lane < kLanes; ++lane) resamplers[lane].upsampler.upsample(in[lane], sub[lane]);
    for (int i = 0; i < kOversampleFactor; ++i) {
        double pair[kLanes] = {sub[0][i], sub[1][i]};
        chainStereo(pair);
        sub[0][i] = pair[0];
        sub[1][i] = pair[1];
    }
    for (int lane = 0; lane < kLanes; ++lane) out[lane] = resamplers[lane].downsampler.downsample(sub[lane]);
}
