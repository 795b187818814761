// First- and second-order IIR sections with two-lane histories, their analog
// prototypes and the bilinear designs that turn one into the other.
//
// Coefficients are written only by setCoefficients (control or audio thread,
// never while the same engine runs its chain); histories only by the chain
// and clear(). Lane 0 is mono or left, lane 1 right; both lanes share
// coefficients.
#pragma once

#include "engine/lane_value.h"

namespace ambrix {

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
    // The tests' reference form: one sample of one lane. The chain runs
    // Registers instead, which computes the same.
    double process(double x, int lane) {
        const double y = b0 * x + b1 * x1[lane] - a1 * y1[lane];
        x1[lane] = x;
        y1[lane] = y;
        return y;
    }

    // Audio thread: the coefficients and lanes 0..Lanes-1's histories held in
    // locals for a run over many samples; step() is process() of each lane.
    template <int Lanes>
    struct Registers {
        double b0, b1, a1;
        LaneValue<Lanes> x1, y1;
        AMBRIX_ALWAYS_INLINE LaneValue<Lanes> step(LaneValue<Lanes> x) {
            const LaneValue<Lanes> y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE Registers<Lanes> load() const {
        return {b0, b1, a1, loadLanes<Lanes>(x1), loadLanes<Lanes>(y1)};
    }
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE void store(const Registers<Lanes>& r) {
        storeLanes<Lanes>(x1, r.x1);
        storeLanes<Lanes>(y1, r.y1);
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
    // The tests' reference form: one sample of one lane. The chain runs
    // Registers instead, which computes the same.
    double process(double x, int lane) {
        const double y = b0 * x + b1 * x1[lane] + b2 * x2[lane] - a1 * y1[lane] - a2 * y2[lane];
        x2[lane] = x1[lane];
        x1[lane] = x;
        y2[lane] = y1[lane];
        y1[lane] = y;
        return y;
    }

    // Audio thread: the coefficients and lanes 0..Lanes-1's histories held in
    // locals for a run over many samples; step() is process() of each lane.
    template <int Lanes>
    struct Registers {
        double b0, b1, b2, a1, a2;
        LaneValue<Lanes> x1, x2, y1, y2;
        AMBRIX_ALWAYS_INLINE LaneValue<Lanes> step(LaneValue<Lanes> x) {
            const LaneValue<Lanes> y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE Registers<Lanes> load() const {
        return {b0, b1, b2, a1, a2, loadLanes<Lanes>(x1), loadLanes<Lanes>(x2), loadLanes<Lanes>(y1),
                loadLanes<Lanes>(y2)};
    }
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE void store(const Registers<Lanes>& r) {
        storeLanes<Lanes>(x1, r.x1);
        storeLanes<Lanes>(x2, r.x2);
        storeLanes<Lanes>(y1, r.y1);
        storeLanes<Lanes>(y2, r.y2);
    }
};

// Magnitude in dB at x = 4 sin^2(w/2), w the angular frequency normalised to
// the running rate (so 2 - x = 2 cos w). Not for the audio path's sample loop:
// each costs two logarithms.
double magnitudeDb(const FirstOrderSection& s, double x);
double magnitudeDb(const Biquad& s, double x);

}  // namespace ambrix
