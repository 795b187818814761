// Designs of the engine: knob tapers, the 31 fixed sections, the tone stack
// and the analyzer curves, checked against the published figures of the
// amplifier's voicing and against a naive complex-arithmetic evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "engine/amp_engine.h"
#include "engine/analyzer_grid.h"

namespace {

using namespace ambrix;

using Complex = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// A default call leaves the engine exactly as init() made it, with the tone stack already active
// and no change-over pending. Other arguments go through updateAll(), which puts the new tone
// stack in the standby set and arms the fade. The init check is an EXPECT because ASSERT needs a
// function returning void, so a failed init still hands the engine back.
std::unique_ptr<AmpEngine> makeEngine(int factor = 1, double sampleRate = 48000.0) {
    auto engine = std::make_unique<AmpEngine>();
    EXPECT_TRUE(engine->init());
    if (factor != 1 || sampleRate != 48000.0) {
        // Both fields must be set before updateAll(), which derives the designs from them.
        engine->oversampleFactor = factor;
        engine->sampleRate = sampleRate;
        engine->updateAll();
    }
    return engine;
}

// A gain of 0.1 gives -20 dB. An exact zero gives minus infinity, so it suits only points where
// the response does not vanish.
double dB(Complex h) { return 20.0 * std::log10(std::abs(h)); }

// z^-1 at the digital frequency whose bilinear image is the analog frequency
// f: there the digital response equals the analog one exactly.
Complex zInverseAtAnalog(double f, double rate) {
    // On the unit circle the bilinear transform maps w to the analog frequency 2 * rate * tan(w /
    // 2); setting that to 2 * pi * f gives this formula. At f = 10000 and rate = 48000, w is about
    // 1.16 rad, while the unwarped 2 * pi * f / rate would be 1.31.
    const double w = 2.0 * std::atan(kPi * f / rate);
    return std::polar(1.0, -w);
}

// The feedback coefficients carry the sign of the denominator 1 + a1 z^-1, so a pole at +0.999 is
// stored as a1 = -0.999.
Complex response(const FirstOrderSection& s, Complex zi) {
    return (s.b0 + s.b1 * zi) / (1.0 + s.a1 * zi);
}
Complex response(const Biquad& s, Complex zi) {
    return (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
}
// The leading 1 of the denominator is implicit: t.a[0] belongs to z^-1 while t.b[0] is the
// constant term. That is why p is multiplied before use and b is indexed one ahead of a.
Complex response(const ToneStackSet& t, Complex zi) {
    Complex num = 0.0, den = 1.0, p = 1.0;
    num += t.b[0];
    for (int k = 0; k < kToneStackOrder; ++k) {
        p *= zi;
        num += t.b[k + 1] * p;
        den += t.a[k] * p;
    }
    return num / den;
}

// The column order of every db[4], first[4] and second[4] table below; a change here means new
// figures in all of them.
constexpr double kCheckHz[4] = {20.0, 100.0, 1000.0, 10000.0};
// The figures below are rounded to 0.1 dB.
constexpr double kTenthDbTolerance = 0.051;

template <typename Section>
struct SectionCase {
    const char* name;
    // A pointer to member lets one constant table serve whichever engine a test builds, and its
    // type selects the matching response() overload.
    Section AmpEngine::*member;
    double db[4];  // analog magnitude at kCheckHz
};

// Magnitudes of the analog prototypes, so one row holds at both running rates. The preShelf row,
// for example, climbs from near 0 dB in the bass to 14.9 dB, a gain of about 5.5.
const SectionCase<FirstOrderSection> kFirstOrderCases[] = {
    {"inputHighpass", &AmpEngine::inputHighpass, {-0.5, 0.0, 0.0, 0.0}},
    {"preShelf", &AmpEngine::preShelf, {1.7, 9.9, 14.8, 14.9}},
    {"califHighpass", &AmpEngine::califHighpass, {-17.8, -5.3, -0.1, 0.0}},
    {"britHighpass", &AmpEngine::britHighpass, {-30.9, -17.0, -1.7, 0.0}},
    {"cabinetShelf", &AmpEngine::cabinetShelf, {-0.2, -3.3, -11.4, -11.8}},
};

const SectionCase<Biquad> kBiquadCases[] = {
    {"tweedFilter1", &AmpEngine::tweedFilter1, {-10.9, -11.2, -19.0, -0.6}},
    {"tweedFilter2", &AmpEngine::tweedFilter2, {-2.0, 1.3, 0.0, 0.0}},
    {"califMidBoost", &AmpEngine::califMidBoost, {2.9, 13.6, 22.9, 11.1}},
    {"britMidBoost", &AmpEngine::britMidBoost, {2.8, 13.6, 27.5, 16.6}},
    {"cleanStageFilter", &AmpEngine::cleanStageFilter, {29.4, 29.8, 29.0, 16.5}},
    {"hotStageFilter", &AmpEngine::hotStageFilter, {38.2, 44.2, 44.0, 31.4}},
    {"cabinetLowpass1", &AmpEngine::cabinetLowpass1, {-3.3, -3.3, -3.0, -12.3}},
    {"cabinetLowpass2", &AmpEngine::cabinetLowpass2, {0.0, 0.0, 0.0, -19.5}},
};

// The parameter is the oversampling factor; multiplied by the 48 kHz host rate it gives the
// running rate at which the sections are designed.
class RunningRate : public ::testing::TestWithParam<int> {};

// Every fixed section, designed at 48 kHz and at 768 kHz (16x), reproduces
// its analog prototype's magnitude at the bilinear image of each frequency.
TEST_P(RunningRate, FixedSectionsMatchAnalogMagnitudes) {
    const int factor = GetParam();
    auto e = makeEngine(factor);
    const double rate = factor * 48000.0;
    for (int i = 0; i < 4; ++i) {
        // Recomputed for each rate: the same analog frequency lands at a different digital angle
        // at 48 kHz and 768 kHz, and only this mapping lets both share one expected value.
        const Complex zi = zInverseAtAnalog(kCheckHz[i], rate);
        // The member access c.member binds before .*, so this picks the section of *e that the row
        // names. The engine is dereferenced first because unique_ptr has no ->* operator.
        for (const auto& c : kFirstOrderCases)
            EXPECT_NEAR(dB(response((*e).*c.member, zi)), c.db[i], kTenthDbTolerance)
                << c.name << " at " << kCheckHz[i] << " Hz, rate " << rate;
        for (const auto& c : kBiquadCases)
            EXPECT_NEAR(dB(response((*e).*c.member, zi)), c.db[i], kTenthDbTolerance)
                << c.name << " at " << kCheckHz[i] << " Hz, rate " << rate;
    }
}

// The two sections are listed separately rather than as a sum, so a pair selected in swapped order
// fails even though its total response would be the same.
struct MicCase {
    const char* name;
    int mic, mod;
    double first[4], second[4];  // analog magnitude of each section at kCheckHz
};

// A row of zeros stands for a pass-through second section, whose gain of 1 is 0 dB. Some rows are
// close: Edge/Higain and Center/Higain differ mainly at 10 kHz, -11.1 against -10.5 dB, which the
// tolerance still separates.
const MicCase kMicCases[] = {
    {"Edge/Hot", 0, kModHot, {-22.4, -22.4, -22.2, -3.6}, {-1.2, 10.0, 5.0, 0.1}},
    {"Edge/Higain", 0, kModHigain, {-8.3, -8.7, -17.7, -11.1}, {-15.4, -3.7, -0.1, 0.0}},
    {"Edge/Clean", 0, kModClean, {-3.9, -4.2, -12.3, -2.1}, {-16.0, -4.1, -0.1, 0.0}},
    {"Center/Hot", 1, kModHot, {-15.5, -3.8, -0.2, 0.0}, {-8.2, -8.6, -17.3, -2.0}},
    {"Center/Higain", 1, kModHigain, {-8.3, -8.8, -17.9, -10.5}, {-15.3, -3.7, -0.1, 0.0}},
    {"Center/Clean", 1, kModClean, {-3.9, -4.2, -11.9, -0.7}, {-16.0, -4.1, -0.1, 0.0}},
    {"Classic/Hot", 2, kModHot, {-4.7, -4.7, -4.6, -1.5}, {-24.9, -12.6, -7.8, -7.7}},
    {"Classic/Higain", 2, kModHigain, {-29.7, -17.3, -12.9, -17.4}, {0, 0, 0, 0}},
    {"Classic/Clean", 2, kModClean, {-25.0, -12.7, -7.8, -7.7}, {0, 0, 0, 0}},
};

// Selecting each Mic and Mod points the two microphone sections at the pair
// whose analog magnitudes are those of that combination.
TEST_P(RunningRate, MicrophonePairsMatchAnalogMagnitudes) {
    const int factor = GetParam();
    auto e = makeEngine(factor);
    const double rate = factor * 48000.0;
    for (const MicCase& c : kMicCases) {
        e->mic = c.mic;
        e->mod = c.mod;
        // Moves micFilter1 and micFilter2 to the pair for the current mic and mod. Writing the two
        // fields alone selects nothing, and the pointers have to be read again after each call.
        e->updateVoicing();
        for (int i = 0; i < 4; ++i) {
            const Complex zi = zInverseAtAnalog(kCheckHz[i], rate);
            EXPECT_NEAR(dB(response(*e->micFilter1, zi)), c.first[i], kTenthDbTolerance)
                << c.name << " first section at " << kCheckHz[i] << " Hz, rate " << rate;
            EXPECT_NEAR(dB(response(*e->micFilter2, zi)), c.second[i], kTenthDbTolerance)
                << c.name << " second section at " << kCheckHz[i] << " Hz, rate " << rate;
        }
    }
}

// GoogleTest expands parameterized suites at start-up, so the RunningRate test defined further
// down, after this line, also runs with both factors.
INSTANTIATE_TEST_SUITE_P(Factor, RunningRate, ::testing::Values(1, 16));

// Needs a nonzero expected value; zero would give infinity or NaN, and both fail an EXPECT_LT.
// Tables with an exact zero entry test that entry separately.
double relativeError(double actual, double expected) {
    return std::fabs(actual - expected) / std::fabs(expected);
}

// The two vectors run in parallel, b coefficients first and then a, and must have equal length
// because the loop below is bounded by expected alone.
struct CoefficientCase {
    const char* name;
    std::vector<double> actual, expected;
};

// The published coefficient values of four sections at 48 kHz, to the last bit.
TEST(FixedSections, CoefficientsAt48kHz) {
    auto e = makeEngine();
    const Biquad& cm = e->califMidBoost;
    const Biquad& cl = e->cabinetLowpass2;
    // The figures obey relations that help when checking a new set. inputHighpass has b1 = -b0, a
    // zero at DC, and b0 = (1 - a1) / 2, unity gain at Nyquist. cabinetLowpass2 has b1 = 2 * b0, a
    // double zero at Nyquist. preShelf, califMidBoost and cabinetLowpass2 have unity gain at DC.
    const CoefficientCase cases[] = {
        {"inputHighpass",
         {e->inputHighpass.b0, e->inputHighpass.b1, e->inputHighpass.a1},
         {0.9995267392333176, -0.9995267392333176, -0.9990534784666351}},
        {"preShelf",
         {e->preShelf.b0, e->preShelf.b1, e->preShelf.a1},
         {5.500119684034149, -5.4801723450091755, -0.9800526609750259}},
        {"califMidBoost",
         {cm.b0, cm.b1, cm.b2, cm.a1, cm.a2},
         {2.8424978678426975, -1.7069091775366707, -1.1250142075923706, -1.7069091775366707,
          0.7174836602503271}},
        {"cabinetLowpass2",
         {cl.b0, cl.b1, cl.b2, cl.a1, cl.a2},
         {0.033995459729576724, 0.06799091945915345, 0.033995459729576724, -1.4332276953884968,
          0.5692095343068037}},
    };
    // The comparison is exact, so merely reordering the arithmetic of a design can fail here while
    // its response stays practically the same.
    for (const CoefficientCase& c : cases)
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.actual[i], c.expected[i]) << c.name << " coefficient " << i;
}

TEST(FixedSections, InputHighpassPoleNearUnitCircleAt16x) {
    auto e = makeEngine(16);
    // At 48 kHz the pole lies about 9.5e-4 inside the unit circle; at sixteen times the rate the
    // distance shrinks to a sixteenth, about 5.9e-5. The tolerance is half a unit of the last
    // digit given.
    EXPECT_NEAR(e->inputHighpass.a1, -0.99994082, 5e-9);
}

// Classic with Higain or Clean carries a single real section: the second is an
// exact pass-through, and the first-order sections stored in biquads have
// b2 = a2 = 0.
TEST(FixedSections, PassThroughAndFirstOrderMicrophoneSections) {
    auto e = makeEngine(16);
    // Hot is left out because Classic/Hot has a real filter as its second section.
    for (int mod : {kModHigain, kModClean}) {
        e->mic = 2;
        e->mod = mod;
        e->updateVoicing();
        // Bound after updateVoicing(), since the call may point micFilter2 at another section.
        const Biquad& s = *e->micFilter2;
        EXPECT_EQ(s.b0, 1.0) << "mod " << mod;
        EXPECT_EQ(s.b1, 0.0);
        EXPECT_EQ(s.b2, 0.0);
        EXPECT_EQ(s.a1, 0.0);
        EXPECT_EQ(s.a2, 0.0);
    }
    e->mic = 2;
    e->mod = kModClean;
    e->updateVoicing();
    EXPECT_EQ(e->micFilter1->b2, 0.0);
    EXPECT_EQ(e->micFilter1->a2, 0.0);
    // Only the microphone changes here; mod is still kModClean from the lines above, which makes
    // this the Edge/Clean pair.
    e->mic = 0;
    e->updateVoicing();
    EXPECT_EQ(e->micFilter2->b2, 0.0) << "Edge/Clean second section is first order";
    EXPECT_EQ(e->micFilter2->a2, 0.0);
}

// Redesign at another rate rewrites coefficients but keeps histories.
TEST(FixedSections, RedesignKeepsHistories) {
    auto e = makeEngine();
    // The planted values cover both section types and both history lanes: a biquad output in lane
    // 0 and a first-order input in lane 1.
    e->califMidBoost.y1[0] = 0.25;
    e->inputHighpass.x1[1] = -0.5;
    e->oversampleFactor = 16;
    e->updateAll();
    EXPECT_EQ(e->califMidBoost.y1[0], 0.25);
    EXPECT_EQ(e->inputHighpass.x1[1], -0.5);
    // Clears the histories but designs nothing: a1 keeps its 16x value below, where a return to
    // the 48 kHz design would show -0.99905.
    e->reset();
    EXPECT_EQ(e->califMidBoost.y1[0], 0.0);
    EXPECT_EQ(e->inputHighpass.x1[1], 0.0);
    EXPECT_NEAR(e->inputHighpass.a1, -0.99994082, 5e-9) << "reset keeps coefficients";
}

// ---- Knob tapers ----

TEST(Tapers, PotTaperPublishedValuesAndSinglePrecision) {
    auto e = makeEngine();
    EXPECT_EQ(e->potTaper[0], 0.0);
    EXPECT_EQ(e->potTaper[50], 0.5);
    EXPECT_EQ(e->potTaper[100], 1.0);
    // Entries 25 and 75 add up to 1 because the arctangent curve is symmetric about the centre.
    // For 25 the formula gives 0.5 + atan(-1.5) / (2 * atan(3)) = 0.5 - 0.39342 = 0.10658.
    EXPECT_NEAR(e->potTaper[25], 0.10658216, 5e-9);
    EXPECT_NEAR(e->potTaper[75], 0.89341784, 5e-9);
    for (int i = 0; i <= 100; ++i) {
        const double v = e->potTaper[i];
        // The table holds doubles, but each entry must survive a round trip through float
        // unchanged. A taper computed purely in double precision would fail this although it is
        // closer to the formula, hence the 2e-7 allowance below.
        EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v) << "entry " << i << " is a float";
        const double exact = 0.5 + std::atan(3.0 * (2.0 * i / 100.0 - 1.0)) / (2.0 * std::atan(3.0));
        EXPECT_NEAR(v, exact, 2e-7) << "entry " << i;
    }
}

