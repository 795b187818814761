// The block entry points against the per-sample ones: two engines get the
// same input and the same settings changes between blocks, one frame by frame
// through processMono / processStereo, the other through processMonoBlock /
// processStereoBlock in blocks of awkward sizes. Outputs, every tap slot and
// the engine state they leave must agree to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/amp_engine.h"
#include "engine/block_chain.h"

namespace {

using namespace ambrix;

constexpr double kPi = 3.141592653589793;
constexpr std::uint32_t kInputSeed = 20251222u;  // fixed: every run sees the same input

// Block sizes in turn: single frames, odd sizes, a pass-sized block and one
// longer than the engine's passes.
constexpr int kBlockSizes[] = {1, 2, 13, 25, 64, 300};
constexpr int kBlockCount = 24;  // four rounds of the sizes

// Bit-for-bit equality of doubles (NaN included).
bool sameBits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

std::unique_ptr<AmpEngine> makeEngine(int factor, int clipMode, int amp, int mic) {
    auto engine = std::make_unique<AmpEngine>();
    EXPECT_TRUE(engine->init());
    engine->oversampleFactor = factor;
    engine->ampModel = amp;
    engine->mic = mic;
    engine->updateVoicing();
    engine->updateAll();
    engine->setClipMode(clipMode);
    return engine;
}

// A plucked two-partial tone with random noise on top, loud enough to clip.
std::vector<double> makeInput(int frames, int lane, std::mt19937& random) {
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    std::vector<double> x(frames);
    for (int n = 0; n < frames; ++n) {
        const double t = (n % 4000) / 48000.0;
        x[n] = 1.5 * std::exp(-6.0 * t) *
                   (std::sin(2.0 * kPi * 146.8 * t + lane) + 0.5 * std::sin(2.0 * kPi * 880.0 * t)) +
               noise(random);
    }
    return x;
}

// The same settings change on both engines after block `block`: every kind
// of change the audio callback makes between blocks, including those that
// arm the declick and the tone-stack change-over and those that switch the
// clipper kind.
void changeSettings(AmpEngine& e, int block, int clipMode) {
    switch (block % 8) {
        case 0: e.drive = (e.drive + 37) % 101; break;
        case 1:
            e.low = (e.low + 23) % 101;
            e.updateToneStack();
            break;
        case 2: e.setClipMode((clipMode + 1) % 3); break;
        case 3:
            e.mic = (e.mic + 1) % 4;  // reaches kSpeakerOff
            e.mod = (e.mod + 1) % 3;
            e.updateVoicing();
            e.declickCount = kFadeBaseSamples * e.oversampleFactor;
            break;
        case 4: e.setClipMode(clipMode); break;
        case 5:
            e.ampModel = (e.ampModel + 1) % 3;
            e.level = (e.level + 41) % 101;
            break;
        case 6:
            e.high = (e.high + 59) % 101;
            e.updateToneStack();
            break;
        default: break;  // a block without changes
    }
}

void expectSameState(const AmpEngine& a, const AmpEngine& b, const std::string& where) {
    EXPECT_EQ(a.noiseSeedMono, b.noiseSeedMono) << where;
    EXPECT_EQ(a.noiseSeedStereo, b.noiseSeedStereo) << where;
    EXPECT_EQ(a.noiseSeedTube, b.noiseSeedTube) << where;
    EXPECT_EQ(a.declickCount, b.declickCount) << where;
    EXPECT_EQ(a.toneFadeCount, b.toneFadeCount) << where;
    EXPECT_EQ(a.toneActive, b.toneActive) << where;
    EXPECT_TRUE(sameBits(a.heldOut, b.heldOut, sizeof a.heldOut)) << where;
    EXPECT_TRUE(sameBits(&a.tapDiscard, &b.tapDiscard, sizeof(TapSlot))) << where;
    for (int k = 0; k < a.tubeModel.stageCount; ++k)
        EXPECT_TRUE(sameBits(&a.tubeModel.stages[k], &b.tubeModel.stages[k], sizeof(TubeStageState)))
            << where << ", tube stage " << k;
}

struct BlockCase {
    const char* name;
    int clipMode;
    int factor;
    int lanes;  // 1: processMono(Block), 2: processStereo(Block)
    int amp;
    int mic;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Each case on the block chain's SSE2 build and, where the machine runs it,
// its AVX build.
using BlockParam = std::tuple<BlockCase, ChainInstructions>;
std::string caseName(const testing::TestParamInfo<BlockParam>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == ChainInstructions::avx ? "_avx" : "_sse2");
}

class BlockMatchesPerSample : public testing::TestWithParam<BlockParam> {};

// Frame by frame and in blocks, with scope slots on most blocks and none on
// every third: identical outputs, slots and state after every block.
TEST_P(BlockMatchesPerSample, OutputsTapsAndState) {
    const BlockCase& c = std::get<0>(GetParam());
    const ChainInstructions instructions = std::get<1>(GetParam());
    if (instructions == ChainInstructions::avx && !block_chain::machineRunsAvx())
        GTEST_SKIP() << "this machine does not run AVX";
    auto reference = makeEngine(c.factor, c.clipMode, c.amp, c.mic);
    auto blocked = makeEngine(c.factor, c.clipMode, c.amp, c.mic);
    blocked->chainInstructions = instructions;

    int total = 0;
    for (int b = 0; b < kBlockCount; ++b) total += kBlockSizes[b % 6];
    std::mt19937 random(kInputSeed);
    const std::vector<double> input[2] = {makeInput(total, 0, random), makeInput(total, 1, random)};
    const std::vector<double> inputCopy[2] = {input[0], input[1]};

    std::vector<double> expected[2], actual[2];
    for (int lane = 0; lane < 2; ++lane) {
        expected[lane].assign(total, 0.0);
        actual[lane].assign(total, -1.0);
    }
    int start = 0;
    for (int b = 0; b < kBlockCount; ++b) {
        const int frames = kBlockSizes[b % 6];
        const bool withTaps = b % 3 != 2;
        // Slots start out different so that an unwritten slot shows.
        std::vector<TapSlot> expectedTaps(frames, TapSlot{{{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}});
        std::vector<TapSlot> actualTaps(frames, TapSlot{{{-1.0, -2.0}, {-3.0, -4.0}, {-5.0, -6.0}}});

        for (int n = 0; n < frames; ++n) {
            TapSlot* tap = withTaps ? &expectedTaps[n] : nullptr;
            if (c.lanes == 1) {
                double x = input[0][start + n];
                reference->processMono(&x, &expected[0][start + n], tap);
            } else {
                double x[2] = {input[0][start + n], input[1][start + n]};
                double y[2];
                reference->processStereo(x, y, tap);
                expected[0][start + n] = y[0];
                expected[1][start + n] = y[1];
            }
        }
        TapSlot* taps = withTaps ? actualTaps.data() : nullptr;
        if (c.lanes == 1)
            blocked->processMonoBlock(&input[0][start], &actual[0][start], taps, frames);
        else
            blocked->processStereoBlock(&input[0][start], &input[1][start], &actual[0][start],
                                        &actual[1][start], taps, frames);

        const std::string where = "block " + std::to_string(b) + " (" + std::to_string(frames) +
                                  " frames from " + std::to_string(start) + ")";
        for (int lane = 0; lane < c.lanes; ++lane)
            ASSERT_TRUE(sameBits(&expected[lane][start], &actual[lane][start], frames * sizeof(double)))
                << where << ", lane " << lane;
        if (withTaps) {
            for (int n = 0; n < frames; ++n) {
                ASSERT_TRUE(sameBits(&expectedTaps[n], &actualTaps[n], sizeof(TapSlot)))
                    << where << ", tap slot " << n;
            }
        }
        expectSameState(*reference, *blocked, where);

        changeSettings(*reference, b, c.clipMode);
        changeSettings(*blocked, b, c.clipMode);
        start += frames;
    }
    // The block entry points read their inputs only.
    EXPECT_TRUE(sameBits(input[0].data(), inputCopy[0].data(), total * sizeof(double)));
    EXPECT_TRUE(sameBits(input[1].data(), inputCopy[1].data(), total * sizeof(double)));
    // The signal went through: not silence, and clipped somewhere.
    double peak = 0.0;
    for (double y : actual[0]) peak = std::fmax(peak, std::fabs(y));
    EXPECT_GT(peak, 0.01);
}

const BlockCase kBlockCases[] = {
    {"HardMono1xCalif", kClipHard, 1, 1, kCalif, 0},
    {"HardStereo1xBrit", kClipHard, 1, 2, kBrit, 1},
    {"SoftMono1xTweed", kClipSoft, 1, 1, kTweed, 2},
    {"SoftStereo1xCalifSpeakerOff", kClipSoft, 1, 2, kCalif, kSpeakerOff},
    {"TriodeMono1xCalif", kClipTriode, 1, 1, kCalif, 0},
    {"TriodeMono1xTweed", kClipTriode, 1, 1, kTweed, 1},
    {"TriodeStereo1xBrit", kClipTriode, 1, 2, kBrit, 2},
    {"TriodeStereo1xTweedSpeakerOff", kClipTriode, 1, 2, kTweed, kSpeakerOff},
    {"HardMono16xBrit", kClipHard, 16, 1, kBrit, 2},
    {"HardStereo16xTweed", kClipHard, 16, 2, kTweed, 0},
    {"SoftMono16xCalif", kClipSoft, 16, 1, kCalif, 1},
    {"SoftStereo16xBrit", kClipSoft, 16, 2, kBrit, 0},
    {"TriodeMono16xBrit", kClipTriode, 16, 1, kBrit, 0},
    {"TriodeMono16xTweed", kClipTriode, 16, 1, kTweed, kSpeakerOff},
    {"TriodeStereo16xCalif", kClipTriode, 16, 2, kCalif, 1},
    {"TriodeStereo16xTweed", kClipTriode, 16, 2, kTweed, 2},
};
INSTANTIATE_TEST_SUITE_P(AllModes, BlockMatchesPerSample,
                         testing::Combine(testing::ValuesIn(kBlockCases),
                                          testing::Values(ChainInstructions::sse2, ChainInstructions::avx)),
                         caseName);

// A clipper the engine does not know (here one that counts its calls and
// folds the count into its output) is called in exactly the per-sample order:
// per sub-sample, stage 0, 1, 2, left before right.
int clipCalls = 0;
void countingClip(AmpEngine* engine, double* sample, int stageIndex) {
    ++clipCalls;
    TapPoint& tap = engine->tapBuffer->point[stageIndex >> 1];
    tap.x = *sample;
    *sample = std::tanh(*sample) + 1e-3 * (clipCalls % 7) + 1e-4 * stageIndex;
    tap.y = *sample;
}

TEST(BlockUnknownClipper, CalledInPerSampleOrder) {
    for (int factor : {1, 16}) {
        for (int lanes : {1, 2}) {
            auto reference = makeEngine(factor, kClipHard, kBrit, 0);
            auto blocked = makeEngine(factor, kClipHard, kBrit, 0);
            reference->clipper = countingClip;
            blocked->clipper = countingClip;
            constexpr int kFrames = 37;
            std::mt19937 random(kInputSeed);
            const std::vector<double> in[2] = {makeInput(kFrames, 0, random), makeInput(kFrames, 1, random)};
            double expected[2][kFrames], actual[2][kFrames];
            TapSlot expectedTaps[kFrames], actualTaps[kFrames];
            clipCalls = 0;
            for (int n = 0; n < kFrames; ++n) {
                double x[2] = {in[0][n], in[1][n]}, y[2];
                if (lanes == 1)
                    reference->processMono(x, y, &expectedTaps[n]);
                else
                    reference->processStereo(x, y, &expectedTaps[n]);
                expected[0][n] = y[0];
                expected[1][n] = y[1];
            }
            const int expectedCalls = clipCalls;
            clipCalls = 0;
            if (lanes == 1)
                blocked->processMonoBlock(in[0].data(), actual[0], actualTaps, kFrames);
            else
                blocked->processStereoBlock(in[0].data(), in[1].data(), actual[0], actual[1], actualTaps,
                                            kFrames);
            const std::string where = std::to_string(factor) + "x, lanes " + std::to_string(lanes);
            EXPECT_EQ(expectedCalls, kFrames * factor * 3 * lanes) << where;
            EXPECT_EQ(clipCalls, expectedCalls) << where;
            for (int lane = 0; lane < lanes; ++lane)
                EXPECT_TRUE(sameBits(expected[lane], actual[lane], sizeof expected[lane])) << where;
            EXPECT_TRUE(sameBits(expectedTaps, actualTaps, sizeof expectedTaps)) << where;
        }
    }
}

constexpr std::uint32_t kNoiseSeed = 0x24242423u;
constexpr int kNoiseSamples = 40;

// The stream of `Stages` stages from `first` on, `Lanes` lanes each, drawn
// side by side; every third sample the stages draw one at a time, as they
// do where a pass runs short.
template <int Lanes, int Stages>
void expectStageStreams(const std::vector<std::uint32_t>& sequence, int first) {
    block_chain::StageNoise<Lanes, Stages> noise(kNoiseSeed, first);
    for (int m = 0; m < kNoiseSamples; ++m) {
        double drawn[Lanes * Stages];
        if (m % 3 == 2) {
            for (int k = 0; k < Stages; ++k) storeLanes<Lanes>(drawn + k * Lanes, noise.drawStage(k));
        } else {
            storeLanes<Lanes * Stages>(drawn, noise.draw());
        }
        for (int j = 0; j < Lanes * Stages; ++j)
            ASSERT_EQ(drawn[j], sequence[3 * Lanes * m + Lanes * first + j] * kTubeNoiseScale)
                << Lanes << " lanes, stage " << first + j / Lanes << ", lane " << j % Lanes << ", m " << m;
    }
}

template <int Lanes>
void expectEveryStageStream() {
    std::vector<std::uint32_t> sequence;
    std::uint32_t s = kNoiseSeed;
    for (int i = 0; i < 3 * Lanes * kNoiseSamples; ++i) sequence.push_back(stepNoise(s));
    for (int stage = 0; stage < 3; ++stage) expectStageStreams<Lanes, 1>(sequence, stage);
    expectStageStreams<Lanes, 2>(sequence, 0);  // stages 0 and 1 side by side
    // And the generator's state after n samples, as the block leaves it.
    EXPECT_EQ(block_chain::noiseSteps(3 * Lanes * kNoiseSamples).apply(kNoiseSeed), sequence.back())
        << Lanes << " lanes";
}

// Each triode stage's own generator, jumped ahead, draws exactly the values
// the per-sample chain's one generator hands that stage: draws number
// 3 Lanes m + Lanes k + l for sample m, stage k, lane l.
TEST(BlockTriodeNoise, StageStreamsMatchTheOneSequence) {
    expectEveryStageStream<1>();
    expectEveryStageStream<2>();
}

// No frames: nothing runs, nothing is touched.
TEST(BlockEmpty, ZeroFramesLeaveTheEngineAlone) {
    auto engine = makeEngine(1, kClipTriode, kCalif, 0);
    auto untouched = makeEngine(1, kClipTriode, kCalif, 0);
    double x = 0.5, y = 7.0;
    engine->processMonoBlock(&x, &y, nullptr, 0);
    engine->processStereoBlock(&x, &x, &y, &y, nullptr, 0);
    EXPECT_EQ(y, 7.0);
    expectSameState(*engine, *untouched, "after empty blocks");
}

}  // namespace
