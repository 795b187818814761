// Design-time transcendental functions that give the same bits on every build.
//
// The C runtimes disagree in the last bit of exp, log, pow and atan (the 32-bit
// Windows runtime evaluates them on the x87 unit), and the tube tables and the
// control tapers carry such differences into the audio. These functions are
// built only from IEEE double + - * /, comparisons and exact exponent
// manipulation, so any compiler that rounds each double operation once (no
// contraction, no excess precision) gives identical results.
//
// Accuracy, measured against an extended-precision reference on dense and
// random samples (tests/engine/test_portable_math.cpp): exp 0.516 ulp over
// its whole range including subnormal results, log 0.501 ulp from 2^-1074 to
// DBL_MAX, atan 0.502 ulp, pow 0.520 ulp for bases 1e-6 .. 1e6 and exponents
// -50 .. 50; against glibc they differ by at most 1 ulp, in well under 1% of
// the samples.
//
// Any thread; no state, no allocation. Too slow for the per-sample path (tens
// of operations each): use them where tables and coefficients are designed.
#pragma once

namespace ambrix {

// e^x for any x: +inf above the overflow threshold, subnormal results down to
// 2^-1074, +0 below that, NaN for NaN.
double portableExp(double x);

// Natural logarithm: -inf at +-0, NaN for x < 0 or NaN, +inf at +inf;
// subnormal arguments are exact inputs like any other.
double portableLog(double x);

// x^y for x > 0 and any y, as e^(y ln x) with ln x carried in two doubles.
// Exact results only where needed: x^0 = 1, 1^y = 1, 0^y = 0 or +inf and
// inf^y = inf or 0 by the sign of y. Negative bases give NaN (no integer-y
// rules; no caller needs them).
double portablePow(double x, double y);

// Arctangent in radians, odd: atan(+-0) = +-0, atan(+-inf) = +-pi/2 rounded.
double portableAtan(double x);

}  // namespace ambrix
