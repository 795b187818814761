// First- and second-order IIR sections with two-lane histories, their analog
// prototypes and the bilinear designs that turn one into the other.
//
// Coefficients are written only by the designs (control or audio thread, never
// while the same engine runs its chain); histories only by process() and
// clear(). Lane 0 is mono or left, lane 1 right; both lanes share coefficients.
#pragma once

#include "engine/lane_value.h"

constexpr int kLanes = 2;

// H(s) = (p1*s + p0) / (q1*s + q0), s in rad/s.
struct AnalogFirstOrder {
    double p1, p0, q1, q0;
};

// H(s) = (p2*s^2 + p1*s + p0) / (q2*s^2 + q1*s + q0), s in rad/s.
struct AnalogSecondOrder {
    double p2, p1, p0, q2, q1, q0;
};

struct FirstOrderCoefficients {
    double b0, b1, a1;
};

struct SecondOrderCoefficients {
    double b0, b1, b2, a1, a2;
};

// Bilinear transform s = 2r (1 - z^-1) / (1 + z^-1) at rate r (Hz), without
// prewarping, normalised so that the leading denominator coefficient is 1.
FirstOrderCoefficients bilinearFirstOrder(const AnalogFirstOrder& h, double rate);
SecondOrderCoefficients bilinearSecondOrder(const AnalogSecondOrder& h, double rate);

// y = b0*x + b1*x1 - a1*y1.
struct FirstOrderSection {
    double b0, b1, a1;
    double x1[kLanes], y1[kLanes];  // previous input and output per lane

    void setCoefficients(const FirstOrderCoefficients& c) {
        b0 = c.b0;
        b1 = c.b1;
        a1 = c.a1;
    }
    void clear() {
        for (int lane = 0; lane < kLanes; ++lane) x1[lane] = y1[lane] = 0.0;
    }
    // Audio thread.
    double process(double x, int lane) {
        const double y = b0 * x + b1 * x1[lane] - a1 * y1[lane];
        x1[lane] = x;
        y1[lane] = y;
        return y;
    }
    // Audio thread: n consecutive samples of lanes 0..Lanes-1 in place, each
    // lane's sample as process(x, lane); the coefficients and histories stay
    // in registers for the whole run.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE void runBlock(LaneValue<Lanes>* v, int n) {
        const double c0 = b0, c1 = b1, d1 = a1;
        LaneValue<Lanes> x1v = loadLanes<Lanes>(x1), y1v = loadLanes<Lanes>(y1);
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < n; ++i) {
            const LaneValue<Lanes> x = v[i];
            const LaneValue<Lanes> y = c0 * x + c1 * x1v - d1 * y1v;
            x1v = x;
            y1v = y;
            v[i] = y;
        }
        storeLanes<Lanes>(x1, x1v);
        storeLanes<Lanes>(y1, y1v);
    }
};

// y = b0*x + b1*x1 + b2*x2 - a1*y1 - a2*y2. With b2 = a2 = 0 it carries a
// first-order response; with b0 = 1 and the rest 0 it passes its input.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1[kLanes], x2[kLanes], y1[kLanes], y2[kLanes];

    void setCoefficients(const SecondOrderCoefficients& c) {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
    void setCoefficients(const FirstOrderCoefficients& c) {
        b0 = c.b0;
        b1 = c.b1;
        b2 = 0.0;
        a1 = c.a1;
        a2 = 0.0;
    }
    void setPassThrough() {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }
    void clear() {
        for (int lane = 0; lane < kLanes; ++lane) x1[lane] = x2[lane] = y1[lane] = y2[lane] = 0.0;
    }
    // Audio thread.
    double process(double x, int lane) {
        const double y = b0 * x + b1 * x1[lane] + b2 * x2[lane] - a1 * y1[lane] - a2 * y2[lane];
        x2[lane] = x1[lane];
        x1[lane] = x;
        y2[lane] = y1[lane];
        y1[lane] = y;
        return y;
    }
    // Audio thread: n consecutive samples of lanes 0..Lanes-1 in place, each
    // lane's sample as process(x, lane); the coefficients and histories stay
    // in registers for the whole run.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE void runBlock(LaneValue<Lanes>* v, int n) {
        const double c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        LaneValue<Lanes> x1v = loadLanes<Lanes>(x1), x2v = loadLanes<Lanes>(x2);
        LaneValue<Lanes> y1v = loadLanes<Lanes>(y1), y2v = loadLanes<Lanes>(y2);
        AMBRIX_ROLLED_LOOP
        for (int i = 0; i < n; ++i) {
            const LaneValue<Lanes> x = v[i];
            const LaneValue<Lanes> y = c0 * x + c1 * x1v + c2 * x2v - d1 * y1v - d2 * y2v;
            x2v = x1v;
            x1v = x;
            y2v = y1v;
            y1v = y;
            v[i] = y;
        }
        storeLanes<Lanes>(x1, x1v);
        storeLanes<Lanes>(x2, x2v);
        storeLanes<Lanes>(y1, y1v);
        storeLanes<Lanes>(y2, y2v);
    }
};

// Magnitude in dB at x = 4 sin^2(w/2), w the angular frequency normalised to
// the running rate (so 2 - x = 2 cos w). Not for the audio path's sample loop:
// each costs two logarithms.
double magnitudeDb(const FirstOrderSection& s, double x);
double magnitudeDb(const Biquad& s, double x);