TEST(Tapers, GainTaperIsFortyDecibelsOfExponentialSteps) {
    auto e = makeEngine();
    // Entry 0 departs from the exponential law, which would give 0.01 there, so it is tested alone
    // and the loop starts at 1.
    EXPECT_EQ(e->gainTaper[0], 0.0) << "Level and Drive 0 are silence";
    for (int i = 1; i <= 100; ++i)
        EXPECT_LT(relativeError(e->gainTaper[i], 0.01 * std::pow(100.0, i / 100.0)), 1e-13)
            << "entry " << i;
    EXPECT_NEAR(e->gainTaper[1], 0.01047, 5e-6);
    // Each step multiplies the gain by 100^(1/100), about 1.047 or 0.4 dB; fifty steps up from
    // 0.01 make 0.1 and a hundred make 1.
    EXPECT_NEAR(e->gainTaper[50], 0.1, 1e-14);
    EXPECT_NEAR(e->gainTaper[100], 1.0, 1e-13);
}

// ---- Tone stack ----

TEST(ToneStack, CoefficientsAt48kHzKnobsCentred) {
    auto e = makeEngine();
    // With default arguments the design is already in the active set. Tests that call
    // updateToneStack() without running samples must read the other set, 1 - toneActive.
    const ToneStackSet& t = e->toneStack[e->toneActive];
    // Ascending powers of z^-1. The b values sum to zero within rounding, since the network blocks
    // DC.
    const double b[6] = {-0.9881512889065708, 4.741845312636016,  -9.098405714181983,
                         8.725363479430676,   -4.1821365462034334, 0.801484757225295};
    const double a[5] = {-4.775961402393393, 9.119298335875428, -8.70172058904866,
                         4.149395216756623, -0.7910115545098689};
    for (int i = 0; i < 6; ++i) EXPECT_LT(relativeError(t.b[i], b[i]), 1e-13) << "b" << i;
    for (int i = 0; i < 5; ++i) EXPECT_LT(relativeError(t.a[i], a[i]), 1e-13) << "a" << i + 1;
}

