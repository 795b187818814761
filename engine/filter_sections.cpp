/*
 * Turns analog prototypes into digital coefficients by substituting s = k (1 - z^-1) / (1 + z^-1)
 * and clearing the fractions, and evaluates a section's squared magnitude in real arithmetic.
 */
#include "engine/filter_sections.h"

#include "engine/design_passes.h"

#include <cmath>

namespace ambrix {

FirstOrderCoefficients bilinearFirstOrder(const AnalogFirstOrder& h, double rate) {
    countDesignPass();
    const double k = 2.0 * rate;
    // Normalised by multiplying with the reciprocal of the z^0 denominator
    // coefficient (not by dividing): the published coefficient values are
    // reproduced to the last bit this way.
    const double norm = 1.0 / (h.q1 * k + h.q0);
    return {(h.p1 * k + h.p0) * norm, (h.p0 - h.p1 * k) * norm, (h.q0 - h.q1 * k) * norm};
}

SecondOrderCoefficients bilinearSecondOrder(const AnalogSecondOrder& h, double rate) {
    countDesignPass();
    const double k = 2.0 * rate;
    const double kk = k * k;
    const double norm = 1.0 / (h.q2 * kk + h.q1 * k + h.q0);
    // The s term contributes nothing to z^-1, since (1 - z^-1)(1 + z^-1) = 1 - z^-2; hence no p1
    // or q1 in b1 and a1.
    return {(h.p2 * kk + h.p1 * k + h.p0) * norm, 2.0 * (h.p0 - h.p2 * kk) * norm,
            (h.p2 * kk - h.p1 * k + h.p0) * norm, 2.0 * (h.q0 - h.q2 * kk) * norm,
            (h.q2 * kk - h.q1 * k + h.q0) * norm};
}

double magnitudeDb(const FirstOrderSection& s, double x) {
    const double c = 2.0 - x;
    // c is 2 cos w. At x = 0 a section with b1 = -b0 gives log10(0), so the result is -infinity.
    return 10.0 * std::log10(s.b0 * s.b0 + s.b1 * s.b1 + s.b0 * s.b1 * c) -
           10.0 * std::log10(1.0 + s.a1 * s.a1 + s.a1 * c);
}

double magnitudeDb(const Biquad& s, double x) {
    const double bSum = s.b0 + s.b1 + s.b2;
    const double aSum = 1.0 + s.a1 + s.a2;
    // 2 cos 2w = 2 - 4x + x^2 yields this polynomial; at x = 4 it equals (b0 - b1 + b2)^2.
    const double num =
        bSum * bSum - x * (s.b0 * s.b1 + 4.0 * s.b0 * s.b2 + s.b1 * s.b2) + x * x * s.b0 * s.b2;
    const double den = aSum * aSum - x * (s.a1 + 4.0 * s.a2 + s.a1 * s.a2) + x * x * s.a2;
    return 10.0 * std::log10(num) - 10.0 * std::log10(den);
}

}  // namespace ambrix
