// The Low/High tone stack: a fifth-order IIR section with two-lane histories,
// designed from an analog network whose coefficients are polynomials in the
// two pot positions.
#pragma once

#include "engine/filter_sections.h"

namespace ambrix {

constexpr int kToneStackOrder = 5;

// The designed coefficients of one tone-stack setting at one running rate.
struct ToneStackCoefficients {
    double b[kToneStackOrder + 1];  // feed-forward b0..b5
    double a[kToneStackOrder];      // feedback a1..a5
};

struct ToneStackSet {
    double b[kToneStackOrder + 1];      // feed-forward b0..b5
    double a[kToneStackOrder];          // feedback a1..a5
    double x[kToneStackOrder][kLanes];  // previous inputs, newest first, per lane
    double y[kToneStackOrder][kLanes];  // previous outputs, newest first, per lane

    void setCoefficients(const ToneStackCoefficients& c) {
        for (int k = 0; k <= kToneStackOrder; ++k) b[k] = c.b[k];
        for (int k = 0; k < kToneStackOrder; ++k) a[k] = c.a[k];
    }

    void clear() {
        for (int k = 0; k < kToneStackOrder; ++k)
            for (int lane = 0; lane < kLanes; ++lane) x[k][lane] = y[k][lane] = 0.0;
    }
    // The tests' reference form: one sample of one lane. The chain runs
    // Registers instead, which computes the same.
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

    // Audio thread: the coefficients and lanes 0..Lanes-1's histories held in
    // locals for a run over many samples; step() is process() of each lane.
    template <int Lanes>
    struct Registers {
        double b[kToneStackOrder + 1];
        double a[kToneStackOrder];
        LaneValue<Lanes> xs[kToneStackOrder], ys[kToneStackOrder];
        AMBRIX_ALWAYS_INLINE LaneValue<Lanes> step(LaneValue<Lanes> u) {
            LaneValue<Lanes> acc = b[0] * u;
            for (int k = 0; k < kToneStackOrder; ++k) acc = acc + b[k + 1] * xs[k];
            for (int k = 0; k < kToneStackOrder; ++k) acc = acc - a[k] * ys[k];
            for (int k = kToneStackOrder - 1; k > 0; --k) {
                xs[k] = xs[k - 1];
                ys[k] = ys[k - 1];
            }
            xs[0] = u;
            ys[0] = acc;
            return acc;
        }
    };
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE Registers<Lanes> load() const {
        Registers<Lanes> r;
        for (int k = 0; k <= kToneStackOrder; ++k) r.b[k] = b[k];
        for (int k = 0; k < kToneStackOrder; ++k) {
            r.a[k] = a[k];
            r.xs[k] = loadLanes<Lanes>(x[k]);
            r.ys[k] = loadLanes<Lanes>(y[k]);
        }
        return r;
    }
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE void store(const Registers<Lanes>& r) {
        for (int k = 0; k < kToneStackOrder; ++k) {
            storeLanes<Lanes>(x[k], r.xs[k]);
            storeLanes<Lanes>(y[k], r.ys[k]);
        }
    }
};

// H(s) = N(s)/D(s), s in rad/s, both of degree 5: numerator[k] and
// denominator[k] are the coefficients of s^k. Bilinear transform at rate
// (Hz) without prewarping, normalised by the z^0 denominator term.
void bilinearFifthOrder(const double numerator[kToneStackOrder + 1],
                        const double denominator[kToneStackOrder + 1], double rate,
                        ToneStackCoefficients& out);

// Analog coefficients of the network at treble pot position `treble` and bass
// pot position `bass` (both 0..1, 0.5 = flat centre): numerator[0] is 0 (DC
// is blocked), denominator[0] is 1.
void toneStackAnalog(double treble, double bass, double numerator[kToneStackOrder + 1],
                     double denominator[kToneStackOrder + 1]);

}  // namespace ambrix