struct ToneCase {
    int low, high;
    double db[7];  // analog magnitude at kToneHz
};
constexpr double kToneHz[7] = {20, 50, 100, 1000, 3000, 10000, 20000};
// Each knob mainly moves its own end of the band: turning High from 50 to 0 with Low at 50 changes
// 20 Hz by only 0.07 dB but lowers 20 kHz by 19.66 dB.
const ToneCase kToneCases[] = {
    {50, 50, {-5.25, -2.72, -2.15, -0.69, -0.13, -0.01, 0.00}},
    {0, 0, {-22.90, -18.24, -13.78, -5.95, -12.88, -18.62, -19.67}},
    {100, 100, {2.01, 6.79, 6.94, 4.00, 11.59, 18.14, 19.51}},
    {50, 0, {-5.18, -2.30, -1.46, -6.09, -12.93, -18.61, -19.66}},
    {50, 100, {-5.33, -3.11, -2.74, 4.00, 11.55, 18.10, 19.49}},
    {0, 50, {-23.01, -18.49, -13.94, -1.96, -0.29, -0.03, -0.01}},
    {100, 50, {2.08, 7.01, 7.12, 0.92, 0.13, 0.01, 0.00}},
};

// Takes knob positions from 0 to 100 and reads only the taper table of the engine, so the engine's
// own low and high settings play no part.
Complex toneAnalogResponse(const AmpEngine& e, int low, int high, double f) {
    double n[kToneStackOrder + 1], d[kToneStackOrder + 1];
    // High comes before Low here, the reverse of this helper's own parameters; both are tapered
    // values, not positions. The arrays receive ascending powers of s, constant term first.
    toneStackAnalog(e.potTaper[high], e.potTaper[low], n, d);
    const Complex s(0.0, 2.0 * kPi * f);
    Complex num = 0.0, den = 0.0, p = 1.0;
    for (int k = 0; k <= kToneStackOrder; ++k) {
        num += n[k] * p;
        den += d[k] * p;
        p *= s;
    }
    return num / den;
}

