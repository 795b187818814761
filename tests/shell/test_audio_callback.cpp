// What one audio block does to the plug-in and its engine: the snapshot and
// apply step, bypass, the channel modes, and host input outside the contract.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/analyzer_grid.h"
#include "shell/program_bank.h"
#include "tests/shell/plugin_fixture.h"

namespace {

using ambrix::AmpEngine;
using ambrix::TubeStageState;
using ambrix::fillAnalyzerGrid;
using ambrix::kAnalyzerPoints;
using ambrix::kResponsePost;
using ambrix::kResponsePre;
using ambrix::kAmp;
using ambrix::kChannels;
using ambrix::kClip;
using ambrix::kDrive;
using ambrix::kEnable;
using ambrix::kHigh;
using ambrix::kLevel;
using ambrix::kLow;
using ambrix::kMic;
using ambrix::kMod;
using ambrix::kOversample;
using ambrix::kSpeakerSim;
using shelltest::Block;
using shelltest::fillGuitar;
using shelltest::PluginFixture;

// NaN never compares equal, even to itself, so these two serve only as input. Where a NaN is
// expected to come back out, the buffers are compared by bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The fixture has built the plug-in but processed nothing, so these values show the state before
// any pending parameter is applied. The tests that need program zero in the engine therefore call
// applyPending() first.
TEST_F(PluginFixture, ConstructionLeavesTheEngineAtItsDefaultsUntilTheFirstBlock) {
    EXPECT_FALSE(plugin->isEnabled());
    EXPECT_EQ(plugin->getChannelCount(), 1);
    EXPECT_EQ(engine().oversampleFactor, 1);
    EXPECT_EQ(engine().sampleRate, 48000.0);
    EXPECT_EQ(plugin->getScopeStep(), -1);
    EXPECT_EQ(plugin->getAeffect()->initialDelay, 0);
}

TEST_F(PluginFixture, FirstBlockAppliesProgramZeroAndAmplifies) {
    Block block(256);
    fillGuitar(block.in0, 0);
    block.in1 = block.in0;
    plugin->processReplacing(block.inputs(), block.outputs(), 256);

    EXPECT_TRUE(plugin->isEnabled());
    EXPECT_EQ(plugin->getChannelCount(), 1);
    EXPECT_EQ(engine().ampModel, 2) << "Tweed";
    EXPECT_EQ(engine().mod, 2) << "Clean";
    EXPECT_EQ(engine().mic, 0) << "Edge, speaker simulation on";
    EXPECT_EQ(engine().clipMode, 2) << "Triode";
    EXPECT_EQ(engine().drive, 50);
    EXPECT_EQ(engine().level, 50);
    EXPECT_EQ(engine().low, 50);
    EXPECT_EQ(engine().high, 50);
    EXPECT_EQ(engine().oversampleFactor, 1);

    double difference = 0.0;
    // A plain copy would make this sum exactly 0, so any total above the small threshold means the
    // samples went through the engine.
    for (int n = 0; n < 256; ++n) difference += std::fabs(block.out0[n] - block.in0[n]);
    EXPECT_GT(difference, 0.01) << "the first block is processed, not copied";
    EXPECT_EQ(block.out0, block.out1) << "one channel: both outputs carry the mono result";
}

TEST_F(PluginFixture, CaliforniaLeadArrivesWithTheNextBlock) {
    // This applies program zero first, so the values checked below can only come from the program
    // change and the block after it.
    applyPending();
    plugin->setProgram(1);
    applyPending();
    EXPECT_EQ(engine().ampModel, 0);
    EXPECT_EQ(engine().mod, 1);
    EXPECT_EQ(engine().mic, 1);
    EXPECT_EQ(engine().clipMode, 2);
    EXPECT_EQ(engine().drive, 100);
    EXPECT_EQ(engine().level, 50);
    EXPECT_EQ(engine().low, 80);
    EXPECT_EQ(engine().high, 69) << "the stored float 0.7 widened to double is below 0.7";
    EXPECT_EQ(engine().oversampleFactor, 1);
    EXPECT_TRUE(plugin->isEnabled());
    EXPECT_EQ(plugin->getChannelCount(), 1);
    plugin->setProgram(0);
}

// A parameter value as a host may send it, and the whole-number setting from 0 to 100 the engine
// must hold after the next block.
struct KnobCase {
    float value;
    int setting;
};

TEST_F(PluginFixture, KnobValuesOutsideTheRangeNeverIndexPastTheTables) {
    // The setting is the value times 100 with the fraction cut off, after widening the float to
    // double. 0.7f is stored as about 0.69999999, giving 69.999999 and so 69; 0.8f lies slightly
    // above 0.8 and gives 80; 0.9f lies below 0.9 and gives 89. Values beyond either end,
    // infinities included, stop at 0 or 100, and NaN becomes 0.
    const KnobCase cases[] = {{0.5f, 50}, {0.7f, 69}, {0.8f, 80}, {0.9f, 89},  {1.0f, 100},
                              {5.0f, 100}, {-3.0f, 0}, {kNaN, 0},  {kInf, 100}, {-kInf, 0}};
    for (const KnobCase& c : cases) {
        // All four knobs change before a single block, so one apply step has to pick up several
        // pending parameters.
        for (int index : {kDrive, kLevel, kLow, kHigh}) plugin->setParameter(index, c.value);
        applyPending();
        EXPECT_EQ(engine().drive, c.setting) << c.value;
        EXPECT_EQ(engine().level, c.setting) << c.value;
        EXPECT_EQ(engine().low, c.setting) << c.value;
        EXPECT_EQ(engine().high, c.setting) << c.value;
    }
}

TEST_F(PluginFixture, OptionsOutsideTheRangeLeaveTheSettingAlone) {
    applyPending();
    // Program zero leaves amp 2, mod 2 and mic 0. These values move them to 1, 0 and 1, so the
    // ASSERTs prove the changes arrived, and a bad value that fell back to the program's setting
    // would show.
    plugin->setParameter(kAmp, 0.5f);
    plugin->setParameter(kMod, 0.0f);
    plugin->setParameter(kMic, 0.5f);
    applyPending();
    ASSERT_EQ(engine().ampModel, 1);
    ASSERT_EQ(engine().mod, 0);
    ASSERT_EQ(engine().mic, 1);
    for (float bad : {-1.0f, 2.0f, kNaN}) {
        plugin->setParameter(kAmp, bad);
        plugin->setParameter(kMod, bad);
        plugin->setParameter(kMic, bad);
        applyPending();
        EXPECT_EQ(engine().ampModel, 1) << bad;
        EXPECT_EQ(engine().mod, 0) << bad;
        EXPECT_EQ(engine().mic, 1) << bad;
    }
    // Clip is held only to the range 0 to 2 here; which mode a bad value leaves is not pinned
    // down.
    for (float bad : {-1.0f, 5.0f, kNaN}) {
        plugin->setParameter(kClip, bad);
        applyPending();
        EXPECT_GE(engine().clipMode, 0) << bad;
        EXPECT_LE(engine().clipMode, 2) << bad;
    }
}

// The engine's mic setting carries two parameters: 0 to 2 is the chosen mic, and 3 means the
// simulation is off. The threshold is strict, so 0.5 gives 3, while 0.51 lets the mic choice
// through and 1.0 selects 2.
TEST_F(PluginFixture, SpeakerSimulationStartsAboveOneHalf) {
    applyPending();
    plugin->setParameter(kSpeakerSim, 0.5f);
    applyPending();
    EXPECT_EQ(engine().mic, 3) << "0.5 shows ON but leaves the simulation off";
    plugin->setParameter(kSpeakerSim, 0.51f);
    plugin->setParameter(kMic, 1.0f);
    applyPending();
    EXPECT_EQ(engine().mic, 2);
}

TEST_F(PluginFixture, ReapplyingAmpOrClipRestartsTheDeclick) {
    applyPending();
    // The fade lasts 64 steps at 1x, so 100 frames are enough to run it out. Each step below
    // starts again from a finished fade, which makes a restart visible in the counter.
    Block block(100);
    fillGuitar(block.in0, 0);
    plugin->processReplacing(block.inputs(), block.outputs(), 100);
    ASSERT_EQ(engine().declickCount, 0) << "the first fade is over after 100 samples at 1x";

    plugin->setParameter(kAmp, plugin->getParameter(kAmp));
    applyPending();
    // applyPending() passes zero frames, so the fade is armed but not advanced and the counter
    // still reads its full 64.
    EXPECT_EQ(engine().declickCount, 64) << "same Amp value, fade restarted";

    plugin->processReplacing(block.inputs(), block.outputs(), 100);
    plugin->setParameter(kClip, plugin->getParameter(kClip));
    applyPending();
    EXPECT_EQ(engine().declickCount, 64) << "same Clip value, clip mode set again";

    plugin->processReplacing(block.inputs(), block.outputs(), 100);
    plugin->setParameter(kMod, plugin->getParameter(kMod));
    applyPending();
    EXPECT_EQ(engine().declickCount, 0) << "same Mod value changes nothing";
}

// The fade lengths scale with the factor: 64 steps at 1x become 64 * 16 = 1024 at 16x. The 16x
// setting also reports a latency of 8 through initialDelay, and going back to 1x must return it to
// 0.
TEST_F(PluginFixture, OversamplingReportsLatencyAndRebuildsEveryTime) {
    applyPending();
    float expectedGrid[kAnalyzerPoints];

    plugin->setParameter(kOversample, 1.0f);
    applyPending();
    EXPECT_EQ(plugin->getAeffect()->initialDelay, 8);
    EXPECT_EQ(engine().oversampleFactor, 16);
    EXPECT_EQ(engine().declickCount, 64 * 16);
    EXPECT_EQ(engine().toneFadeCount, 64 * 16) << "every design redone, the tone stack re-armed";
    fillAnalyzerGrid(expectedGrid, 48000.0, 16);
    // The grids are compared byte for byte, so the plug-in must compute its own with exactly this
    // sample rate and factor; a merely close grid fails.
    EXPECT_EQ(0, std::memcmp(expectedGrid, plugin->getAnalyzerGrid(), sizeof expectedGrid));

    // The 2000 frames run the 1024-step tone fade down to 0, so the full count seen after the
    // repeated setting can only come from a new recompute.
    Block block(2000);
    plugin->processReplacing(block.inputs(), block.outputs(), 2000);
    ASSERT_EQ(engine().toneFadeCount, 0);
    plugin->getAeffect()->initialDelay = -1;  // a host would not, but it shows the rewrite
    plugin->setParameter(kOversample, 1.0f);
    applyPending();
    EXPECT_EQ(plugin->getAeffect()->initialDelay, 8) << "same value, latency reported again";
    EXPECT_EQ(engine().toneFadeCount, 64 * 16) << "same value, still recomputed";

    plugin->setParameter(kOversample, 0.0f);
    applyPending();
    EXPECT_EQ(plugin->getAeffect()->initialDelay, 0);
    EXPECT_EQ(engine().oversampleFactor, 1);
    fillAnalyzerGrid(expectedGrid, 48000.0, 1);
    EXPECT_EQ(0, std::memcmp(expectedGrid, plugin->getAnalyzerGrid(), sizeof expectedGrid));
}

TEST_F(PluginFixture, SampleRateReachesTheEngineWithTheNextBlock) {
    applyPending();
    // The engine holds the new rate as soon as setSampleRate() returns. The analyzer grid and the
    // redone designs are checked only after the next block.
    plugin->setSampleRate(96000.0f);
    EXPECT_EQ(engine().sampleRate, 96000.0);
    applyPending();
    float expectedGrid[kAnalyzerPoints];
    fillAnalyzerGrid(expectedGrid, 96000.0, 1);
    EXPECT_EQ(0, std::memcmp(expectedGrid, plugin->getAnalyzerGrid(), sizeof expectedGrid));
    EXPECT_EQ(engine().toneFadeCount, 64) << "the designs were redone at the new rate";

    // A zero, negative or non-finite rate is ignored, and the last usable one, 96000, stays in
    // force.
    for (float unusable : {0.0f, -44100.0f, kNaN, kInf}) {
        plugin->setSampleRate(unusable);
        EXPECT_EQ(engine().sampleRate, 96000.0) << unusable;
    }
}

TEST_F(PluginFixture, ZeroFramesWriteNothingButStillApplyAndRefresh) {
    // Oversampling is the pending change used here because its effect can be seen in initialDelay
    // without rendering a single sample.
    plugin->setParameter(kOversample, 1.0f);
    Block block(16);
    // 7.0 marks the outputs: any write, even of silence, would replace it.
    std::fill(block.out0.begin(), block.out0.end(), 7.0f);
    std::fill(block.out1.begin(), block.out1.end(), 7.0f);
    plugin->processReplacing(block.inputs(), block.outputs(), 0);
    EXPECT_EQ(block.out0, std::vector<float>(16, 7.0f));
    EXPECT_EQ(block.out1, std::vector<float>(16, 7.0f));
    EXPECT_EQ(plugin->getAeffect()->initialDelay, 8);
    ambrix::AnalyzerPair pairs[kAnalyzerPoints];
    EXPECT_TRUE(plugin->takeAnalyzerPairs(pairs));
}

TEST_F(PluginFixture, AnalyzerPairsAreTheEngineResponsesAtTheGrid) {
    applyPending();
    ambrix::AnalyzerPair pairs[kAnalyzerPoints];
    ASSERT_TRUE(plugin->takeAnalyzerPairs(pairs));
    for (int k = 0; k < kAnalyzerPoints; k += 20) {
        const double g = plugin->getAnalyzerGrid()[k];
        // The plug-in stores the response as float, so the engine's double is narrowed the same
        // way before the exact comparison.
        EXPECT_EQ(pairs[k].pre, static_cast<float>(engine().responseAt(kResponsePre, g))) << k;
        EXPECT_EQ(pairs[k].post, static_cast<float>(engine().responseAt(kResponsePost, g))) << k;
    }
    EXPECT_FALSE(plugin->takeAnalyzerPairs(pairs)) << "taken once, then no longer fresh";
    Block block(64);
    plugin->processReplacing(block.inputs(), block.outputs(), 64);
    EXPECT_FALSE(plugin->takeAnalyzerPairs(pairs)) << "no voicing change, no refresh";
}

TEST_F(PluginFixture, BypassCopiesExactlyAndLeavesTheEngineAlone) {
    applyPending();
    ambrix::AnalyzerPair pairs[kAnalyzerPoints];
    // Taking the pairs left by the first block keeps them from satisfying the check at the end of
    // the test.
    plugin->takeAnalyzerPairs(pairs);

    plugin->setParameter(kEnable, 0.0f);
    // Bypass is applied before the snapshot is taken, so the apply step itself cannot show up as a
    // difference in the engine.
    applyPending();
    std::vector<unsigned char> before(sizeof(AmpEngine));
    // A byte copy covers what lies inside the engine object, but not memory it only points to. The
    // cathode values of the six tube stages are also compared one by one.
    std::memcpy(before.data(), &engine(), sizeof(AmpEngine));
    std::vector<TubeStageState> stagesBefore(engine().tubeModel.stages,
                                             engine().tubeModel.stages + 6);

    Block block(128);
    fillGuitar(block.in0, 0);
    fillGuitar(block.in1, 500);
    block.in0[5] = kNaN;  // copied as it is: bypass touches nothing
    plugin->processReplacing(block.inputs(), block.outputs(), 128);
    // The left channel holds a NaN, which would make a vector comparison fail even for a perfect
    // copy, so the bytes are compared. The right channel has none and can use ==.
    EXPECT_EQ(0, std::memcmp(block.in0.data(), block.out0.data(), 128 * sizeof(float)));
    EXPECT_EQ(block.in1, block.out1);
    EXPECT_EQ(0, std::memcmp(before.data(), &engine(), sizeof(AmpEngine)));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(engine().tubeModel.stages[k].cathode, stagesBefore[k].cathode);

    // Parameters are still applied, and a voicing change still refreshes the analyzer.
    plugin->setParameter(kMod, 0.0f);
    plugin->processReplacing(block.inputs(), block.outputs(), 128);
    EXPECT_EQ(engine().mod, 0);
    EXPECT_TRUE(plugin->takeAnalyzerPairs(pairs));
}

// Renders the same blocks through a fresh plug-in with the given channel setup.
std::vector<float> renderWith(float channels, bool secondInput, bool secondOutput,
                              int rightPhase, std::vector<float>* right = nullptr) {
    ambrix::AmpPlugin plugin(shelltest::recordingHost);
    // Set before the first block, so the channel mode is applied together with program zero and
    // holds for the whole render.
    plugin.setParameter(kChannels, channels);
    std::vector<float> left;
    for (int b = 0; b < 8; ++b) {
        Block block(256);
        fillGuitar(block.in0, b * 256);
        fillGuitar(block.in1, b * 256 + rightPhase, 0.1f);
        // An empty vector makes Block pass a null pointer for that channel. out1 must be cleared
        // before the fill below, which then does nothing on an empty range.
        if (!secondInput) block.in1.clear();
        if (!secondOutput) block.out1.clear();
        // 3.0 marks the right output, so a caller can tell frames that were never written from
        // frames of silence.
        std::fill(block.out1.begin(), block.out1.end(), 3.0f);
        plugin.processReplacing(block.inputs(), block.outputs(), 256);
        left.insert(left.end(), block.out0.begin(), block.out0.end());
        if (right) right->insert(right->end(), block.out1.begin(), block.out1.end());
    }
    return left;
}

TEST(ChannelModes, MonoUsesTheLeftInputAloneForBothOutputs) {
    std::vector<float> rightA, rightB;
    const auto leftA = renderWith(0.0f, true, true, 0, &rightA);
    // Starting the right signal 777 frames later changes the right input alone, so any difference
    // on the left would have to come from it.
    const auto leftB = renderWith(0.0f, true, true, 777, &rightB);
    EXPECT_EQ(leftA, leftB) << "the right input does not matter";
    EXPECT_EQ(leftA, rightA) << "both outputs carry the same signal";
}

// Stereo needs both second pointers. If either is null the left result equals the mono render
// exactly, and with a null second input the second output keeps its marker even though it exists.
TEST(ChannelModes, MissingSecondChannelGivesTheMonoResultOnTheFirst) {
    const auto mono = renderWith(0.0f, true, true, 0);
    std::vector<float> untouchedRight;
    EXPECT_EQ(renderWith(1.0f, true, false, 0), mono) << "null second output, Channels says stereo";
    EXPECT_EQ(renderWith(1.0f, false, true, 0, &untouchedRight), mono) << "null second input";
    EXPECT_EQ(untouchedRight, std::vector<float>(8 * 256, 3.0f)) << "out1 is not written";
}

TEST(ChannelModes, StereoRunsEachInputThroughItsOwnLane) {
    std::vector<float> rightA, rightB;
    const auto leftA = renderWith(1.0f, true, true, 0, &rightA);
    const auto leftB = renderWith(1.0f, true, true, 777, &rightB);
    EXPECT_NE(rightA, rightB) << "the right output follows the right input";
    // Exact equality rules out even the smallest leak from the right lane into the left.
    EXPECT_EQ(leftA, leftB) << "and the left lane does not see it";
}

TEST_F(PluginFixture, NonFiniteHostSamplesEnterAsSilence) {
    // Both plug-ins start fresh and see the same blocks, so their internal state stays in step and
    // the outputs can be compared exactly.
    ambrix::AmpPlugin reference(shelltest::recordingHost);
    for (int b = 0; b < 6; ++b) {
        Block poisoned(256), clean(256);
        fillGuitar(poisoned.in0, b * 256);
        clean.in0 = poisoned.in0;
        // The bad samples come in the second block, when the engine already has a history, and the
        // four blocks after it would reveal any trace left in its state.
        if (b == 1) {
            poisoned.in0[10] = kNaN;
            poisoned.in0[11] = kInf;
            poisoned.in0[12] = -kInf;
            clean.in0[10] = clean.in0[11] = clean.in0[12] = 0.0f;
        }
        plugin->processReplacing(poisoned.inputs(), poisoned.outputs(), 256);
        reference.processReplacing(clean.inputs(), clean.outputs(), 256);
        ASSERT_EQ(poisoned.out0, clean.out0) << "block " << b;
        // Equal infinities would pass the comparison above, so finiteness is checked separately.
        for (float v : poisoned.out0) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(PluginFixture, BlocksLongerThanAnnouncedOrWithoutTapSlotsAreProcessed) {
    // Both announced sizes are smaller than the 256 frames sent, and 0 leaves no slots at all.
    for (int announced : {64, 0}) {
        plugin->setBlockSize(announced);
        Block block(256);
        fillGuitar(block.in0, 0);
        plugin->processReplacing(block.inputs(), block.outputs(), 256);
        for (float v : block.out0) ASSERT_TRUE(std::isfinite(v));
        // Block starts its outputs at zero, so a frame that was skipped would still read 0. Frame
        // 200 lies past both announced sizes.
        EXPECT_NE(block.out0[200], 0.0f) << "frames past the slots still go through the engine";
    }
}

TEST_F(PluginFixture, EditorChangesReachTheHostAsAutomation) {
    plugin->setParameterAutomated(kDrive, 0.25f);
    EXPECT_EQ(plugin->getParameter(kDrive), 0.25f) << "stored before the host hears of it";
    // The log is one static list shared by all tests in the program; SetUp() clears it, so the
    // single entry is from the call above.
    ASSERT_EQ(shelltest::automations().size(), 1u);
    EXPECT_EQ(shelltest::automations()[0].index, kDrive);
    EXPECT_EQ(shelltest::automations()[0].value, 0.25f);
    // The stored value changes at once, but the engine's drive follows only with a block: 0.25
    // becomes 25.
    applyPending();
    EXPECT_EQ(engine().drive, 25);
}

}  // namespace
