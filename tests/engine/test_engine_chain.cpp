// The per-sample chain: clip curves, input noise, gains, speaker bypass,
// stereo lanes, taps, and the declick and tone-stack change-over timing.
// Timing tests run engines side by side on the same input and compare them
// against the fade formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/amp_engine.h"

namespace {

using namespace ambrix;

constexpr double kPi = 3.141592653589793;

std::unique_ptr<AmpEngine> makeEngine(int factor = 1) {
    auto engine = std::make_unique<AmpEngine>();
    EXPECT_TRUE(engine->init());
    if (factor != 1) {
        engine->oversampleFactor = factor;
        engine->updateAll();
    }
    return engine;
}

// A guitar-like test signal at the host rate: two partials, amplitude 0.5.
double testSignal(int n, double rate = 48000.0) {
    return 0.3 * std::sin(2.0 * kPi * 196.0 * n / rate) +
           0.2 * std::sin(2.0 * kPi * 1318.5 * n / rate + 0.7);
}

// Runs the chain directly (running rate) until both fades have ended.
void settle(AmpEngine& e, int& n) {
    while (e.declickCount > 0 || e.toneFadeCount > 0) e.chainMono(testSignal(n++));
    for (int i = 0; i < 100; ++i) e.chainMono(testSignal(n++));
}

// ---- Rational clipper ----

struct ClipPoint {
    double x, y;
};
struct ClipCase {
    const char* name;
    int mode;
    std::vector<ClipPoint> points;
};

const ClipCase kClipCases[] = {
    {"Hard",
     kClipHard,
     {{0.0, 0.0},
      {1.0, 1.0},
      {4.356, 4.356},
      {5.0, 4.397186046511629},
      {10.0, 4.399659634317862},
      {100.0, 4.399979767577962}}},
    {"Soft",
     kClipSoft,
     {{1.0, 1.0227272727272727},
      {2.2, 2.2 * 1.0227272727272727},
      {3.0, 2.85},
      {5.0, 3.51},
      {10.0, 4.005},
      {100.0, 4.4505}}},
};

// The published stage curves, both odd, with every stage index writing its
// input and output into its own tap point.
TEST(RationalClip, HardAndSoftCurvesAndTaps) {
    auto e = makeEngine();
    for (const ClipCase& c : kClipCases) {
        e->setClipMode(c.mode);
        ASSERT_EQ(e->clipper, &AmpEngine::rationalClip) << c.name;
        for (const ClipPoint& p : c.points) {
            for (int stage = 0; stage < 6; ++stage) {
                for (double sign : {1.0, -1.0}) {
                    TapSlot slot{};
                    e->tapBuffer = &slot;
                    double v = sign * p.x;
                    e->clipper(e.get(), &v, stage);
                    EXPECT_NEAR(v, sign * p.y, 1e-14) << c.name << " at x = " << sign * p.x;
                    const TapPoint& tap = slot.point[stage / 2];
                    EXPECT_EQ(tap.x, sign * p.x) << c.name << " stage " << stage;
                    EXPECT_EQ(tap.y, v) << c.name << " stage " << stage;
                    for (int other = 0; other < 3; ++other) {
                        if (other != stage / 2) {
                            EXPECT_EQ(slot.point[other].x, 0.0) << "stage " << stage << " only";
                        }
                    }
                }
            }
        }
    }
}

// The shape depends on the mode alone, not on the modes chosen before, and
// every call arms the declick, also with the mode already set.
TEST(RationalClip, ShapeIndependentOfHistoryAndDeclickArmed) {
    for (int factor : {1, 16}) {
        auto e = makeEngine(factor);
        e->declickCount = 0;
        e->setClipMode(kClipHard);
        EXPECT_EQ(e->declickCount, 64 * factor) << "same mode again still arms";
        e->setClipMode(kClipTriode);
        EXPECT_EQ(e->clipper, &AmpEngine::tubeStage);
        EXPECT_EQ(e->clipShape.kneeHigh, 0.99) << "Triode keeps the shape";
        e->setClipMode(kClipSoft);
        const ClipShape viaTriode = e->clipShape;
        e->setClipMode(kClipHard);
        e->setClipMode(kClipSoft);
        const ClipShape& direct = e->clipShape;
        const double expected[9] = {5.0 / 22.0, 0.0, 4.5, -0.5, 0.5, 0.25, 0.0, 0.25, 0.0};
        const double got[2][9] = {
            {viaTriode.inGain, viaTriode.bias, viaTriode.outGain, viaTriode.kneeLow,
             viaTriode.kneeHigh, viaTriode.kneeLowSq, viaTriode.kneeLowDen, viaTriode.kneeHighSq,
             viaTriode.kneeHighDen},
            {direct.inGain, direct.bias, direct.outGain, direct.kneeLow, direct.kneeHigh,
             direct.kneeLowSq, direct.kneeLowDen, direct.kneeHighSq, direct.kneeHighDen}};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(got[0][i], expected[i]) << "Soft after Triode, field " << i;
            EXPECT_EQ(got[1][i], expected[i]) << "Soft after Hard, field " << i;
        }
    }
}