// The analog network follows the published Low/High response table.
TEST(ToneStack, AnalogResponseTable) {
    auto e = makeEngine();
    // The tolerance is half of the last printed digit, 0.01 dB, plus a little slack.
    for (const ToneCase& c : kToneCases)
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(dB(toneAnalogResponse(*e, c.low, c.high, kToneHz[i])), c.db[i], 0.0051)
                << "Low " << c.low << " High " << c.high << " at " << kToneHz[i] << " Hz";
}

// Naive bilinear image of the analog network in extended precision: the
// polynomials N(s) and D(s) with s = K (1 - w) / (1 + w), w = z^-1, cleared of
// (1 + w)^5, expanded by repeated polynomial products.
void naiveToneStackDesign(const AmpEngine& e, int low, int high, double rate, long double b[6],
                          long double a[5]) {
    double n[kToneStackOrder + 1], d[kToneStackOrder + 1];
    toneStackAnalog(e.potTaper[high], e.potTaper[low], n, d);
    const long double k = 2.0L * rate;
    long double num[6] = {}, den[6] = {};
    // Each power of s contributes its own expanded polynomial, scaled by its analog coefficient,
    // to the numerator and denominator sums.
    for (int power = 0; power <= 5; ++power) {
        long double poly[6] = {1.0L};  // K^power (1 - w)^power (1 + w)^(5 - power)
        // Multiplies in five linear factors, the first `power` of them (1 - w) and the rest (1 +
        // w). For power = 1 the result is 1, 3, 2, -2, -3, -1.
        for (int f = 0; f < 5; ++f) {
            long double next[6] = {};
            const long double sign = f < power ? -1.0L : 1.0L;
            for (int j = 0; j < 6; ++j) {
                next[j] += poly[j];
                // The guard drops nothing: before the fifth factor the degree is at most 4, so
                // poly[5] is still zero.
                if (j + 1 < 6) next[j + 1] += sign * poly[j];
            }
            for (int j = 0; j < 6; ++j) poly[j] = next[j];
        }
        long double kp = 1.0L;
        for (int i = 0; i < power; ++i) kp *= k;
        for (int j = 0; j < 6; ++j) {
            num[j] += n[power] * kp * poly[j];
            den[j] += d[power] * kp * poly[j];
        }
    }
    // Dividing by den[0] makes the leading denominator coefficient 1, the form ToneStackSet
    // assumes; a[j - 1] then lines up with t.a.
    for (int j = 0; j < 6; ++j) b[j] = num[j] / den[0];
    for (int j = 1; j < 6; ++j) a[j - 1] = den[j] / den[0];
}

