// Construction, configuration and identity of the effect object.
// Control thread only, while the host has processing switched off.
#include "shell/amp_plugin.h"

#include <cmath>
#include <new>

#include "shell/program_bank.h"

namespace ambrix {

AmpPlugin::AmpPlugin(vst::HostCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams),
      channelCount(1),
      enabled(false),
      paramValues{},
      dirtyMask(0),
      analyzerPending(false),
      analyzerReady(false),
      analyzerGrid{},
      analyzerPairs{},
      tapSlots(nullptr),
      scopeStep(-1),
      scopeWritePos{0, 0, 0} {
    engineReady = engine.init();

    buildAnalyzerGrid();

    // Load program 0 through the store, which marks all twelve parameters
    // dirty: the first audio block applies the whole program.
    curProgram = 0;
    for (int i = 0; i < kNumParams; ++i) setParameter(i, programBank[0].values[i]);

    sampleRate = kDefaultSampleRate;
    scopeStep = -1;
    engine.sampleRate = kDefaultSampleRate;
    prepareForRate();
    markDirty(kOversample);

    AmpPlugin::setBlockSize(kDefaultBlockSize);

    setNumInputs(2);
    setNumOutputs(2);
    programsAreChunks(false);
    isSynth(false);
    canProcessReplacing(true);
    setUniqueID(kUniqueId);
    setInitialDelay(0);

    createEditor(*this, *this);
}

AmpPlugin::~AmpPlugin() {
    // The editor goes first, while the object it closes its feed on still
    // exists (the kit's destructor would delete it after our members are gone).
    // It detaches itself: rings, flag and editor reference.
    delete editor;
    setEditor(nullptr);
    scopeRingStore = nullptr;
    delete[] tapSlots;
    tapSlots = nullptr;
    // The engine frees its own storage.
}

void AmpPlugin::markDirty(int index) {
    platform::LockGuard guard(paramLock);
    dirtyMask |= 1 << index;
}

void AmpPlugin::setSampleRate(float fs) {
    // Some hosts announce a rate of 0 (or garbage) before the real one; designing
    // filters for it would fill every history with NaN. Keep the last usable rate.
    if (!(fs > 0.0f) || !std::isfinite(fs)) return;
    platform::LockGuard betweenBlocks(rateLock);
    sampleRate = fs;
    if (getScopeStep() != -1) {
        scopeWritePos[0] = scopeWritePos[1] = scopeWritePos[2] = 0;
        scopeStep.store(scopeStepFor(fs), std::memory_order_relaxed);
    }
    engine.sampleRate = fs;
    prepareForRate();
    // The next block re-applies Oversmpl: grid, latency and the designs of the new rate.
    markDirty(kOversample);
}

void AmpPlugin::prepareForRate() {
    if (engineReady) engine.prepareRunningRates();
    if (preparedGridRate != sampleRate) {
        for (int slot = 0; slot < kRunningRates; ++slot)
            fillAnalyzerGrid(preparedGrids[slot], sampleRate, kRunningRateFactors[slot]);
        preparedGridRate = sampleRate;
    }
}

void AmpPlugin::setBlockSize(std::int32_t frames) {
    platform::LockGuard betweenBlocks(rateLock);
    blockSize = frames;
    delete[] tapSlots;
    tapSlots = nullptr;
    tapSlotCount = 0;
    // Hosts have announced 2^31 - 1 for "unknown": the taps of a longer block
    // stop at the cap (the scopes show 20 ms, far less), the audio does not.
    const std::int32_t slots = frames < kMaxTapSlots ? frames : kMaxTapSlots;
    if (slots > 0) {
        tapSlots = new (std::nothrow) TapSlot[slots]();
        if (tapSlots) tapSlotCount = slots;
    }
}

void AmpPlugin::buildAnalyzerGrid() {
    if (preparedGridRate != sampleRate) {
        fillAnalyzerGrid(analyzerGrid, sampleRate, engine.oversampleFactor);
        return;
    }
    const float* grid = preparedGrids[runningRateSlot(engine.oversampleFactor)];
    for (int k = 0; k < kAnalyzerPoints; ++k) analyzerGrid[k] = grid[k];
}

void AmpPlugin::setScopeFeed(std::int32_t step) {
    // The audio thread holds all four ring locks while it feeds: with them
    // held here no feed is in progress, and the next one sees both changes.
    if (scopeRingStore) scopeRingStore->waitForScopeRings();
    scopeWritePos[0] = scopeWritePos[1] = scopeWritePos[2] = 0;
    scopeStep.store(step, std::memory_order_relaxed);
    if (scopeRingStore) scopeRingStore->unlockScopeRings();
}

void AmpPlugin::startScopeFeed() { setScopeFeed(scopeStepFor(sampleRate)); }

void AmpPlugin::stopScopeFeed() { setScopeFeed(-1); }

bool AmpPlugin::takeAnalyzerPairs(AnalyzerPair (&out)[kAnalyzerPairCount]) {
    if (!analyzerLock.tryLock()) return false;
    const bool fresh = analyzerReady;
    if (fresh) {
        for (int k = 0; k < kAnalyzerPoints; ++k) out[k] = analyzerPairs[k];
        analyzerReady = false;
    }
    analyzerLock.unlock();
    return fresh;
}

bool AmpPlugin::getEffectName(char* name) {
    vst::copyText(name, "Ambrix", vst::kMaxEffectNameLen);
    return true;
}

bool AmpPlugin::getVendorString(char* text) {
    vst::copyText(text, "Zarn", vst::kMaxVendorStrLen);
    return true;
}

bool AmpPlugin::getProductString(char* text) {
    vst::copyText(text, "Zarn Ambrix", vst::kMaxProductStrLen);
    return true;
}

std::int32_t AmpPlugin::getVendorVersion() { return kVendorVersion; }

}  // namespace ambrix