// ---- Construction ----

TEST(Engine, StateAfterInit) {
    auto e = makeEngine();
    EXPECT_EQ(e->ampModel, kCalif);
    EXPECT_EQ(e->mod, kModHot);
    EXPECT_EQ(e->mic, 0);
    EXPECT_EQ(e->clipMode, kClipHard);
    for (int knob : {e->drive, e->level, e->low, e->high}) EXPECT_EQ(knob, 50);
    EXPECT_EQ(e->sampleRate, 48000.0);
    EXPECT_EQ(e->oversampleFactor, 1);
    EXPECT_EQ(e->toneActive, 1);
    EXPECT_EQ(e->toneFadeCount, 0);
    EXPECT_EQ(e->declickCount, 64);
    EXPECT_EQ(e->clipper, &AmpEngine::rationalClip);
    EXPECT_EQ(e->clipShape.inGain, 0.22727272727272727);
    EXPECT_EQ(e->clipShape.kneeLow, -0.99);
    EXPECT_EQ(e->clipShape.outGain, 4.4);
    EXPECT_EQ(e->noiseSeedTube, 0x24242423u);
    EXPECT_EQ(e->tubeModel.tables, &e->rateDesigns[0].triode);
    EXPECT_EQ(e->tubeModel.tables->designRate, 48000.0);
    EXPECT_EQ(e->rateDesigns[1].triode.designRate, 16 * 48000.0) << "16x designed ahead";
    for (int s = 0; s < 6; ++s) EXPECT_EQ(e->tubeModel.stages[s].cathode, 5.83322275);
}

TEST(Engine, DestroyWithoutInitIsSafe) {
    auto e = std::make_unique<AmpEngine>();
    e.reset();
    SUCCEED();
}

// ---- Input noise ----

// The entry points add the LCG value times 2^-126 * 1e10 to their input(s):
// the mono and stereo generators start from their own seeds.
TEST(Noise, EntryPointsAddGeneratorSequence) {
    auto e = makeEngine();
    std::uint64_t mono = 0x23232323u, stereo = 0x23242424u;
    const double scale = std::ldexp(1.0, -126) * 1e10;
    for (int i = 0; i < 5; ++i) {
        mono = (mono * 1664525u + 1013904223u) % (1ull << 32);
        double in = 0.0, out;
        e->processMono(&in, &out, nullptr);
        EXPECT_EQ(in, static_cast<double>(mono) * scale) << "mono step " << i;
        EXPECT_LE(in, 5.05e-19);

        stereo = (stereo * 1664525u + 1013904223u) % (1ull << 32);
        double pair[2] = {0.0, 0.25}, outPair[2];
        e->processStereo(pair, outPair, nullptr);
        EXPECT_EQ(pair[0], static_cast<double>(stereo) * scale) << "stereo step " << i;
        EXPECT_EQ(pair[1], 0.25 + static_cast<double>(stereo) * scale) << "one value, both lanes";
    }
}

// ---- Gains and speaker bypass ----

TEST(Chain, LevelZeroIsSilenceAndDriveZeroStillPasses) {
    for (int factor : {1, 16}) {
        auto e = makeEngine(factor);
        e->level = 0;
        for (int n = 0; n < 2000; ++n) {
            double in = testSignal(n), out = 1.0;
            e->processMono(&in, &out, nullptr);
            ASSERT_EQ(out, 0.0) << "factor " << factor << " sample " << n;
        }
        e->level = 50;
        e->drive = 0;
        double peak = 0.0;
        for (int n = 0; n < 2000; ++n) {
            double in = testSignal(n), out;
            e->processMono(&in, &out, nullptr);
            peak = std::fmax(peak, std::fabs(out));
        }
        EXPECT_GT(peak, 1e-4) << "drive 0 keeps the gain 0.032, factor " << factor;
        // Level back to 0: the tone stack receives zeros and its output decays.
        e->level = 0;
        double out = 1.0;
        for (int n = 0; n < 48000; ++n) {
            double in = testSignal(n);
            e->processMono(&in, &out, nullptr);
        }
        EXPECT_LT(std::fabs(out), 1e-9) << "factor " << factor;
    }
}

