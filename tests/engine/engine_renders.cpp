/*
 * Builds the list of render scenarios and runs one on request, feeding a synthetic plucked signal
 * through a freshly made engine and collecting its output. Parameter writes collect in a pending
 * snapshot inside the callback model. At the start of each host block the snapshot is turned into
 * engine settings, and only then is the audio processed, so settings stay constant within a block.
 * A scenario supplies starting values, timed changes and the number of lanes to store; the result
 * holds the samples and the factor in force at each frame.
 */
#include "tests/engine/engine_renders.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/amp_engine.h"
#include "shell/program_bank.h"
#include "tests/support/plucked_signal.h"

namespace enginerender {

using namespace ambrix;

namespace {

constexpr double kHostRate = 48000.0;  // Hz
// The audio callback hands the engine at most this many frames per call.
constexpr int kEngineChunkFrames = 256;

// Stereo renders run half as many frames, so both kinds store 4096 doubles. Either length reaches
// past the second pluck at frame 1536.
constexpr int kProgramMonoFrames = 4096;
constexpr int kProgramStereoFrames = 2048;

// The host's input (tests/support/plucked_signal.h): plucked every 1536
// frames at 0.5, decaying by about 19 nepers per second.
constexpr long kPluckFrames = 1536;
constexpr double kPluckPeak = 0.5;
constexpr double kPluckDecay = 0.9996;  // per frame

// The audio callback's handling of a parameter snapshot, step for step, on an
// engine of our own: the settings it writes and the engine work it asks for.
class CallbackModel {
public:
    // The sample rate is stored with no update call here. The render marks every parameter before
    // its first block, so the first snapshot runs updateAll with this rate already in place.
    CallbackModel() : engine(std::make_unique<AmpEngine>()) {
        engineReady = engine->init();
        engine->sampleRate = kHostRate;
    }

    bool ready() const { return engineReady; }

    // Marks the parameter pending even when the value is unchanged. Two writes before the next
    // block leave only the later value. The index must fit the bits of an int mask.
    void set(int index, float value) {
        values[index] = value;
        dirtyMask |= 1 << index;
    }

    // The start of a host block: the pending snapshot, if any.
    void applyPending() {
        if (dirtyMask == 0) return;
        const auto dirty = [this](int index) { return (dirtyMask & (1 << index)) != 0; };
        AmpEngine& e = *engine;
        bool recomputeAll = false;
        if (dirty(kDrive)) e.drive = knobOf(values[kDrive]);
        if (dirty(kLevel)) e.level = knobOf(values[kLevel]);
        // The comparison is made on the converted knob value, so a host write that lands on the
        // same knob position does not call updateToneStack. If Low and High both change, it runs
        // twice, the second time with both new values stored.
        if (dirty(kLow) && knobOf(values[kLow]) != e.low) {
            e.low = knobOf(values[kLow]);
            e.updateToneStack();
        }
        if (dirty(kHigh) && knobOf(values[kHigh]) != e.high) {
            e.high = knobOf(values[kHigh]);
            e.updateToneStack();
        }
        // Amp has no comparison with the current model, unlike Mod and Mic, so every valid write
        // arms the declick, even one that repeats the setting. An option outside 0 to 2 leaves the
        // engine as it was.
        if (dirty(kAmp)) {
            const std::int32_t x = optionOf(values[kAmp]);
            if (x >= 0 && x <= 2) {
                e.ampModel = x;
                armDeclick();
            }
        }
        if (dirty(kMod)) {
            const std::int32_t x = optionOf(values[kMod]);
            if (x != e.mod && x >= 0 && x <= 2) {
                e.mod = x;
                e.updateVoicing();
                armDeclick();
            }
        }
        if (dirty(kMic) || dirty(kSpeakerSim)) {
            // Mic and SpkSim share one engine field. Switching SpkSim off stores kSpeakerOff
            // there, while the Mic choice stays in values; switching it on again, as at frame 2560
            // of the 16x voicing scenario, brings that choice back.
            const std::int32_t x =
                speakerSimOf(values[kSpeakerSim]) ? optionOf(values[kMic]) : kSpeakerOff;
            if (x != e.mic && x >= 0 && x <= kSpeakerOff) {
                e.mic = x;
                e.updateVoicing();
                armDeclick();
            }
        }
        if (dirty(kClip)) e.setClipMode(clampedOption(values[kClip]));
        if (dirty(kOversample)) {
            const std::int32_t f = oversampleFactorOf(values[kOversample]);
            // The new factor must be stored before the declick is armed, because the fade length
            // is multiplied by the current factor. Going from 1x to 16x arms 16 *
            // kFadeBaseSamples, replacing any count armed at the old factor earlier in this
            // snapshot.
            if (f != e.oversampleFactor) {
                e.oversampleFactor = f;
                armDeclick();
            }
            recomputeAll = true;
        }
        stereo = channelCountOf(values[kChannels]) == 2;
        dirtyMask = 0;
        // Runs after all other settings are stored, so the recomputation sees the whole snapshot.
        // A pending Oversmpl requests it even if the factor did not change.
        if (recomputeAll) e.updateAll();
    }

