// Portable exp, log, pow and atan: error in ulps against an extended-precision
// reference (x86-64 long double, 11 bits beyond double) and distance from
// glibc, on dense grids and seeded random samples over the ranges the design
// uses and beyond; exact values where mathematics fixes them.
#include "engine/portable_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace ambrix;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Size of one unit in the last place at the double nearest to v (subnormal
// spacing 2^-1074 at the bottom).
long double ulpAt(long double v) {
    // The reference is narrowed first, so the spacing is that of doubles: 1.0 gives 2^-52 and 0.75
    // gives 2^-53. A reference just under a power of two may round up to it and takes the wider
    // spacing above.
    const double d = std::fabs(static_cast<double>(v));
    // Zero lands here too, so the result is nonzero for the division in measure, and ilogb does
    // not see a zero.
    if (d < DBL_MIN) return std::ldexp(1.0L, -1074);
    return std::ldexp(1.0L, std::ilogb(d) - 52);
}

// Doubles ordered as integers: adjacent doubles differ by one.
std::int64_t ordinal(double x) {
    std::int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // A negative double has its sign bit set, so its bits read as the minimum integer plus its
    // magnitude; the subtraction turns that into minus the magnitude. -0.0 becomes 0, the same as
    // +0.0, and -2^-1074 becomes -1, so distances stay right across zero. The difference lies
    // between the minimum plus one and 0 and cannot overflow.
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

// Running worst cases over one or more sweeps. A test that wants a separate verdict for a range
// must start a fresh record, since nothing resets the fields.
struct ErrorStats {
    long double worstUlp = 0.0L;  // against the extended reference
    double worstAt = 0.0;
    std::int64_t worstLibDistance = 0;  // against glibc, in whole ulps
    int samples = 0;
    int differFromLib = 0;
};

// One function under test: the portable version, glibc's, and the reference.
struct Subject {
    std::function<double(double)> portable;
    std::function<double(double)> library;
    // Takes the same double as the other two, so the widening of the argument is exact and only
    // the evaluation itself is rounded.
    std::function<long double(double)> reference;
};

// Only the infinite case is asserted here; finite errors are merely gathered, and it is report
// that holds them to the bounds. A sweep without a closing report checks little.
void measure(const Subject& s, double x, ErrorStats& stats) {
    const double got = s.portable(x);
    const double lib = s.library(x);
    const long double ref = s.reference(x);
    ++stats.samples;
    // Both are tested because long double has the wider range: for exp(709.79) the reference is
    // still finite while glibc returns infinity. An ulp error against an infinite value has no
    // meaning, so equality is demanded instead, and the point counts in samples only.
    if (std::isinf(ref) || std::isinf(lib)) {
        EXPECT_EQ(got, lib) << "overflow agrees at x = " << x;
        return;
    }
    // The subtraction runs in extended precision, or the fraction of an ulp being measured would
    // be rounded away.
    const long double err = std::fabs(static_cast<long double>(got) - ref) / ulpAt(ref);
    if (err > stats.worstUlp) {
        stats.worstUlp = err;
        stats.worstAt = x;
    }
    const std::int64_t distance = std::llabs(ordinal(got) - ordinal(lib));
    if (distance != 0) ++stats.differFromLib;
    if (distance > stats.worstLibDistance) stats.worstLibDistance = distance;
}

// Dense uniform grid over [lo, hi], then uniform random samples (fixed seed).
void sweepLinear(const Subject& s, double lo, double hi, int count, ErrorStats& stats) {
    // With count = 200000 this gives 200001 grid points, and the random pass adds 200000 more.
    for (int i = 0; i <= count; ++i) measure(s, lo + (hi - lo) * i / count, stats);
    // The generator is rebuilt on each call, so a failure repeats on the next run and sweeps of
    // different ranges stretch the same sequence.
    std::mt19937_64 rng(0x5eed1234);
    std::uniform_real_distribution<double> pick(lo, hi);
    for (int i = 0; i < count; ++i) measure(s, pick(rng), stats);
}

// Same for positive ranges spread evenly in the logarithm, plus random bit
// patterns of every binade between lo and hi.
void sweepLogarithmic(const Subject& s, double lo, double hi, int count, ErrorStats& stats) {
    // lo must be positive, for the logarithm here and for the bit patterns below. Rounding in the
    // exp that builds x does no harm, as all three functions get the same x.
    const double a = std::log(lo), b = std::log(hi);
    for (int i = 0; i <= count; ++i) measure(s, std::exp(a + (b - a) * i / count), stats);
    std::mt19937_64 rng(0x10991234);
    std::uniform_real_distribution<double> pick(a, b);
    for (int i = 0; i < count; ++i) measure(s, std::exp(pick(rng)), stats);
    std::int64_t first, last;
    std::memcpy(&first, &lo, sizeof first);
    std::memcpy(&last, &hi, sizeof last);
    // Positive doubles grow with their bit patterns, so integers from first to last are exactly
    // the doubles from lo to hi. Each whole binade holds 2^52 patterns and is equally likely.
    std::uniform_int_distribution<std::int64_t> bits(first, last);
    for (int i = 0; i < count; ++i) {
        const std::int64_t pattern = bits(rng);
        double x;
        std::memcpy(&x, &pattern, sizeof x);
        measure(s, x, stats);
    }
}

void report(const char* what, const ErrorStats& stats, long double ulpBound) {
    EXPECT_LT(stats.worstUlp, ulpBound) << what << ": worst at x = " << stats.worstAt;
    // One ulp is allowed because near a midpoint two good results can be neighbours: with a true
    // value of 10.49 ulps, glibc may give 10 and the portable code 11, an error of only 0.51.
    EXPECT_LE(stats.worstLibDistance, 1) << what << ": distance from glibc";
    std::printf("%-34s max %.4Lf ulp (at %.17g), %d of %d differ from glibc by <= %lld ulp\n", what,
                stats.worstUlp, stats.worstAt, stats.differFromLib, stats.samples,
                static_cast<long long>(stats.worstLibDistance));
}

// Bounds the tests hold the functions to, just above the measured worst
// cases (exp 0.516, log 0.501, atan 0.502, pow 0.520 ulp).
constexpr long double kOneFunctionBound = 0.53L;
constexpr long double kPowBound = 0.53L;
// Points per pass, not per test: a linear sweep measures twice this plus one, a logarithmic sweep
// three times this plus one.
constexpr int kSamples = 200000;

// The cast selects the long double overload; without it the reference would be no more precise
// than the library value.
const Subject kExp{portableExp, [](double x) { return std::exp(x); },
                   [](double x) { return std::exp(static_cast<long double>(x)); }};
const Subject kLog{portableLog, [](double x) { return std::log(x); },
                   [](double x) { return std::log(static_cast<long double>(x)); }};
const Subject kAtan{portableAtan, [](double x) { return std::atan(x); },
                    [](double x) { return std::atan(static_cast<long double>(x)); }};

// y is captured by value, so the returned Subject stays usable after this call ends.
Subject powWithExponent(double y) {
    return {[y](double x) { return portablePow(x, y); }, [y](double x) { return std::pow(x, y); },
            [y](double x) { return std::pow(static_cast<long double>(x), static_cast<long double>(y)); }};
}

TEST(PortableMath, ExpAcrossItsWholeRange) {
    ErrorStats stats;
    // At -745.2 the true value is about 0.47 of the smallest subnormal, so a result of 0 scores
    // 0.47 ulp and stays within the bound.
    sweepLinear(kExp, -745.2, 709.79, kSamples, stats);  // both ends: 0 and inf reached
    report("exp -745 .. 709.8", stats, kOneFunctionBound);
}

TEST(PortableMath, ExpNearZeroAndInTheTubeRange) {
    ErrorStats stats;
    sweepLinear(kExp, -17.0, 17.0, kSamples, stats);  // logistic and softplus arguments
    sweepLinear(kExp, -1e-6, 1e-6, kSamples / 10, stats);
    report("exp -17 .. 17 and near 0", stats, kOneFunctionBound);
}

TEST(PortableMath, ExpWithSubnormalResults) {
    ErrorStats stats;
    // ln DBL_MIN is about -708.396, so the results all fall below DBL_MIN and ulpAt gives the
    // fixed spacing 2^-1074.
    sweepLinear(kExp, -745.13, -708.4, kSamples, stats);
    report("exp subnormal results", stats, kOneFunctionBound);
}

TEST(PortableMath, LogFromSubnormalsToMax) {
    ErrorStats stats;
    // Random bit patterns hit subnormals only about once in 2047 draws; the two logarithmic passes
    // put some 2.5% of their points there.
    sweepLogarithmic(kLog, 0x1p-1074, DBL_MAX, kSamples, stats);
    report("log 2^-1074 .. DBL_MAX", stats, kOneFunctionBound);
}

TEST(PortableMath, LogNearOne) {
    ErrorStats stats;
    sweepLinear(kLog, 0.5, 2.0, kSamples, stats);
    // The result shrinks towards zero here and its ulp with it: log(1 + 1e-9) is about 1e-9, with
    // an ulp of 2^-82. An absolute error of 2^-53, about half an ulp for a result near 1, would be
    // 2^29 ulps.
    sweepLinear(kLog, 1.0 - 1e-9, 1.0 + 1e-9, kSamples / 10, stats);
    sweepLinear(kLog, 1.0, 1.0 + 1e6 * DBL_EPSILON, kSamples / 10, stats);  // 1 + e^d for very negative d
    report("log near 1", stats, kOneFunctionBound);
}

TEST(PortableMath, PowOverTheTubeExponents) {
    // The triode law raises bases of 1e-6 .. 1e6 to the three tube exponents
    // and to those exponents minus one; 0.3 and 1.5 bracket them.
    const double exponents[] = {0.3, 0.4, 1.0 / 3.0, 0.234, 1.234, 1.3, 1.4, 1.5, 0.5, 0.9999};
    for (double y : exponents) {
        // Fresh for each exponent, so a bad one is reported by name and not hidden behind the
        // others.
        ErrorStats stats;
        sweepLogarithmic(powWithExponent(y), 1e-6, 1e6, kSamples / 4, stats);
        char what[64];
        std::snprintf(what, sizeof what, "pow x^%g, x 1e-6 .. 1e6", y);
        report(what, stats, kPowBound);
    }
}

TEST(PortableMath, PowRandomExponentsAndWideResults) {
    ErrorStats stats;
    std::mt19937_64 rng(0xb0a5);
    // The extremes are about 1e-300 and 1e300, inside the normal range, so these samples are
    // judged by their ulp error and not by the overflow branch.
    std::uniform_real_distribution<double> exponent(-50.0, 50.0);
    std::uniform_real_distribution<double> logBase(std::log(1e-6), std::log(1e6));
    for (int i = 0; i < kSamples; ++i) {
        const double y = exponent(rng);
        measure(powWithExponent(y), std::exp(logBase(rng)), stats);
    }
    report("pow 1e-6 .. 1e6 ^ -50 .. 50", stats, kPowBound);
}

// An error in the step compounds: one ulp, 2^-52, grows to about 2.2e-14 after a hundred
// multiplications. Hence equality here, where report would allow a neighbour.
TEST(PortableMath, PowOfTheGainTaperStepMatchesGlibcExactly) {
    // The gain taper multiplies by 100^(1/100) a hundred times.
    EXPECT_EQ(portablePow(100.0, 1.0 / 100.0), std::pow(100.0, 1.0 / 100.0));
    // The literal fixes the bits independently of the library's pow.
    EXPECT_EQ(portablePow(100.0, 1.0 / 100.0), 0x1.0c109dd4962a0p+0) << "100^0.01 rounded";
}

TEST(PortableMath, AtanOverTheTaperAndBeyond) {
    ErrorStats stats;
    sweepLinear(kAtan, -3.0, 3.0, kSamples, stats);  // pot taper arguments
    // Grid steps are 10 wide here, so nearly all points lie far out on the flat part of the curve;
    // the sweep before covers the bend.
    sweepLinear(kAtan, -1e6, 1e6, kSamples, stats);
    sweepLogarithmic(kAtan, 1e-300, 1e300, kSamples, stats);
    // sweepLogarithmic takes positive ranges only, so negative arguments are reached by negating
    // inside the functions; a worst case found here is recorded as the positive x. The lambdas
    // hold s by reference, which works because kAtan outlives the sweep; a temporary Subject would
    // not.
    sweepLogarithmic([](const Subject& s) {
        return Subject{[&s](double x) { return s.portable(-x); }, [&s](double x) { return s.library(-x); },
                       [&s](double x) { return s.reference(-x); }};
    }(kAtan), 1e-20, 1e20, kSamples / 4, stats);
    report("atan +-1e6, 1e-300 .. 1e300", stats, kOneFunctionBound);
}

struct ExactCase {
    const char* meaning;
    double got;
    double expected;
};

TEST(PortableMath, ExactValues) {
    // Hexadecimal literals state the exact bits, leaving no decimal conversion to round.
    const double e = 0x1.5bf0a8b145769p+1;          // e rounded
    const double ln2 = 0x1.62e42fefa39efp-1;        // ln 2 rounded
    const double halfPi = 0x1.921fb54442d18p+0;     // pi/2 rounded
    const double quarterPi = 0x1.921fb54442d18p-1;  // pi/4 rounded
    const ExactCase cases[] = {
        {"exp(0) = 1", portableExp(0.0), 1.0},
        {"exp(-0) = 1", portableExp(-0.0), 1.0},
        {"exp(1) = e rounded", portableExp(1.0), e},
        {"exp(ln 2 rounded) = 2 rounded", portableExp(ln2), 2.0},
        {"exp(+inf) = +inf", portableExp(kInf), kInf},
        {"exp(-inf) = 0", portableExp(-kInf), 0.0},
        {"exp just below ln DBL_MAX is finite", portableExp(709.782712893384), 0x1.fffffffffff2ap+1023},
        {"exp just above ln DBL_MAX overflows", portableExp(709.7827128933841), kInf},
        {"exp(-745.13) = smallest subnormal", portableExp(-745.13), 0x1p-1074},
        {"exp(-745.14) = 0", portableExp(-745.14), 0.0},
        {"log(1) = 0", portableLog(1.0), 0.0},
        {"log(2) = ln 2 rounded", portableLog(2.0), ln2},
        {"log(e rounded) = 1", portableLog(e), 1.0},
        {"log(0) = -inf", portableLog(0.0), -kInf},
        {"log(-0) = -inf", portableLog(-0.0), -kInf},
        {"log(+inf) = +inf", portableLog(kInf), kInf},
        {"log(2^-1074) = -1074 ln 2 rounded", portableLog(0x1p-1074), -0x1.74385446d71c3p+9},
        {"log(2^1023) = 1023 ln 2 rounded", portableLog(0x1p1023), 0x1.628b76e3a7b61p+9},
        {"pow(x, 0) = 1", portablePow(123.0, 0.0), 1.0},
        {"pow(1, y) = 1", portablePow(1.0, 1.234), 1.0},
        {"pow(4, 0.5) = 2", portablePow(4.0, 0.5), 2.0},
        {"pow(100, 0.5) = 10", portablePow(100.0, 0.5), 10.0},
        {"pow(2, 10) = 1024", portablePow(2.0, 10.0), 1024.0},
        {"pow(10, -3) = 1e-3 rounded", portablePow(10.0, -3.0), 1e-3},
        {"pow(x, 1) = x", portablePow(0.7071, 1.0), 0.7071},
        {"pow(2, -1074) = smallest subnormal", portablePow(2.0, -1074.0), 0x1p-1074},
        {"pow(0, 1.4) = 0", portablePow(0.0, 1.4), 0.0},
        {"pow(inf, 1.4) = inf", portablePow(kInf, 1.4), kInf},
        {"pow(10, 400) = inf", portablePow(10.0, 400.0), kInf},
        {"atan(0) = 0", portableAtan(0.0), 0.0},
        {"atan(1) = pi/4 rounded", portableAtan(1.0), quarterPi},
        {"atan(-1) = -pi/4 rounded", portableAtan(-1.0), -quarterPi},
        {"atan(+inf) = pi/2 rounded", portableAtan(kInf), halfPi},
        {"atan(-inf) = -pi/2 rounded", portableAtan(-kInf), -halfPi},
        {"atan(1e300) = pi/2 rounded", portableAtan(1e300), halfPi},
        {"atan(1e-300) = 1e-300", portableAtan(1e-300), 1e-300},
        {"atan(sqrt 3 rounded down) = pi/3 less 1.3e-16, rounded", portableAtan(0x1.bb67ae8584caap+0),
         0x1.0c152382d7365p+0},
    };
    // The comparison treats -0 and +0 as equal and NaN as unequal to itself, so those results need
    // the separate checks below.
    for (const ExactCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.meaning;

    EXPECT_TRUE(std::signbit(portableAtan(-0.0))) << "atan(-0) = -0";
    EXPECT_TRUE(std::isnan(portableExp(std::nan("")))) << "exp(NaN)";
    EXPECT_TRUE(std::isnan(portableLog(-1.0))) << "log of a negative number";
    EXPECT_TRUE(std::isnan(portableAtan(std::nan("")))) << "atan(NaN)";
    EXPECT_TRUE(std::isnan(portablePow(-2.0, 0.5))) << "pow of a negative base";
}

}  // namespace