// With the speaker simulation off the chain equals one whose speaker
// sections are a plain gain of 0.05 (single precision, widened) followed by
// pass-throughs, and the speaker sections' histories stay untouched.
TEST(Chain, SpeakerOffReplacesSpeakerSectionsByGain) {
    for (int mod : {kModHot, kModClean}) {
        auto off = makeEngine();
        auto gain = makeEngine();
        off->mod = gain->mod = mod;
        off->mic = kSpeakerOff;
        off->updateVoicing();
        gain->updateVoicing();
        EXPECT_EQ(off->micFilter1, &off->micFilters[0] + (gain->micFilter1 - &gain->micFilters[0]))
            << "speaker off keeps the Edge pair of the current Mod selected";
        gain->cabinetShelf.setCoefficients(FirstOrderCoefficients{0.05000000074505806, 0.0, 0.0});
        for (Biquad* s : {&gain->cabinetLowpass1, &gain->cabinetLowpass2, gain->micFilter1,
                          gain->micFilter2})
            s->setPassThrough();
        for (int n = 0; n < 3000; ++n) {
            double a = testSignal(n), b = a, ya, yb;
            off->processMono(&a, &ya, nullptr);
            gain->processMono(&b, &yb, nullptr);
            ASSERT_EQ(ya, yb) << "mod " << mod << " sample " << n;
        }
        const FirstOrderSection& shelf = off->cabinetShelf;
        EXPECT_EQ(shelf.x1[0], 0.0);
        EXPECT_EQ(shelf.y1[0], 0.0);
        for (const Biquad* s : {&off->cabinetLowpass1, &off->cabinetLowpass2, off->micFilter1,
                                off->micFilter2}) {
            EXPECT_EQ(s->x1[0], 0.0);
            EXPECT_EQ(s->y1[0], 0.0);
        }
        EXPECT_NE(gain->cabinetLowpass1.x1[0], 0.0) << "the comparison engine did visit them";
    }
}

TEST(Chain, ClampKeepsRunningRateOutputWithinUnity) {
    auto e = makeEngine();
    e->mic = kSpeakerOff;
    e->level = e->drive = e->high = 100;
    e->updateToneStack();
    double lo = 0.0, hi = 0.0;
    for (int n = 0; n < 4000; ++n) {
        double in = 4.0 * std::sin(2.0 * kPi * 3000.0 * n / 48000.0), out;
        e->processMono(&in, &out, nullptr);
        lo = std::fmin(lo, out);
        hi = std::fmax(hi, out);
    }
    EXPECT_EQ(hi, 1.0);
    EXPECT_EQ(lo, -1.0);
}

// ---- Stereo ----

struct LaneCase {
    int mode, factor;
};
class StereoLanes : public ::testing::TestWithParam<LaneCase> {};

// Each stereo lane is its own mono chain: fed the same input noise (the mono
// generator started at the stereo seed), a mono engine reproduces each lane
// bit for bit with the rational clipper, and the taps show the right lane.
// The triode stages draw their noise in a different order, so there the
// lanes agree only closely (the high-gain sections and, at 16x, the tone
// stack's poles next to z = 1 lift rounding-level differences).
TEST_P(StereoLanes, LanesAreIndependentMonoChains) {
    const LaneCase c = GetParam();
    auto stereo = makeEngine(c.factor);
    auto left = makeEngine(c.factor);
    auto right = makeEngine(c.factor);
    for (AmpEngine* e : {stereo.get(), left.get(), right.get()}) e->setClipMode(c.mode);
    left->noiseSeedMono = right->noiseSeedMono = stereo->noiseSeedStereo;
    const bool exact = c.mode != kClipTriode;
    const double tolerance = exact ? 0.0 : c.factor == 1 ? 1e-6 : 1e-2;
    for (int n = 0; n < 1500; ++n) {
        double in[2] = {testSignal(n), 0.8 * testSignal(n + 37)}, out[2];
        double inL = in[0], inR = in[1], outL, outR;
        TapSlot slot{}, slotR{};
        stereo->processStereo(in, out, &slot);
        left->processMono(&inL, &outL, nullptr);
        right->processMono(&inR, &outR, &slotR);
        ASSERT_NEAR(out[0], outL, tolerance) << "left, sample " << n;
        ASSERT_NEAR(out[1], outR, tolerance) << "right, sample " << n;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(slot.point[k].x, slotR.point[k].x, 100 * tolerance)
                << "tap " << k << " sample " << n;
            ASSERT_NEAR(slot.point[k].y, slotR.point[k].y, 100 * tolerance)
                << "tap " << k << " sample " << n;
        }
    }
}

