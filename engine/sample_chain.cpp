/*
 * Carries one host sample of one or two channels through the amplifier. The process functions add
 * input noise, choose the scope slot, then either run the chain once or upsample, run it per
 * sub-sample and decimate. The chain works in place through filters, three clip stages, gains,
 * tone stack, declick and a final limit. Clipping goes through the engine's function pointer,
 * whose signature rationalClip and tubeStage share. Filter history and fade counters live in the
 * engine, so samples must arrive in time order.
 */
#include "engine/sample_chain.h"

namespace ambrix {

namespace {

using namespace chain_constants;

// One running-rate sample of lanes 0..lanes-1 (1 mono, 2 stereo), in place:
// each step for lane 0, then for lane 1, before the next step.
void chainSample(AmpEngine& e, double* v, int lanes) {
    const auto section = [&](auto& s) {
        for (int lane = 0; lane < lanes; ++lane) v[lane] = s.process(v[lane], lane);
    };
    const auto gain = [&](double g) {
        for (int lane = 0; lane < lanes; ++lane) v[lane] = v[lane] * g;
    };
    // The index packs stage and lane: stage 2 on lane 1 gives 5, so tubeStage picks stages[5],
    // while both lanes share tap point 5 >> 1 = 2, which ends up holding lane 1's values.
    const auto clip = [&](int stage) {
        for (int lane = 0; lane < lanes; ++lane) e.clipper(&e, &v[lane], 2 * stage + lane);
    };

    const AmpEngine::Voicing voicing = e.voicing();
    section(e.inputHighpass);
    if (voicing.tweed) {
        clip(0);
        section(e.tweedFilter1);
        section(e.tweedFilter2);
    } else {
        section(e.preShelf);
        clip(0);
        section(e.*voicing.postHighpass);
    }
    gain(e.gainTaper[e.drive] + kDriveFloor);
    section(e.*voicing.midBoost);
    clip(1);
    section(e.*voicing.stageFilter);
    clip(2);
    if (!voicing.speaker) {
        gain(kSpeakerOffGain);
    } else {
        section(e.cabinetShelf);
        section(e.cabinetLowpass1);
        section(e.cabinetLowpass2);
        section(*e.micFilter1);
        section(*e.micFilter2);
    }
    gain(e.gainTaper[e.level]);

    // Tone stack: during a change-over the standby set runs in parallel and
    // takes over through a linear cross-fade in the change-over's last part.
    bool changeOver = false;
    // The count drops first, so the sample that reaches 0 already swaps the sets and runs the new
    // one alone. For a cross-fade length L, count L - 1 weights the old set by (L - 1) / L and
    // count 1 by 1 / L; the swap completes that ramp.
    if (e.toneFadeCount > 0) {
        --e.toneFadeCount;
        if (e.toneFadeCount == 0)
            e.toneActive = 1 - e.toneActive;
        else
            changeOver = true;
    }
    ToneStackSet& active = e.toneStack[e.toneActive];
    ToneStackSet& standby = e.toneStack[1 - e.toneActive];
    const int crossfadeLength = kToneCrossfadeBaseSamples * e.oversampleFactor;
    for (int lane = 0; lane < lanes; ++lane) {
        const double x = v[lane];
        if (changeOver && e.toneFadeCount < crossfadeLength) {
            const double t = static_cast<double>(e.toneFadeCount) / crossfadeLength;
            const double ys = standby.process(x, lane);
            const double ya = active.process(x, lane);
            v[lane] = (1.0 - t) * ys + t * ya;
        } else {
            // The result is dropped: the call only lets the standby filters' history follow the
            // signal before the cross-fade makes them audible.
            if (changeOver) standby.process(x, lane);
            v[lane] = active.process(x, lane);
        }
    }

    // Declick: glide from the held output back to the live one.
    if (e.declickCount > 0) {
        // heldOut stays frozen during the glide. Starting from a count equal to the divisor N, w
        // runs from (N - 1) / N down to 0, which is fully live.
        --e.declickCount;
        const double w = static_cast<double>(e.declickCount) / (kFadeBaseSamples * e.oversampleFactor);
        for (int lane = 0; lane < lanes; ++lane) v[lane] = (1.0 - w) * v[lane] + w * e.heldOut[lane];
    } else {
        for (int lane = 0; lane < lanes; ++lane) e.heldOut[lane] = v[lane];
    }

    for (int lane = 0; lane < lanes; ++lane) {
        if (v[lane] > 1.0) v[lane] = 1.0;
        if (v[lane] < -1.0) v[lane] = -1.0;
    }
}

}  // namespace

void AmpEngine::rationalClip(AmpEngine* engine, double* sample, int stageIndex) {
    TapPoint& tap = engine->tapBuffer->point[stageIndex >> 1];
    const double x = *sample;
    tap.x = x;
    const double y = engine->clipShape.curve<1>(x);
    tap.y = y;
    *sample = y;
}

void AmpEngine::tubeStage(AmpEngine* engine, double* sample, int stageIndex) {
    // Callers outside the chain may leave the engine without scope slot.
    TapPoint* tap = engine->tapBuffer ? &engine->tapBuffer->point[stageIndex >> 1] : nullptr;
    const double in = *sample;
    if (tap) tap->x = in;
    // Grid noise of at most 5.05e-13 V, a fresh value per call: the left and
    // right instances of a stage therefore never run bit-identical.
    const double noise = stepNoise(engine->noiseSeedTube) * kTubeNoiseScale;
    const TubeModel& model = engine->tubeModel;
    const double plate = model.evaluate(kGridVoltsPerUnit * in + noise, model.stages[stageIndex]);
    const double out = (plate - model.tables->outputOffset) * kUnitsPerPlateVolt;
    if (tap) tap->y = out;
    *sample = out;
}

double AmpEngine::chainMono(double x) {
    chainSample(*this, &x, 1);
    return x;
}

void AmpEngine::chainStereo(double* pair) { chainSample(*this, pair, kLanes); }

// The noise goes into the caller's own sample, so *in changes. Without a tap slot the stages write
// to tapDiscard, because rationalClip needs a valid tapBuffer.
void AmpEngine::processMono(double* in, double* out, TapSlot* tap) {
    *in += stepNoise(noiseSeedMono) * kInputNoiseScale;
    tapBuffer = tap ? tap : &tapDiscard;
    // Any factor other than 1 runs 16 chain samples per host sample, while the fade lengths scale
    // with oversampleFactor itself, so the two agree only at 16.
    if (oversampleFactor == 1) {
        *out = chainMono(*in);
        return;
    }
    double sub[kOversampleFactor];
    resamplers[0].upsampler.upsample(*in, sub);
    for (double& v : sub) v = chainMono(v);
    *out = resamplers[0].downsampler.downsample(sub);
}

void AmpEngine::processStereo(double* in, double* out, TapSlot* tap) {
    // One draw serves both lanes, so equal inputs stay equal up to the chain.
    const double noise = stepNoise(noiseSeedStereo) * kInputNoiseScale;
    for (int lane = 0; lane < kLanes; ++lane) in[lane] += noise;
    tapBuffer = tap ? tap : &tapDiscard;
    if (oversampleFactor == 1) {
        for (int lane = 0; lane < kLanes; ++lane) out[lane] = in[lane];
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

}  // namespace ambrix