// The designed standby section has the coefficients of the naive bilinear
// image at both running rates, and at the Nyquist frequency it shows the
// published treble limit of the network (with Low away from its end, where the
// fifth-order terms vanish).
TEST_P(RunningRate, ToneStackDesignIsBilinearImage) {
    const int factor = GetParam();
    auto e = makeEngine(factor);
    const double rate = factor * 48000.0;
    for (const ToneCase& c : kToneCases) {
        e->low = c.low;
        e->high = c.high;
        e->updateToneStack();
        // No samples run in this test, so the sets never swap and every redesign lands in this
        // same standby slot.
        const ToneStackSet& t = e->toneStack[1 - e->toneActive];
        long double b[6], a[5];
        naiveToneStackDesign(*e, c.low, c.high, rate, b, a);
        for (int j = 0; j < 6; ++j)
            EXPECT_LT(relativeError(t.b[j], static_cast<double>(b[j])), 1e-12)
                << "Low " << c.low << " High " << c.high << " b" << j;
        for (int j = 0; j < 5; ++j)
            EXPECT_LT(relativeError(t.a[j], static_cast<double>(a[j])), 1e-12)
                << "Low " << c.low << " High " << c.high << " a" << j + 1;
        // DC is blocked: the numerator vanishes at z = 1.
        double dc = 0.0;
        // At z = 1 every power of z^-1 is 1, so the numerator is simply the sum of the b
        // coefficients.
        for (double bj : t.b) dc += bj;
        EXPECT_NEAR(dc, 0.0, 1e-9) << "Low " << c.low << " High " << c.high;
    }
    struct Limit {
        int high;
        double value;
    };
    // The loop above ends with Low at 100, an end position, so it is brought back to the centre
    // before the Nyquist limits are read.
    e->low = 50;
    // Nyquist is the image of infinite analog frequency, so the limits are the same at both rates.
    // In magnitude they are 0 dB, about +20.1 dB and about -20.1 dB; the minus signs mean inverted
    // polarity.
    for (const Limit& l : {Limit{50, -1.0}, Limit{100, -10.09}, Limit{0, -0.0991}}) {
        e->high = l.high;
        e->updateToneStack();
        const Complex nyquist = response(e->toneStack[1 - e->toneActive], Complex(-1.0, 0.0));
        EXPECT_NEAR(nyquist.real(), l.value, std::fabs(l.value) * 1e-3) << "High " << l.high;
    }
}