// Identical inputs give bit-identical lanes with the rational clipper; the
// triode stage's per-call noise makes them differ, but only slightly.
TEST_P(StereoLanes, IdenticalInputsGiveIdenticalLanesUnlessTriode) {
    const LaneCase c = GetParam();
    auto e = makeEngine(c.factor);
    e->setClipMode(c.mode);
    double maxDiff = 0.0;
    for (int n = 0; n < 1500; ++n) {
        if (n == 700) {
            e->ampModel = kTweed;
            e->mod = kModClean;
            e->mic = 2;
            e->updateVoicing();
            e->low = 20;
            e->updateToneStack();
            e->declickCount = 64 * c.factor;
        }
        double in[2] = {testSignal(n), testSignal(n)}, out[2];
        e->processStereo(in, out, nullptr);
        maxDiff = std::fmax(maxDiff, std::fabs(out[0] - out[1]));
    }
    if (c.mode == kClipTriode) {
        EXPECT_GT(maxDiff, 0.0);
        EXPECT_LT(maxDiff, c.factor == 1 ? 1e-6 : 1e-3);
    } else {
        EXPECT_EQ(maxDiff, 0.0);
    }
}

std::string laneCaseName(const ::testing::TestParamInfo<LaneCase>& info) {
    static const char* const kModeNames[] = {"Hard", "Soft", "Triode"};
    return std::string(kModeNames[info.param.mode]) + "x" + std::to_string(info.param.factor);
}

INSTANTIATE_TEST_SUITE_P(ModeAndFactor, StereoLanes,
                         ::testing::Values(LaneCase{kClipHard, 1}, LaneCase{kClipSoft, 1},
                                           LaneCase{kClipTriode, 1}, LaneCase{kClipHard, 16},
                                           LaneCase{kClipSoft, 16}, LaneCase{kClipTriode, 16}),
                         laneCaseName);

// ---- Fades ----

class Fades : public ::testing::TestWithParam<int> {};

// After arming, the output glides linearly from the held value to the live
// output over 64 * factor running-rate samples; the held value stays fixed
// through the fade, including the last call (weight 0), and follows the
// output again from the call after.
TEST_P(Fades, DeclickGlidesFromHeldOutput) {
    const int factor = GetParam();
    const int length = 64 * factor;
    auto live = makeEngine(factor);
    auto faded = makeEngine(factor);
    int n = 0, m = 0;
    settle(*live, n);
    settle(*faded, m);
    ASSERT_EQ(n, m);
    const double held = faded->heldOut[0];
    faded->setClipMode(kClipHard);  // same shape: only the declick changes
    ASSERT_EQ(faded->declickCount, length);
    for (int k = 1; k <= length + 2; ++k, ++n) {
        const double x = testSignal(n);
        const double y = live->chainMono(x);
        const double yFaded = faded->chainMono(x);
        ASSERT_LT(std::fabs(y), 1.0) << "no clamping in this test";
        if (k <= length) {
            const double w = static_cast<double>(length - k) / length;
            EXPECT_EQ(faded->declickCount, length - k);
            EXPECT_NEAR(yFaded, (1.0 - w) * y + w * held, 1e-15) << "call " << k;
            EXPECT_EQ(faded->heldOut[0], held) << "call " << k;
        } else {
            EXPECT_EQ(yFaded, y) << "call " << k;
            EXPECT_EQ(faded->heldOut[0], y) << "call " << k;
        }
    }
}

