/*
 * Turns the two pot positions into the coefficients of a fifth-order digital filter at each
 * running rate and loads them into the idle one of two filter sets. A design evaluates the analog
 * polynomials once, as they do not depend on the rate, then maps them to each rate by the bilinear
 * transform. The results stay in toneDesigns with the host rate and pot settings they belong to,
 * so updateToneStack() designs again only when one of these has changed.
 */
#include "engine/tone_stack.h"

#include "engine/amp_engine.h"
#include "engine/design_passes.h"

namespace ambrix {

namespace {

constexpr int kMonomials = 9;

// Analog coefficients as polynomials in the pot positions a (treble) and
// b (bass). Each row is one coefficient of H(s); each column the factor of
// one monomial, in the order 1, b, b^2, a, ab, ab^2, a^2, a^2 b, a^2 b^2.
// Units: the s^k coefficient carries seconds^k.
constexpr double kNumeratorTerms[kToneStackOrder][kMonomials] = {
    // N1 .. N5 (N0 = 0)
    {-0.001, -0.01, 0, 0, 0, 0, 0, 0, 0},
    {-5.566e-6, -4.266e-5, 3.2e-5, 0, 0, 0, 0, 0, 0},
    {-3.0382e-9, -3.7422e-8, 3.7092e-8, -3.3e-9, -2e-8, 1e-8, 1e-9, 1e-8, 0},
    {-7.26e-14, -7.33744e-12, 7.33744e-12, -2.86e-12, -3.08e-11, 3.08e-11, 2.2e-12, 2.2e-11,
     -2.2e-11},
    {0, -1.5972e-16, 1.5972e-16, 0, -6.292e-15, 6.292e-15, 0, 4.84e-15, -4.84e-15},
};
// The D5 row, like N5 above, holds only multiples of b - b^2, so both s^5 terms are zero at b = 0
// and b = 1 and the network drops to a lower order there.
constexpr double kDenominatorTerms[kToneStackOrder + 1][kMonomials] = {
    // D0 .. D5
    {1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.015666, -0.01, 0, 0, 0, 0, 0, 0, 0},
    {1.99538e-5, 3.258e-5, -4.224e-5, 2e-6, -2e-6, 0, -1e-6, 0, 0},
    {6.26132e-9, 5.708264e-8, -5.741264e-8, 1.09e-8, -2e-8, 1e-8, -1.32e-8, 1e-8, 0},
    {7.326e-13, 1.7442304e-11, -1.7442304e-11, 1.54e-12, 1.804e-11, -1.804e-11, -2.2e-12,
     -2.684e-11, 2.684e-11},
    {0, 1.61172e-15, -1.61172e-15, 0, 3.388e-15, -3.388e-15, 0, -4.84e-15, 4.84e-15},
};

double evaluateTerms(const double (&terms)[kMonomials], const double (&monomial)[kMonomials]) {
    double sum = 0.0;
    for (int m = 0; m < kMonomials; ++m) sum += terms[m] * monomial[m];
    return sum;
}

// c[j][k]: coefficient of z^-j in (1 - z^-1)^k (1 + z^-1)^(5-k), the image of
// s^k after the bilinear substitution and clearing (1 + z^-1)^5.
struct BilinearExpansion {
    double c[kToneStackOrder + 1][kToneStackOrder + 1];
};

// Starts from the polynomial 1 and multiplies in five first-degree factors, the first k of them
// with the minus sign. For k = 1 the column comes out as 1, 3, 2, -2, -3, -1.
constexpr BilinearExpansion makeBilinearExpansion() {
    BilinearExpansion e{};
    for (int k = 0; k <= kToneStackOrder; ++k) {
        double poly[kToneStackOrder + 1] = {1.0, 0, 0, 0, 0, 0};
        int degree = 0;
        for (int f = 0; f < kToneStackOrder; ++f) {
            const double sign = f < k ? -1.0 : 1.0;  // factor (1 - z^-1) or (1 + z^-1)
            ++degree;
            // Runs downwards so that poly[j - 1] is still its value from before this factor.
            for (int j = degree; j > 0; --j) poly[j] += sign * poly[j - 1];
        }
        for (int j = 0; j <= kToneStackOrder; ++j) e.c[j][k] = poly[j];
    }
    return e;
}

constexpr BilinearExpansion kBilinearExpansion = makeBilinearExpansion();

}  // namespace

void toneStackAnalog(double treble, double bass, double numerator[kToneStackOrder + 1],
                     double denominator[kToneStackOrder + 1]) {
    const double a = treble, b = bass;
    const double monomial[kMonomials] = {1.0,   b,         b * b,     a,        a * b,
                                         a * b * b, a * a, a * a * b, a * a * b * b};
    numerator[0] = 0.0;
    for (int k = 1; k <= kToneStackOrder; ++k)
        numerator[k] = evaluateTerms(kNumeratorTerms[k - 1], monomial);
    for (int k = 0; k <= kToneStackOrder; ++k)
        denominator[k] = evaluateTerms(kDenominatorTerms[k], monomial);
}

void bilinearFifthOrder(const double numerator[kToneStackOrder + 1],
                        const double denominator[kToneStackOrder + 1], double rate,
                        ToneStackCoefficients& out) {
    countDesignPass();
    // The K of s = K (1 - z^-1) / (1 + z^-1); 96000 at a rate of 48000 Hz.
    const double k2 = 2.0 * rate;
    double scaledNum[kToneStackOrder + 1], scaledDen[kToneStackOrder + 1];
    double power = 1.0;  // K^k
    for (int k = 0; k <= kToneStackOrder; ++k) {
        scaledNum[k] = numerator[k] * power;
        scaledDen[k] = denominator[k] * power;
        power *= k2;
    }
    double num[kToneStackOrder + 1], den[kToneStackOrder + 1];
    for (int j = 0; j <= kToneStackOrder; ++j) {
        num[j] = den[j] = 0.0;
        for (int k = 0; k <= kToneStackOrder; ++k) {
            num[j] += scaledNum[k] * kBilinearExpansion.c[j][k];
            den[j] += scaledDen[k] * kBilinearExpansion.c[j][k];
        }
    }
    // Each expansion column starts with 1, so den[0] is the sum of the scaled denominator terms.
    // Dividing by it makes the leading feedback coefficient 1, which is not stored: a[j - 1]
    // belongs to z^-j.
    for (int j = 0; j <= kToneStackOrder; ++j) out.b[j] = num[j] / den[0];
    for (int j = 1; j <= kToneStackOrder; ++j) out.a[j - 1] = den[j] / den[0];
}

// Designs every running rate at once, so that a change of oversampling alone only picks another
// slot.
void AmpEngine::designToneStacks() {
    double numerator[kToneStackOrder + 1], denominator[kToneStackOrder + 1];
    toneStackAnalog(potTaper[high], potTaper[low], numerator, denominator);
    for (int slot = 0; slot < kRunningRates; ++slot)
        bilinearFifthOrder(numerator, denominator, kRunningRateFactors[slot] * sampleRate,
                           toneDesigns.coefficients[slot]);
    toneDesigns.hostRate = sampleRate;
    toneDesigns.low = low;
    toneDesigns.high = high;
}

void AmpEngine::updateToneStack() {
    if (toneDesigns.hostRate != sampleRate || toneDesigns.low != low || toneDesigns.high != high)
        designToneStacks();
    // The set that is not active is rewritten, so the active one keeps its coefficients and
    // history. Clearing removes samples left from its earlier use.
    ToneStackSet& standby = toneStack[1 - toneActive];
    standby.setCoefficients(toneDesigns.coefficients[runningRateSlot(oversampleFactor)]);
    standby.clear();
    // Scaled by the factor so that a count in running-rate samples spans the same time at each
    // oversampling setting.
    toneFadeCount = kFadeBaseSamples * oversampleFactor;
}

}  // namespace ambrix