TEST(ToneStack, DesignArmsChangeOverAndClearsStandby) {
    auto e = makeEngine(16);
    EXPECT_EQ(e->toneFadeCount, 64 * 16) << "updateAll re-arms the change-over";
    // The reference stays valid for the whole test: updateToneStack() rewrites the standby set
    // without swapping the two.
    ToneStackSet& standby = e->toneStack[1 - e->toneActive];
    standby.x[2][1] = 3.0;
    standby.y[4][0] = -2.0;
    // Imitates a change-over that is almost finished, to show that a new design restarts the full
    // count of 1024 instead of keeping the 5 calls left.
    e->toneFadeCount = 5;
    e->updateToneStack();
    EXPECT_EQ(e->toneFadeCount, 64 * 16);
    EXPECT_EQ(standby.x[2][1], 0.0);
    EXPECT_EQ(standby.y[4][0], 0.0);
}

// ---- Analyzer ----

TEST(Analyzer, GridPublishedEntriesAndFormula) {
    struct GridCase {
        int factor;
        float first, last;
    };
    for (const GridCase& c :
         {GridCase{1, 6.853887953184312e-6f, 3.732050895690918f},
          GridCase{16, 2.6773015804337774e-8f, 0.026713335886597633f}}) {
        float grid[kAnalyzerPoints];
        fillAnalyzerGrid(grid, 48000.0f, c.factor);
        EXPECT_FLOAT_EQ(grid[0], c.first) << "factor " << c.factor;
        EXPECT_FLOAT_EQ(grid[kAnalyzerPoints - 1], c.last) << "factor " << c.factor;
        for (int k = 0; k < kAnalyzerPoints; ++k) {
            // Entries are spaced logarithmically from 20 Hz at k = 0 to 20 kHz at k = 181. The
            // grid stores 4 * sin^2(w / 2) instead of the frequency: at 20 kHz and 48 kHz the half
            // angle is 75 degrees, giving 3.732.
            const double f = 20.0 * std::pow(1000.0, k / 181.0);
            const double s = std::sin(kPi * f / (c.factor * 48000.0));
            // The tolerance scales with the entry because at factor 1 the values span more than
            // five decades; a fixed one would be too loose in the bass or too tight in the treble.
            EXPECT_NEAR(grid[k], 4.0 * s * s, 4.0 * s * s * 1e-6) << "entry " << k;
        }
    }
}

