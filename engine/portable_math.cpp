// Each function reduces its argument exactly (or into a pair of doubles whose
// sum is exact to about 2^-100), evaluates a short series on the reduced
// interval, and folds every small correction into one tail that is added to
// the leading term last, so that the only sizeable error is that final
// rounding. Pairs of doubles (head + tail) are formed with the classic
// error-free sum and the split product, which need nothing beyond IEEE
// rounding to nearest.
#include "engine/portable_math.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace ambrix {

namespace {

// A value carried as the unevaluated sum hi + lo, |lo| small against |hi|.
struct Pair {
    double hi;
    double lo;
};

// hi + lo == a + b exactly, whatever the magnitudes.
Pair twoSum(double a, double b) {
    const double s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    return {s, (a - aPart) + (b - bPart)};
}

// hi + lo == a + b exactly, provided |a| >= |b| or a == 0.
Pair fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// 2^27 + 1: multiplying by it and subtracting splits a double into two halves
// of at most 26 significant bits each, whose products are exact.
constexpr double kSplitter = 134217729.0;

Pair split(double a) {
    const double c = kSplitter * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// hi + lo == a * b exactly (no overflow: |a|, |b| well below 2^996).
Pair twoProduct(double a, double b) {
    const double p = a * b;
    const Pair sa = split(a);
    const Pair sb = split(b);
    const double err = ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo;
    return {p, err};
}

std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double fromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// IEEE double layout: 52 fraction bits, exponent bias 1023.
constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

// 2^k for a normal exponent, -1022 <= k <= 1023.
double powerOfTwo(int k) {
    return fromBits(static_cast<std::uint64_t>(k + kExponentBias) << kFractionBits);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Smallest normal double, 2^-1022.
constexpr double kMinNormal = 0x1p-1022;

// --- exp -------------------------------------------------------------------

// 1/ln 2, rounded; only picks the multiple of ln 2 to remove, so its error
// merely widens the reduced interval by a hair.
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
// ln 2 cut to 32 fraction bits: k * kExpLn2Hi is exact for |k| < 2^20.
constexpr double kExpLn2Hi = 0x1.62e42feep-1;
// ln 2 - kExpLn2Hi, rounded (their sum is ln 2 to about 2^-86).
constexpr double kExpLn2Lo = 0x1.a39ef35793c76p-33;
// e^x overflows above ln(DBL_MAX) = 709.78271289338400; this bound lies a
// little beyond it so that the last finite results are still computed.
constexpr double kExpOverflowBound = 709.79;
// e^x rounds to +0 below ln(2^-1075) = -745.13321910194122; bound just beyond.
constexpr double kExpUnderflowBound = -745.2;

// 1/n! for n = 3 .. 14: e^r - 1 - r - r^2/2 = r^3 (1/3! + r/4! + ...). On
// |r| <= ln2/2 the first omitted term, r^15/15!, is below 1e-19.
constexpr double kExpTaylor[] = {
    1.0 / 6.0,          1.0 / 24.0,          1.0 / 120.0,        1.0 / 720.0,
    1.0 / 5040.0,       1.0 / 40320.0,       1.0 / 362880.0,     1.0 / 3628800.0,
    1.0 / 39916800.0,   1.0 / 479001600.0,   1.0 / 6227020800.0, 1.0 / 87178291200.0,
};
constexpr int kExpTaylorCount = sizeof kExpTaylor / sizeof kExpTaylor[0];
// Adding and removing 2^52 rounds a value in [0, 2^52] to an integer;
// 1.5 * 2^52 does the same for values of either sign below 2^51.
constexpr double kIntegerShifter = 0x1p52;
constexpr double kSignedIntegerShifter = 0x1.8p52;
// 2^-1074, the subnormal spacing.
constexpr double kSubnormalQuantum = 0x1p-1074;

// e^(xh + xl) with |xl| <= ulp(xh) / 2 (xl = 0 for a plain argument).
double expOfPair(double xh, double xl) {
    if (xh != xh) return xh;
    if (xh > kExpOverflowBound) return kInfinity;
    if (xh < kExpUnderflowBound) return 0.0;

    // x = k ln2 + r with |r| <= ln2/2 (plus a hair).
    const double t = xh * kInvLn2;
    const int k = static_cast<int>(t < 0.0 ? t - 0.5 : t + 0.5);
    const double kd = k;
    const double reducedHead = xh - kd * kExpLn2Hi;  // exact: both within 2x of each other
    const Pair r = twoSum(reducedHead, -(kd * kExpLn2Lo));
    const double rl = r.lo + xl;  // e^(r.hi + rl) = e^r.hi (1 + rl), rl below 2^-43

    // e^r = 1 + r + r^2/2 + cubic: the first three exactly as pairs, so that
    // the only rounding of consequence is the final one.
    double series = kExpTaylor[kExpTaylorCount - 1];
    for (int i = kExpTaylorCount - 2; i >= 0; --i) series = kExpTaylor[i] + r.hi * series;
    const Pair square = twoProduct(r.hi, r.hi);
    const double cubic = r.hi * square.hi * series;
    const Pair linear = fastTwoSum(1.0, r.hi);                  // |r| < 1
    const Pair lead = fastTwoSum(linear.hi, 0.5 * square.hi);  // r^2/2 < 0.07 < 1 + r
    const double expR = 1.0 + (r.hi + (0.5 * square.hi + cubic));  // e^r to a few ulp, for rl only
    const double tail = lead.lo + ((linear.lo + 0.5 * square.lo) + (cubic + rl * expR));

    if (k < -1022 || (k == -1022 && lead.hi + tail < 1.0)) {
        // Subnormal result: round lead + tail to a multiple of 2^-1074 at once
        // (rounding m first and scaling after could round twice). Both
        // scalings are exact; the integer parts stay below 2^52.
        const double scale = powerOfTwo(k + 1074);  // k + 1074 >= -1
        const double a = lead.hi * scale;
        const double b = tail * scale;
        const double whole = (a + kIntegerShifter) - kIntegerShifter;
        const double rest = (((a - whole) + b) + kSignedIntegerShifter) - kSignedIntegerShifter;
        return (whole + rest) * kSubnormalQuantum;
    }
    const double m = lead.hi + tail;  // e^r, within [0.7, 1.42]
    if (k > 1023) return (m * 2.0) * powerOfTwo(k - 1);
    return m * powerOfTwo(k);
}

// --- log -------------------------------------------------------------------

// ln 2 cut to 42 fraction bits: e * kLogLn2Hi is exact for |e| < 2^11.
constexpr double kLogLn2Hi = 0x1.62e42fefa38p-1;
// ln 2 - kLogLn2Hi, rounded (their sum is ln 2 to about 2^-98).
constexpr double kLogLn2Lo = 0x1.ef35793c7673p-45;
// sqrt(2) rounded up: mantissas above it are halved, so the reduced mantissa
// lies in [sqrt(1/2), sqrt(2)].
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
// 2^54: lifts subnormal arguments into the normal range exactly.
constexpr double kSubnormalLift = 0x1p54;
constexpr int kSubnormalLiftExponent = 54;

// 2/3 as rounded head plus rounded remainder: the cubic term of 2 atanh(s).
constexpr Pair kTwoThirds = {0x1.5555555555555p-1, 0x1.5555555555555p-55};
// 1/(2n+1) for n = 2 .. 11: 2 atanh(s) = 2s + (2/3) s^3 + 2 s^5 (1/5 + s^2/7 + ...)
// with s = (m-1)/(m+1), |s| <= 0.1716; the first omitted term is below 1e-20
// of the result.
constexpr double kAtanhSeries[] = {
    1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,  1.0 / 11.0, 1.0 / 13.0,
    1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0, 1.0 / 21.0, 1.0 / 23.0,
};
constexpr int kAtanhSeriesCount = sizeof kAtanhSeries / sizeof kAtanhSeries[0];

// ln x for finite x > 0 as a normalised pair (hi is ln x rounded, the pair
// good to about 2^-100 relative, which pow needs for large y ln x).
Pair logOfPositive(double x) {
    int e = 0;
    if (x < kMinNormal) {
        x *= kSubnormalLift;
        e = -kSubnormalLiftExponent;
    }
    const std::uint64_t bits = bitsOf(x);
    e += static_cast<int>(bits >> kFractionBits) - kExponentBias;
    double m = fromBits((bits & kFractionMask) | (static_cast<std::uint64_t>(kExponentBias) << kFractionBits));
    if (m > kSqrt2) {
        m *= 0.5;
        ++e;
    }
    const double f = m - 1.0;  // exact

    // s = f / (2 + f) as a pair.
    const Pair den = fastTwoSum(2.0, f);
    const double sh = f / den.hi;
    const Pair back = twoProduct(sh, den.hi);
    const double sl = (((f - back.hi) - back.lo) - sh * den.lo) / den.hi;

    // (2/3) s^3 as a pair; the s^5 remainder and the sl part of the cubic
    // (2 s^2 sl) are small enough for plain doubles.
    const Pair s2 = twoProduct(sh, sh);
    const Pair s3head = twoProduct(sh, s2.hi);
    const double s3lo = s3head.lo + sh * s2.lo;
    const Pair cubicHead = twoProduct(s3head.hi, kTwoThirds.hi);
    const double cubicLo = cubicHead.lo + (s3head.hi * kTwoThirds.lo + s3lo * kTwoThirds.hi);
    double series = kAtanhSeries[kAtanhSeriesCount - 1];
    for (int i = kAtanhSeriesCount - 2; i >= 0; --i) series = kAtanhSeries[i] + s2.hi * series;
    const double quintic = 2.0 * s3head.hi * s2.hi * series;
    const double cubicFromSl = 2.0 * s2.hi * sl;

    // e ln2 + 2s + (2/3)s^3 + smaller terms; the two large sums exactly.
    const double ed = e;
    const Pair first = twoSum(ed * kLogLn2Hi, 2.0 * sh);
    const Pair second = twoSum(first.hi, cubicHead.hi);
    const double tail = (first.lo + second.lo) +
                        ((2.0 * sl + cubicLo) + (quintic + cubicFromSl) + ed * kLogLn2Lo);
    return fastTwoSum(second.hi, tail);
}

// --- atan ------------------------------------------------------------------

// pi/2, pi/3 and pi/6 as rounded head plus rounded remainder.
constexpr Pair kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr Pair kThirdPi = {0x1.0c152382d7366p+0, -0x1.ee6913347c2a6p-54};
constexpr Pair kSixthPi = {0x1.0c152382d7366p-1, -0x1.ee6913347c2a6p-55};
// sqrt(3) as rounded head plus rounded remainder.
constexpr Pair kSqrt3 = {0x1.bb67ae8584caap+0, 0x1.cec95d0b5c1e3p-54};
// tan(pi/12) = 2 - sqrt(3): above it the argument is moved down by pi/6.
constexpr double kTanTwelfthPi = 0x1.126145e9ecd56p-2;
// Beyond 2^60, 1/|x| is lost against ulp(pi/2) / 2 and needs no pair.
constexpr double kAtanFar = 0x1p60;

// 1/3 as rounded head plus rounded remainder: the cubic term of atan z.
constexpr Pair kThird = {0x1.5555555555555p-2, 0x1.5555555555555p-56};
// (-1)^n / (2n+1) for n = 2 .. 15: atan z = z - z^3/3 + z^5 (1/5 - z^2/7 + ...);
// on |z| <= tan(pi/12) the first omitted term is below 3e-19 of the result.
constexpr double kAtanSeries[] = {
    1.0 / 5.0,   -1.0 / 7.0,  1.0 / 9.0,  -1.0 / 11.0, 1.0 / 13.0,  -1.0 / 15.0, 1.0 / 17.0,
    -1.0 / 19.0, 1.0 / 21.0,  -1.0 / 23.0, 1.0 / 25.0, -1.0 / 27.0, 1.0 / 29.0,  -1.0 / 31.0,
};
constexpr int kAtanSeriesCount = sizeof kAtanSeries / sizeof kAtanSeries[0];

// atan a for finite a > 0.
double atanOfPositive(double a) {
    // atan a = base + sign * atan z, with z (a pair) in [-tan(pi/12), tan(pi/12)].
    Pair base = {0.0, 0.0};
    double sign = 1.0;
    Pair b = {a, 0.0};
    if (a > 1.0) {
        // atan a = pi/2 - atan(1/a).
        if (a > kAtanFar) return kHalfPi.hi + (kHalfPi.lo - 1.0 / a);
        const double q = 1.0 / a;
        const Pair back = twoProduct(q, a);
        b = {q, ((1.0 - back.hi) - back.lo) / a};
        base = kHalfPi;
        sign = -1.0;
    }
    Pair z = b;
    if (b.hi > kTanTwelfthPi) {
        // atan b = pi/6 + atan((sqrt3 b - 1) / (sqrt3 + b)).
        base = sign > 0.0 ? kSixthPi : kThirdPi;
        const Pair product = twoProduct(kSqrt3.hi, b.hi);
        const Pair numHead = twoSum(product.hi, -1.0);
        const Pair num = twoSum(numHead.hi, numHead.lo + product.lo + (kSqrt3.hi * b.lo + kSqrt3.lo * b.hi));
        const Pair denHead = fastTwoSum(kSqrt3.hi, b.hi);
        const double denLo = denHead.lo + kSqrt3.lo + b.lo;
        const double zh = num.hi / denHead.hi;
        const Pair back = twoProduct(zh, denHead.hi);
        z = {zh, (((num.hi - back.hi) - back.lo) + num.lo - zh * denLo) / denHead.hi};
    }

    // z^3/3 as a pair; the z^5 remainder and the z.lo part of the cubic
    // (z^2 z.lo) are small enough for plain doubles.
    const Pair z2 = twoProduct(z.hi, z.hi);
    const Pair z3head = twoProduct(z.hi, z2.hi);
    const double z3lo = z3head.lo + z.hi * z2.lo;
    const Pair cubicHead = twoProduct(z3head.hi, kThird.hi);
    const double cubicLo = cubicHead.lo + (z3head.hi * kThird.lo + z3lo * kThird.hi);
    double series = kAtanSeries[kAtanSeriesCount - 1];
    for (int i = kAtanSeriesCount - 2; i >= 0; --i) series = kAtanSeries[i] + z2.hi * series;
    const double quintic = z3head.hi * z2.hi * series;
    const double cubicFromLo = z2.hi * z.lo;

    // base + sign (z - z^3/3 + smaller terms); the two large sums exactly.
    const Pair first = twoSum(base.hi, sign * z.hi);
    const Pair second = twoSum(first.hi, -sign * cubicHead.hi);
    const double small = (z.lo - cubicLo) + (quintic - cubicFromLo);
    const double tail = (first.lo + second.lo) + (base.lo + sign * small);
    return second.hi + tail;
}

}  // namespace

double portableExp(double x) { return expOfPair(x, 0.0); }

double portableLog(double x) {
    if (x != x) return x;
    if (x < 0.0) return kNaN;
    if (x == 0.0) return -kInfinity;
    if (x == kInfinity) return kInfinity;
    return logOfPositive(x).hi;
}

double portablePow(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y || x < 0.0) return kNaN;
    if (x == 0.0) return y > 0.0 ? 0.0 : kInfinity;
    if (x == kInfinity) return y > 0.0 ? kInfinity : 0.0;

    const Pair ln = logOfPositive(x);  // |ln.hi| >= 1.1e-16 since x != 1
    // Settle certain overflow and underflow before the split product, which
    // must not see a huge y.
    const double estimate = y * ln.hi;
    if (estimate > 2.0 * kExpOverflowBound) return kInfinity;
    if (estimate < 2.0 * kExpUnderflowBound) return 0.0;

    Pair product = twoProduct(y, ln.hi);
    product.lo += y * ln.lo;
    const Pair exponent = fastTwoSum(product.hi, product.lo);
    return expOfPair(exponent.hi, exponent.lo);
}

double portableAtan(double x) {
    if (x != x || x == 0.0) return x;  // NaN stays NaN; +-0 keeps its sign
    if (x == kInfinity) return kHalfPi.hi;
    if (x == -kInfinity) return -kHalfPi.hi;
    return x < 0.0 ? -atanOfPositive(-x) : atanOfPositive(x);
}

}  // namespace ambrix