    // One host block of `frames` (at most the block size the slots were made for).
    void processBlock(const float* in0, const float* in1, double* out0, double* out1, int frames) {
        // A block of 300 frames would go to the engine as 256 and then 44. Inputs, outputs and tap
        // slots all advance by the same start.
        for (int start = 0; start < frames; start += kEngineChunkFrames) {
            const int count = frames - start < kEngineChunkFrames ? frames - start : kEngineChunkFrames;
            double x[2][kEngineChunkFrames];
            for (int n = 0; n < count; ++n) {
                x[0][n] = hostSampleIn(in0[start + n]);
                x[1][n] = hostSampleIn(in1[start + n]);
            }
            TapSlot* taps = &tapSlots[start];
            if (stereo) {
                engine->processStereoBlock(x[0], x[1], out0 + start, out1 + start, taps, count);
            } else {
                engine->processMonoBlock(x[0], out0 + start, taps, count);
                // A two-lane render may begin in mono, so the second lane needs valid output
                // before the switch to stereo.
                for (int n = 0; n < count; ++n) out1[start + n] = out0[start + n];
            }
        }
    }

    void makeTapSlots(int frames) { tapSlots.assign(frames, TapSlot{}); }
    void useInstructions(ChainInstructions instructions) { engine->chainInstructions = instructions; }
    int factor() const { return engine->oversampleFactor; }

private:
    static double hostSampleIn(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }
    // Overwrites a fade still running instead of adding to it.
    void armDeclick() { engine->declickCount = kFadeBaseSamples * engine->oversampleFactor; }