// A tone-stack change-over: for 16 * factor calls the old section alone is
// heard while the new one warms up; then the output cross-fades linearly over
// 48 * factor calls; on call 64 * factor the sets swap and the output is the
// new section's alone, as if it had been switched in at the arming.
TEST_P(Fades, ToneStackChangeOverTiming) {
    const int factor = GetParam();
    const int length = 64 * factor, warmUp = 16 * factor, crossfade = 48 * factor;
    auto oldTone = makeEngine(factor);
    auto fading = makeEngine(factor);
    auto newTone = makeEngine(factor);
    int n = 0;
    for (AmpEngine* e : {oldTone.get(), fading.get(), newTone.get()}) {
        n = 0;
        settle(*e, n);
    }
    const int activeBefore = fading->toneActive;
    for (AmpEngine* e : {fading.get(), newTone.get()}) {
        e->low = 5;
        e->high = 80;
        e->updateToneStack();
        ASSERT_EQ(e->toneFadeCount, length);
    }
    newTone->toneActive = 1 - newTone->toneActive;  // switched at once
    newTone->toneFadeCount = 0;
    double largestGap = 0.0;
    for (int k = 1; k <= length + 5; ++k, ++n) {
        const double x = testSignal(n);
        const double yOld = oldTone->chainMono(x);
        const double yNew = newTone->chainMono(x);
        const double y = fading->chainMono(x);
        largestGap = std::fmax(largestGap, std::fabs(yOld - yNew));
        if (k <= warmUp) {
            EXPECT_EQ(y, yOld) << "warm-up call " << k;
            EXPECT_EQ(fading->toneActive, activeBefore);
        } else if (k < length) {
            const double t = static_cast<double>(length - k) / crossfade;
            EXPECT_NEAR(y, (1.0 - t) * yNew + t * yOld, 1e-15) << "cross-fade call " << k;
            EXPECT_EQ(fading->toneActive, activeBefore);
        } else {
            EXPECT_EQ(y, yNew) << "after the swap, call " << k;
            EXPECT_EQ(fading->toneActive, 1 - activeBefore);
            EXPECT_EQ(fading->toneFadeCount, 0);
        }
    }
    EXPECT_GT(largestGap, 1e-4) << "the two tone settings must sound different";
}

INSTANTIATE_TEST_SUITE_P(Factor, Fades, ::testing::Values(1, 16));

// In host samples the fades last 64 samples at either factor.
TEST(Fades, HostSampleCountsAt16x) {
    auto e = makeEngine(16);
    EXPECT_EQ(e->toneFadeCount, 1024);
    e->setClipMode(kClipSoft);
    EXPECT_EQ(e->declickCount, 1024);
    for (int n = 1; n <= 64; ++n) {
        double in = testSignal(n), out;
        e->processMono(&in, &out, nullptr);
        EXPECT_EQ(e->toneFadeCount, n < 64 ? 1024 - 16 * n : 0) << "host sample " << n;
        EXPECT_EQ(e->declickCount, 1024 - 16 * n) << "host sample " << n;
    }
}

// ---- Taps ----

// Without a slot the taps go nowhere; with one, all three points are written
// in every mode, and at 16x they hold the last sub-sample's values.
TEST(Taps, NullSlotIsSafeAndSlotsAreFilled) {
    for (int factor : {1, 16}) {
        for (int mode : {kClipHard, kClipSoft, kClipTriode}) {
            auto e = makeEngine(factor);
            e->setClipMode(mode);
            for (int n = 0; n < 200; ++n) {
                double in = testSignal(n), out, pair[2] = {in, -in}, outPair[2];
                e->processMono(&in, &out, nullptr);
                e->processStereo(pair, outPair, nullptr);
                TapSlot slot{};
                for (TapPoint& p : slot.point) p = {1e300, 1e300};
                in = testSignal(n);
                e->processMono(&in, &out, &slot);
                for (const TapPoint& p : slot.point) {
                    ASSERT_LT(std::fabs(p.x), 1e3) << "factor " << factor << " mode " << mode;
                    ASSERT_LT(std::fabs(p.y), 1e3);
                }
                // "Calif"/"Hot": each stage's input is the last output of the
                // section before it, its output the next section's last input.
                ASSERT_EQ(slot.point[0].x, e->preShelf.y1[0]);
                ASSERT_EQ(slot.point[0].y, e->califHighpass.x1[0]);
                ASSERT_EQ(slot.point[1].x, e->califMidBoost.y1[0]);
                ASSERT_EQ(slot.point[1].y, e->hotStageFilter.x1[0]);
                ASSERT_EQ(slot.point[2].x, e->hotStageFilter.y1[0]);
                ASSERT_EQ(slot.point[2].y, e->cabinetShelf.x1[0]);
            }
        }
    }
}

}  // namespace
