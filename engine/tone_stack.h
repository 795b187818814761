// The Low/High tone stack: a fifth-order IIR section with two-lane histories,
// designed from an analog network whose coefficients are polynomials in the
// two pot positions.
#pragma once

#include "engine/filter_sections.h"

constexpr int kToneStackOrder = 5;

struct ToneStackSet {
    double b[kToneStackOrder + 1];      // feed-forward b0..b5
    double a[kToneStackOrder];          // feedback a1..a5
    double x[kToneStackOrder][kLanes];  // previous inputs, newest first, per lane
    double y[kToneStackOrder][kLanes];  // previous outputs, newest first, per lane

    void clear() {
        for (int k = 0; k < kToneStackOrder; ++k)
            for (int lane = 0; lane < kLanes; ++lane) x[k][lane] = y[k][lane] = 0.0;
    }
    // Audio thread.
    double process(double u, int lane) {
        double acc = b[0] * u;
        for (int k = 0; k < kToneStackOrder; ++k) acc += b[k + 1] * x[k][lane];
        for (int k = 0; k < kToneStackOrder; ++k) acc -= a[k] * y[k][lane];
        for (int k = kToneStackOrder - 1; k > 0; --k) {
            x[k][lane] = x[k - 1][lane];
            y[k][lane] = y[k - 1][lane];
        }
        x[0][lane] = u;
        y[0][lane] = acc;
        return acc;
    }
    // Audio thread: lanes 0..Lanes-1 at once, each as process(u, lane).
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE LaneValue<Lanes> run(LaneValue<Lanes> u) {
        LaneValue<Lanes> xs[kToneStackOrder], ys[kToneStackOrder];
        for (int k = 0; k < kToneStackOrder; ++k) {
            xs[k] = loadLanes<Lanes>(x[k]);
            ys[k] = loadLanes<Lanes>(y[k]);
        }
        LaneValue<Lanes> acc = b[0] * u;
        for (int k = 0; k < kToneStackOrder; ++k) acc = acc + b[k + 1] * xs[k];
        for (int k = 0; k < kToneStackOrder; ++k) acc = acc - a[k] * ys[k];
        storeLanes<Lanes>(x[0], u);
        storeLanes<Lanes>(y[0], acc);
        for (int k = 1; k < kToneStackOrder; ++k) {
            storeLanes<Lanes>(x[k], xs[k - 1]);
            storeLanes<Lanes>(y[k], ys[k - 1]);
        }
        return acc;
    }
};

// H(s) = N(s)/D(s), s in rad/s, both of degree 5: numerator[k] and
// denominator[k] are the coefficients of s^k. Bilinear transform at rate
// (Hz) without prewarping, normalised by the z^0 denominator term. Writes
// coefficients only.
void bilinearFifthOrder(const double numerator[kToneStackOrder + 1],
                        const double denominator[kToneStackOrder + 1], double rate,
                        ToneStackSet& out);

// Analog coefficients of the network at treble pot position `treble` and bass
// pot position `bass` (both 0..1, 0.5 = flat centre): numerator[0] is 0 (DC
// is blocked), denominator[0] is 1.
void toneStackAnalog(double treble, double bass, double numerator[kToneStackOrder + 1],
                     double denominator[kToneStackOrder + 1]);
