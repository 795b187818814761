// processReplacing: the audio thread's only way in. It never waits, allocates
// or calls the system: paramLock, analyzerLock and the ring locks are only
// tried, and a busy lock postpones that step to a later block.
#include <cmath>

#include "shell/amp_plugin.h"

namespace ambrix {

namespace {


// A NaN or infinity from upstream would stay in every filter history for the
// rest of the session; it enters the engine as silence instead.
inline double hostSampleIn(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

}  // namespace

AmpPlugin::Snapshot AmpPlugin::takeSnapshot() {
    Snapshot snapshot{};
    if (!paramLock.tryLock()) return snapshot;
    if (dirtyMask != 0) {
        snapshot.mask = dirtyMask;
        dirtyMask = 0;
        for (int i = 0; i < kNumParams; ++i) snapshot.values[i] = paramValues[i];
    }
    paramLock.unlock();
    return snapshot;
}

void AmpPlugin::applySnapshot(const Snapshot& s) {
    const auto dirty = [&s](int index) { return (s.mask & (1 << index)) != 0; };
    bool recomputeAll = false;

    if (dirty(kDrive)) engine.drive = knobOf(s.values[kDrive]);
    if (dirty(kLevel)) engine.level = knobOf(s.values[kLevel]);
    if (dirty(kLow)) {
        const std::int32_t x = knobOf(s.values[kLow]);
        if (x != engine.low) {
            engine.low = x;
            engine.updateToneStack();
        }
    }
    if (dirty(kHigh)) {
        const std::int32_t x = knobOf(s.values[kHigh]);
        if (x != engine.high) {
            engine.high = x;
            engine.updateToneStack();
        }
    }
    if (dirty(kAmp)) {
        const std::int32_t x = optionOf(s.values[kAmp]);
        if (x >= 0 && x <= 2) {
            engine.ampModel = x;
            armDeclick();  // also when the model is the same: hosts rely on the fade
        }
        analyzerPending = true;
    }
    if (dirty(kMod)) {
        const std::int32_t x = optionOf(s.values[kMod]);
        if (x != engine.mod && x >= 0 && x <= 2) {
            engine.mod = x;
            engine.updateVoicing();
            armDeclick();
        }
        analyzerPending = true;
    }
    if (dirty(kMic) || dirty(kSpeakerSim)) {
        const std::int32_t x =
            speakerSimOf(s.values[kSpeakerSim]) ? optionOf(s.values[kMic]) : kSpeakerOff;
        if (x != engine.mic && x >= 0 && x <= kSpeakerOff) {
            engine.mic = x;
            engine.updateVoicing();
            armDeclick();
        }
        analyzerPending = true;
    }
    if (dirty(kClip)) engine.setClipMode(clampedOption(s.values[kClip]));
    if (dirty(kOversample)) {
        const std::int32_t f = oversampleFactorOf(s.values[kOversample]);
        if (f != engine.oversampleFactor) {
            engine.oversampleFactor = f;
            armDeclick();
        }
        setInitialDelay(f / 2);
        recomputeAll = true;
        buildAnalyzerGrid();
        analyzerPending = true;
    }
    enabled = enabledOf(s.values[kEnable]);
    channelCount = channelCountOf(s.values[kChannels]);

    if (recomputeAll) engine.updateAll();
}

void AmpPlugin::refreshAnalyzer() {
    if (!analyzerPending || !analyzerLock.tryLock()) return;
    for (int k = 0; k < kAnalyzerPoints; ++k) {
        const double g = analyzerGrid[k];
        analyzerPairs[k].pre = static_cast<float>(engine.responseAt(kResponsePre, g));
        analyzerPairs[k].post = static_cast<float>(engine.responseAt(kResponsePost, g));
    }
    analyzerReady = true;
    analyzerLock.unlock();
    analyzerPending = false;
}

void AmpPlugin::processBlock(float** inputs, float** outputs, std::int32_t frames) {
    float* in0 = inputs[0];
    float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    const bool bothChannels = in1 != nullptr && out1 != nullptr;

    if (bothChannels && channelCount == 2) {
        for (std::int32_t n = 0; n < frames; ++n) {
            double in[2] = {hostSampleIn(in0[n]), hostSampleIn(in1[n])};
            double out[2] = {0.0, 0.0};
            engine.processStereo(in, out, tapSlotFor(n));
            out0[n] = static_cast<float>(out[0]);
            out1[n] = static_cast<float>(out[1]);
        }
    } else if (bothChannels) {
        for (std::int32_t n = 0; n < frames; ++n) {
            double in = hostSampleIn(in0[n]);
            double out = 0.0;
            engine.processMono(&in, &out, tapSlotFor(n));
            out0[n] = out1[n] = static_cast<float>(out);
        }
    } else {
        for (std::int32_t n = 0; n < frames; ++n) {
            double in = hostSampleIn(in0[n]);
            double out = 0.0;
            engine.processMono(&in, &out, tapSlotFor(n));
            out0[n] = static_cast<float>(out);
        }
    }
}

void AmpPlugin::feedScopes(std::int32_t frames) {
    if (!scopeRingStore || !tapSlots || getScopeStep() == -1) return;
    ScopeRings* rings = scopeRingStore->lockScopeRings();
    if (!rings) return;
    // Read once, under the locks: the editor changes it only while holding them.
    const std::int32_t step = getScopeStep();
    // Only frames that had a slot carry taps (a host may exceed its block size).
    const std::int32_t tapped = frames < tapSlotCount ? frames : tapSlotCount;
    if (step != -1) feedScopeRings(tapSlots, tapped, step, *rings, scopeWritePos);
    scopeRingStore->unlockScopeRings();
}

void AmpPlugin::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
    const Snapshot snapshot = takeSnapshot();
    if (snapshot.mask != 0) applySnapshot(snapshot);
    refreshAnalyzer();

    if (!enabled) {
        float* in1 = inputs[1];
        float* out1 = outputs[1];
        for (std::int32_t n = 0; n < frames; ++n) outputs[0][n] = inputs[0][n];
        if (in1 && out1)
            for (std::int32_t n = 0; n < frames; ++n) out1[n] = in1[n];
        return;
    }
    processBlock(inputs, outputs, frames);
    feedScopes(frames);
}

}  // namespace ambrix