// PRE and POST of the state after construction (48 kHz, Calif, Hot, Edge).
TEST(Analyzer, PreAndPostCheckValues) {
    auto e = makeEngine();
    float grid[kAnalyzerPoints];
    fillAnalyzerGrid(grid, 48000.0f, 1);
    struct Point {
        int k;
        double pre, post;
    };
    // The four entries lie at 20 Hz, about 197 Hz, about 2.03 kHz and 20 kHz.
    for (const Point& p : {Point{0, 24.50, -27.09}, Point{60, 73.85, -20.86},
                           Point{121, 78.29, -29.63}, Point{181, 32.88, -106.30}}) {
        EXPECT_NEAR(e->responseAt(kResponsePre, grid[p.k]), p.pre, 0.0051) << "entry " << p.k;
        EXPECT_NEAR(e->responseAt(kResponsePost, grid[p.k]), p.post, 0.0051) << "entry " << p.k;
    }
}

// The curves are sums of the visited sections' magnitudes; a naive complex
// evaluation of the same sections at the grid's frequencies agrees.
TEST(Analyzer, CurvesFollowVoicingLikeNaiveEvaluation) {
    auto e = makeEngine();
    float grid[kAnalyzerPoints];
    fillAnalyzerGrid(grid, 48000.0f, 1);
    for (int amp : {kCalif, kBrit, kTweed}) {
        for (int mod : {kModHot, kModHigain, kModClean}) {
            e->ampModel = amp;
            e->mod = mod;
            e->mic = 1;
            e->updateVoicing();
            for (int k : {0, 50, 100, 150, 181}) {
                const double f = 20.0 * std::pow(1000.0, k / 181.0);
                // Uses the plain digital angle, without the warping of zInverseAtAnalog(), because
                // the grid entries are built from actual frequencies at the running rate.
                const Complex zi = std::polar(1.0, -2.0 * kPi * f / 48000.0);
                double pre = dB(response(e->inputHighpass, zi));
                // Tweed replaces both the shelf and the highpass with its own two filters, then
                // shares the Brit mid boost in the next stage.
                if (amp == kTweed)
                    pre += dB(response(e->tweedFilter1, zi)) + dB(response(e->tweedFilter2, zi));
                else
                    pre += dB(response(e->preShelf, zi)) +
                           dB(response(amp == kBrit ? e->britHighpass : e->califHighpass, zi));
                pre += dB(response(amp == kCalif ? e->califMidBoost : e->britMidBoost, zi));
                pre += dB(response(mod == kModClean ? e->cleanStageFilter : e->hotStageFilter, zi));
                const double post =
                    dB(response(e->cabinetShelf, zi)) + dB(response(e->cabinetLowpass1, zi)) +
                    dB(response(e->cabinetLowpass2, zi)) + dB(response(*e->micFilter1, zi)) +
                    dB(response(*e->micFilter2, zi));
                const std::string where =
                    "amp " + std::to_string(amp) + " mod " + std::to_string(mod) + " entry " +
                    std::to_string(k);
                EXPECT_NEAR(e->responseAt(kResponsePre, grid[k]), pre, 1e-3) << where;
                EXPECT_NEAR(e->responseAt(kResponsePost, grid[k]), post, 1e-3) << where;
                // The flags combine with OR, and since the curves are in decibels the joint
                // response is the sum of the two.
                EXPECT_NEAR(e->responseAt(kResponsePre | kResponsePost, grid[k]), pre + post, 1e-3)
                    << where;
            }
        }
    }
}

