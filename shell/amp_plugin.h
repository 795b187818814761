// The effect object: one per plug-in instance. Holds the engine, the parameter
// store handed from host and editor to the audio thread, and the hand-over
// areas from the audio thread to the editor (analyzer pairs, scope taps).
//
// Threads: the audio thread enters only through processReplacing and never
// waits; the control thread makes and configures the object (sample rate and
// block size only while processing is off); setParameter and getParameter come
// from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/amp_engine.h"
#include "engine/analyzer_grid.h"
#include "engine/taps.h"
#include "platform/lock.h"
#include "shell/editor_link.h"
#include "shell/parameters.h"
#include "shell/scope_rings.h"
#include "vst/audio_effect.h"

namespace ambrix {

static_assert(kAnalyzerPairCount == kAnalyzerPoints, "one analyzer pair per grid point");

class AmpPlugin : public vst::AudioEffectX, public EditorLink {
public:
    static constexpr std::int32_t kUniqueId = vst::fourCC('R', 'Z', 'V', 'K');
    static constexpr std::int32_t kVendorVersion = 1000;
    static constexpr std::int32_t kDefaultBlockSize = 256;
    static constexpr float kDefaultSampleRate = 48000.0f;

    explicit AmpPlugin(vst::HostCallback audioMaster);
    ~AmpPlugin() override;

    // False when the engine could not get its storage: the entry point then
    // refuses the instance instead of handing the host a broken one.
    bool isUsable() const { return engineReady; }

    void setSampleRate(float fs) override;
    void setBlockSize(std::int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;

    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;

    void setProgram(std::int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    std::int32_t getVendorVersion() override;

    // Editor side (window thread). The editor hands over its ring store when it
    // is made, starts the feed when its window opens and stops it on close;
    // both wait for a feed in progress to end.
    void attachScopeRings(ScopeRingStore* store) override { scopeRingStore = store; }
    void startScopeFeed() override;
    void stopScopeFeed() override;
    // Copies fresh analyzer pairs if the audio thread left some; never waits.
    bool takeAnalyzerPairs(AnalyzerPair (&out)[kAnalyzerPairCount]) override;
    std::int32_t getScopeStep() const { return scopeStep.load(std::memory_order_relaxed); }

    // Selects the grid of the current rate and Oversmpl setting: a copy of a
    // prepared one (filled here only for a rate that was not prepared).
    void buildAnalyzerGrid();

    // Read-only views for tests and the editor.
    const AmpEngine& getEngine() const { return engine; }
    std::int32_t getChannelCount() const { return channelCount; }
    bool isEnabled() const { return enabled; }
    const float* getAnalyzerGrid() const { return analyzerGrid; }
    const std::int32_t* getScopeWritePos() const { return scopeWritePos; }

private:
    struct Snapshot {
        std::int32_t mask;
        float values[kNumParams];
    };

    // Audio thread helpers, in the order processReplacing runs them.
    void processUnderRateLock(float** inputs, float** outputs, std::int32_t frames);
    Snapshot takeSnapshot();
    void applySnapshot(const Snapshot& snapshot);
    void refreshAnalyzer();
    void processBlock(float** inputs, float** outputs, std::int32_t frames);
    void feedScopes(std::int32_t frames);
    // The most frames of one block that leave scope taps: 85 ms at 192 kHz,
    // more than one 20 ms ring needs at any rate; 768 KB.
    static constexpr std::int32_t kMaxTapSlots = 16384;
    TapSlot* tapSlotFor(std::int32_t frame) {
        return (tapSlots && frame < tapSlotCount) ? &tapSlots[frame] : nullptr;
    }
    void armDeclick() { engine.declickCount = kFadeBaseSamples * engine.oversampleFactor; }
    void markDirty(int index);
    // Frames between two fed scope points at a rate: 256 ring rows span 20 ms,
    // one editor refresh. 44100 and 48000 Hz give 3, 96000 Hz 7, below 12800 Hz 0.
    static std::int32_t scopeStepFor(float fs) {
        return static_cast<std::int32_t>(fs * 20.0f * 3.90625e-6f);
    }
    void setScopeFeed(std::int32_t step);
    // Control thread: the engine's designs and both analyzer grids for the
    // current rate, so that an Oversmpl switch on the audio thread designs
    // nothing.
    void prepareForRate();

    AmpEngine engine;
    std::int32_t channelCount;
    bool enabled;
    // Held by setSampleRate and setBlockSize (control thread, waiting) and by
    // every block (audio thread, tried only): the designs of the running
    // rates and the tap store change only between blocks.
    platform::Lock rateLock;
    platform::Lock paramLock;
    float paramValues[kNumParams];
    std::int32_t dirtyMask;
    platform::Lock analyzerLock;
    bool analyzerPending;
    bool analyzerReady;
    float analyzerGrid[kAnalyzerPoints];
    // The grids of both Oversmpl settings (by runningRateSlot) at
    // preparedGridRate (Hz; 0 = none).
    float preparedGrids[kRunningRates][kAnalyzerPoints];
    float preparedGridRate = 0.0f;
    AnalyzerPair analyzerPairs[kAnalyzerPoints];
    TapSlot* tapSlots;
    // Written by the window and control threads, read once per block by the
    // audio thread; -1 while no editor window is open.
    std::atomic<std::int32_t> scopeStep;
    std::int32_t scopeWritePos[kScopeRingsFed];

    // The editor's ring store, or null without editor; the slot count the
    // tap array really has (the host's block size when it could be allocated).
    ScopeRingStore* scopeRingStore = nullptr;
    std::int32_t tapSlotCount = 0;
    bool engineReady = false;
};

}  // namespace ambrix