    std::unique_ptr<AmpEngine> engine;
    bool engineReady = false;
    // Values outlive the snapshot that delivered them, since SpkSim, Mic and Channels are read
    // again when only other parameters are pending.
    float values[kNumParams] = {};
    int dirtyMask = 0;
    bool stereo = false;
    std::vector<TapSlot> tapSlots;
};

// Program 3 at 16x in stereo is named program03_16x_stereo. The name selects the fixture file, so
// changing the format separates scenarios from their stored renders.
Scenario programScenario(int program, int factor, int lanes) {
    Scenario s;
    char name[64];
    std::snprintf(name, sizeof name, "program%02d_%dx_%s", program, factor,
                  lanes == 1 ? "mono" : "stereo");
    s.name = name;
    for (int i = 0; i < kNumParams; ++i) s.values[i] = programBank[program].values[i];
    // Replaces the bank's own Oversmpl and Channels values, so each program is rendered in all
    // four combinations.
    s.values[kOversample] = factor == 1 ? 0.0f : 1.0f;
    s.values[kChannels] = lanes == 1 ? 0.0f : 1.0f;
    s.frames = lanes == 1 ? kProgramMonoFrames : kProgramStereoFrames;
    s.lanes = lanes;
    return s;
}

// Starts from program 0 and overlays the start list, whose frame numbers are ignored. The lanes
// argument decides only what is stored; stereo processing has to be requested through kChannels in
// one of the lists.
Scenario switchScenario(const char* name, int frames, int lanes, std::vector<Change> changes,
                        std::vector<Change> start) {
    Scenario s;
    s.name = name;
    for (int i = 0; i < kNumParams; ++i) s.values[i] = programBank[0].values[i];
    for (const Change& c : start) s.values[c.index] = c.value;
    s.frames = frames;
    s.lanes = lanes;
    s.changes = std::move(changes);
    return s;
}

}  // namespace

std::vector<Scenario> allScenarios() {
    // Eleven programs, two factors and two lane counts give 44 scenarios, and four switching
    // scenarios follow.
    std::vector<Scenario> all;
    for (int program = 0; program < kDistinctPrograms; ++program)
        for (int factor : {1, 16})
            for (int lanes : {1, 2}) all.push_back(programScenario(program, factor, lanes));

    // Program 0 (Tweed, Higain, Edge, Triode), Oversmpl on, off and on again.
    all.push_back(switchScenario("switch_oversmpl_triode_mono", 4096, 1,
                                 {{1024, kOversample, 1.0f},
                                  {2048, kOversample, 0.0f},
                                  {3072, kOversample, 1.0f}},
                                 {}));
    // The same in stereo with the rational clipper, a tone change in the
    // same snapshot as one of the switches.
    all.push_back(switchScenario("switch_oversmpl_hard_stereo", 3072, 2,
                                 {{768, kOversample, 1.0f},
                                  {1536, kOversample, 0.0f},
                                  {1536, kLow, 0.2f},
                                  {2304, kOversample, 1.0f}},
                                 {{0, kChannels, 1.0f}, {0, kClip, 0.0f}}));
    // Each voicing setting switched at 16x, mono: Amp, Mod, Mic, SpkSim off
    // and on, Clip Soft, Triode and Hard, Low and High.
    all.push_back(switchScenario("switch_voicing_16x_mono", 5120, 1,
                                 {{512, kAmp, 0.0f},
                                  {1024, kMod, 1.0f},
                                  {1536, kMic, 0.5f},
                                  {2048, kSpeakerSim, 0.0f},
                                  {2560, kSpeakerSim, 1.0f},
                                  {3072, kClip, 0.5f},
                                  {3584, kClip, 1.0f},
                                  {4096, kClip, 0.0f},
                                  {4608, kHigh, 0.9f}},
                                 {{0, kOversample, 1.0f}}));
    // The same at 1x in stereo, starting in mono.
    all.push_back(switchScenario("switch_voicing_1x_stereo", 5120, 2,
                                 {{512, kChannels, 1.0f},
                                  {1024, kAmp, 0.5f},
                                  {1536, kMod, 0.0f},
                                  {2048, kMic, 1.0f},
                                  {2560, kSpeakerSim, 0.0f},
                                  {3072, kClip, 0.0f},
                                  {3584, kSpeakerSim, 1.0f},
                                  {4096, kClip, 1.0f},
                                  {4608, kAmp, 0.0f},
                                  {4608, kLow, 0.9f}},
                                 {}));
    return all;
}

// If the engine fails to initialise, the returned Render is empty. The block size must be
// positive, or the frame loop would not advance.
Render render(const Scenario& scenario, int blockFrames, ChainInstructions instructions) {
    Render r;
    CallbackModel model;
    if (!model.ready()) return r;
    model.useInstructions(instructions);
    model.makeTapSlots(blockFrames);
    // As after the host's setProgram: every parameter pending for the first block.
    for (int i = 0; i < kNumParams; ++i) model.set(i, scenario.values[i]);

    testsignal::PluckedSignal signal(kPluckFrames, kPluckPeak, kPluckDecay);
    std::vector<float> in[2] = {std::vector<float>(blockFrames), std::vector<float>(blockFrames)};
    std::vector<double> out[2] = {std::vector<double>(blockFrames), std::vector<double>(blockFrames)};
    r.samples.reserve(static_cast<std::size_t>(scenario.frames) * scenario.lanes);
    r.factor.reserve(scenario.frames);
    for (int start = 0; start < scenario.frames; start += blockFrames) {
        // A change applies only when its frame equals a block start. Frame 768 is a start for
        // blocks of 64 and of 256, but a change at frame 1000 would be skipped by both. Changes
        // sharing a frame join one snapshot.
        for (const Change& c : scenario.changes)
            if (c.frame == start) model.set(c.index, c.value);
        model.applyPending();
        const int frames = scenario.frames - start < blockFrames ? scenario.frames - start : blockFrames;
        for (int n = 0; n < frames; ++n) {
            // Both lanes are drawn for every frame, even in mono, and the generator carries on
            // across blocks, so the input is the same for every block size.
            in[0][n] = signal.next(0);
            in[1][n] = signal.next(1);
        }
        model.processBlock(in[0].data(), in[1].data(), out[0].data(), out[1].data(), frames);
        for (int n = 0; n < frames; ++n) {
            // Lane l of frame n lands at index n * lanes + l, so the right sample of stereo frame
            // 10 is at 21. The factor is stored once per frame, at index n.
            for (int lane = 0; lane < scenario.lanes; ++lane) r.samples.push_back(out[lane][n]);
            r.factor.push_back(model.factor());
        }
    }
    return r;
}

std::string fixturePath(const std::string& directory, const Scenario& scenario) {
    return directory + "/" + scenario.name + ".f64";
}

}  // namespace enginerender