TEST(Analyzer, SpeakerOffHotHigainAndToneKnobs) {
    auto e = makeEngine();
    float grid[kAnalyzerPoints];
    fillAnalyzerGrid(grid, 48000.0f, 1);
    for (int k = 0; k < kAnalyzerPoints; k += 30) {
        const double x = grid[k];
        // The end of the loop body leaves Higain with the speaker off, so the Hot/Edge baseline is
        // selected again for each grid entry.
        e->mod = kModHot;
        e->mic = 0;
        e->updateVoicing();
        const double preHot = e->responseAt(kResponsePre, x);
        const double postHot = e->responseAt(kResponsePost, x);
        e->low = 10;
        e->high = 90;
        e->updateToneStack();
        EXPECT_EQ(e->responseAt(kResponsePre, x), preHot) << "tone knobs leave PRE alone";
        EXPECT_EQ(e->responseAt(kResponsePost, x), postHot) << "tone knobs leave POST alone";
        e->mod = kModHigain;
        e->updateVoicing();
        EXPECT_EQ(e->responseAt(kResponsePre, x), preHot) << "Hot and Higain share PRE, entry " << k;
        // Below about 2 kHz the two Edge pairs nearly coincide: the microphone table gives totals
        // of -17.2 and -17.8 dB at 1 kHz, less than the 1 dB demanded here. At 10 kHz they are
        // -3.5 and -11.1 dB.
        if (k >= 120) {
            EXPECT_GT(std::fabs(e->responseAt(kResponsePost, x) - postHot), 1.0)
                << "Hot and Higain differ in POST, entry " << k;
        }
        e->mic = kSpeakerOff;
        e->updateVoicing();
        // Speaker off reports a flat constant of exactly -26.0, not a computed level; 20 *
        // log10(0.05) would be about -26.02 and fail this equality.
        EXPECT_EQ(e->responseAt(kResponsePost, x), -26.0) << "entry " << k;
    }
}

}  // namespace
