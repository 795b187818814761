// processReplacing: the audio thread's only way in. It never waits, allocates
// or calls the system: paramLock, analyzerLock and the ring locks are only
// tried, and a busy lock postpones that step to a later block.
#include <cmath>

#include "shell/amp_plugin.h"

namespace ambrix {

namespace {

// Host frames converted to doubles and handed to the engine per call.
constexpr std::int32_t kEngineChunkFrames = 256;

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
    float* const in[kLanes] = {inputs[0], inputs[1]};
    float* const out[kLanes] = {outputs[0], outputs[1]};
    const bool bothChannels = in[1] != nullptr && out[1] != nullptr;
    const bool stereo = bothChannels && channelCount == 2;

    // The engine runs on doubles, one chunk of host frames per call.
    double inChunk[kLanes][kEngineChunkFrames];
    double outChunk[kLanes][kEngineChunkFrames];
    std::int32_t start = 0;
    while (start < frames) {
        std::int32_t count = frames - start < kEngineChunkFrames ? frames - start : kEngineChunkFrames;
        // Only frames below tapSlotCount have a slot; a chunk never straddles
        // that boundary, so the frames past it run without taps.
        TapSlot* taps = tapSlotFor(start);
        if (taps && start + count > tapSlotCount) count = tapSlotCount - start;

        for (std::int32_t n = 0; n < count; ++n) inChunk[0][n] = hostSampleIn(in[0][start + n]);
        if (stereo) {
            for (std::int32_t n = 0; n < count; ++n) inChunk[1][n] = hostSampleIn(in[1][start + n]);
            engine.processStereoBlock(inChunk[0], inChunk[1], outChunk[0], outChunk[1], taps, count);
        } else {
            engine.processMonoBlock(inChunk[0], outChunk[0], taps, count);
        }

        for (std::int32_t n = 0; n < count; ++n) out[0][start + n] = static_cast<float>(outChunk[0][n]);
        if (bothChannels) {
            // Mono processing feeds the one result to both outputs.
            const double* right = stereo ? outChunk[1] : outChunk[0];
            for (std::int32_t n = 0; n < count; ++n) out[1][start + n] = static_cast<float>(right[n]);
        }
        start += count;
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
    // A host that changes the rate or the block size while audio runs: the
    // control thread holds rateLock while it prepares, and this block is
    // silent rather than wait for it or read half-made designs. The new rate
    // plays from the next block.
    if (!rateLock.tryLock()) {
        float* out1 = outputs[1];
        for (std::int32_t n = 0; n < frames; ++n) outputs[0][n] = 0.0f;
        if (out1)
            for (std::int32_t n = 0; n < frames; ++n) out1[n] = 0.0f;
        return;
    }
    processUnderRateLock(inputs, outputs, frames);
    rateLock.unlock();
}

void AmpPlugin::processUnderRateLock(float** inputs, float** outputs, std::int32_t frames) {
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
