// Triode clip stage: a common-cathode triode amplifier solved offline by Newton
// iteration into three 513-point tables, read per sample by cubic interpolation.
//
// Threads: design() runs where the engine prepares its running rates
// (construction and host rate changes, on the control thread; the audio
// thread only for a rate nobody prepared); selectOperatingPoint() where the
// engine installs them; evaluate() on the audio thread. A design never
// overlaps with a read of the tables it writes.
#pragma once

#include <cstdint>

#include "engine/lane_value.h"

namespace ambrix {

// Constants of one triode type for the plate-current law.
struct TriodeParams {
    double invMu;       // 1 / amplification factor
    double exponent;    // exponent of the current law
    double kg1;         // current scale
    double kp;          // knee sharpness
    double kvb;         // knee voltage term, V^2
    double gridOffset;  // V, added to the grid-cathode voltage
};

// Per stage instance. Only `cathode` is the stage's memory while audio runs;
// `grid` is Newton working state used during the design.
struct TubeStageState {
    double plate;    // V, last plate voltage produced
    double grid;     // V
    double cathode;  // V, cathode capacitor voltage
};

// Quiescent cathode voltage in volts: rows by supply band (150, 250, 350 V),
// columns by tube type 0..2. Read with TubeModel::supplyRow().
inline constexpr double quiescentCathode[3][3] = {
    {0.89873106, 1.58417516, 2.46879023},
    {1.54237693, 2.66457249, 4.14004432},
    {2.20234211, 3.75964222, 5.83322275},
};

// Points per triode table.
constexpr int kTriodeTablePoints = 513;
// The tables cover grid-network inputs of -kTriodeInputSpan .. +kTriodeInputSpan
// volts (table position 0..1); the plate tables are solved with the previous
// cathode voltage held at -kTriodeCathodeSpan and +kTriodeCathodeSpan, and run
// time blends between the two by the cathode state.
constexpr double kTriodeInputSpan = 150.0;   // V
constexpr double kTriodeCathodeSpan = 15.0;  // V

// A kTriodeTablePoints table with guard points around it: one before grid
// point 0 that repeats it and two after the last that repeat the last, so
// that the four points around any interval (i - 1 .. i + 2) are in reach
// without index checks and equal what clamped indices would read.
template <typename Point>
struct GuardedTable {
    Point points[kTriodeTablePoints + 3];

    Point& operator[](int i) { return points[i + 1]; }
    const Point& operator[](int i) const { return points[i + 1]; }
    // Points i - 1, i, i + 1, i + 2 for i = 0 .. kTriodeTablePoints - 1.
    const Point* around(int i) const { return points + i; }
    // Copies the end points into the guards, once the grid points are set.
    void setGuards() {
        points[0] = points[1];
        points[kTriodeTablePoints + 1] = points[kTriodeTablePoints];
        points[kTriodeTablePoints + 2] = points[kTriodeTablePoints];
    }
};

// The two plate tables at one grid point, side by side for one pair read.
// Read without alignment (the 32-bit Windows heap hands out 8-byte aligned
// blocks), as everything the engine keeps.
struct PlatePoint {
    double low;   // plate V with the cathode state at -kTriodeCathodeSpan
    double high;  // plate V with the cathode state at +kTriodeCathodeSpan
};

// The Catmull-Rom cubic of one table interval (grid point i at t = 0, point
// i + 1 at t = 1) as the coefficients a read evaluates:
// value = c[0] + t (c[1] + t (c[2] + t c[3])). Made from the four points
// around the interval with the read's own arithmetic, so that reading the
// coefficients gives the same value to the last bit as reading the points;
// what it saves is arithmetic on the run-time recurrence.
template <typename Point>
struct CubicSegment {
    Point c[4];
};

// What the design builds for one running rate: the tables and the constants
// read with them. The engine keeps one per oversampling setting, designed
// ahead of the switch to it.
struct TriodeTables {
    double designRate;   // Hz, the running rate these are for
    double stepOverCap;  // ohm: 1 / (designRate * cCathode), the backward-Euler step

    GuardedTable<PlatePoint> plate;  // plate V over the input
    GuardedTable<double> cathode;    // one-step cathode change at 0 V, V
    // The same tables as the cubics of their intervals, which the stage reads.
    CubicSegment<PlatePoint> plateSegments[kTriodeTablePoints];
    CubicSegment<double> cathodeSegments[kTriodeTablePoints];

    double cathodeDecay;  // per-step cathode change per volt of cathode state
    double cathodeShift;  // shift of the cathode table's input per volt of state
    double plateShift;    // shift of the plate tables' input per volt of state
    double outputOffset;  // plate V at rest (zero input, quiescent cathode)
};

struct TubeModel {
    static constexpr int kTableSize = kTriodeTablePoints;
    static constexpr int kTableLast = kTableSize - 1;
    static constexpr int kMaxNewtonIterations = 256;
    // The input span per table interval, 300 / 512 V: exact, as is every
    // multiple of it by a power of two.
    static constexpr double kTriodeVoltsPerPoint = 2.0 * kTriodeInputSpan / kTableLast;
    static_assert((kTableLast & (kTableLast - 1)) == 0 && kTriodeVoltsPerPoint * kTableLast == 2.0 * kTriodeInputSpan,
                  "the table intervals are a power of two");

    TubeStageState* stages = nullptr;  // owned; allocateStages() / freeStages()
    std::int32_t stageCount = 0;       // 6: index 2*clipStage + channel
    std::int32_t tubeType;   // 0..2, selects triodes[]
    TriodeParams triodes[3];

    // Circuit (ohms, volts, farads).
    double rInput;         // series resistor from the input to the junction
    double rGridStop;      // junction to grid
    double rGridLeak;      // junction to ground
    double supplyVoltage;  // V
    double rPlate;         // plate to supply
    double rLoad;          // plate to ground
    double rCathode;
    double cCathode;       // F, bypass capacitor across rCathode

    // Derived by design(), the same for every running rate.
    double gridDrive;    // S, input-to-grid transconductance of the network
    double gridLoad;     // S, grid self-conductance of the network (negative)
    double invRPlate;
    double invRLoad;
    double invRCathode;
    double invKp;
    double invKg1;

    // The tables evaluate() reads: those of the running rate. Not owned; set
    // by the engine (AmpEngine::updateAll) to one of its prepared designs.
    const TriodeTables* tables = nullptr;

    // Construction only. Allocates the six stage states and sets stageCount.
    // Returns false when the allocation fails; the engine's init then reports
    // false and the plug-in entry point refuses the instance (the host gets a
    // null effect), so no stage ever runs on a null pointer.
    bool allocateStages();
    void freeStages();

    // Type 0 and the built-in circuit values; does not touch the stages.
    void setDefaults();
    // index >= 0: that stage; -1: all stageCount stages.
    void resetStages(int index);

    // Builds the derived constants, and `out` (tables and outputOffset) for
    // running rate `rate`, tubeType and the circuit. Leaves every stage state
    // as it found it and does not touch `tables`. Costs about two thousand
    // Newton solves (a few milliseconds): never on the audio thread while the
    // engine is prepared for the rate (see AmpEngine::prepareRunningRates).
    void design(double rate, TriodeTables& out);
    // Uses stages[0] as working state; design() saves and restores it.
    // Needs out.stepOverCap.
    void buildTables(TriodeTables& out);
    // Sets every stage's cathode to the quiescent voltage of the current
    // supply band and tube type.
    void selectOperatingPoint();

    // Supply band row of quiescentCathode (0..2).
    int supplyRow() const;

    // Newton solution of the circuit for one time step of a design whose
    // stepOverCap is `stepOverCap`, at grid-network input `input` (V) with the
    // previous step's cathode voltage `previousCathode`. Refines `state` in
    // place from its current value; returns the plate V.
    double solve(double input, double previousCathode, double stepOverCap,
                 TubeStageState& state) const;

    // Plate current (A) and its slopes for a trial state.
    double plateCurrent(double vp, double vg, double vk) const;
    void plateCurrentSlopes(double vp, double vg, double vk,
                            double& dIdVp, double& dIdVg, double& dIdVk) const;

    // Solves m * x = rhs by LU decomposition with scaled partial pivoting;
    // m is overwritten. An exactly zero pivot is replaced by 1e-40.
    static void solveLinear3(double m[3][3], const double rhs[3], double x[3]);

    // A table position in grid points, 0..kTableLast (clamped; NaN reads
    // point 0), split into its grid point i and the fraction t past it, per
    // lane.
    template <int Lanes>
    struct TablePoints {
        int i[Lanes];
        LaneValue<Lanes> t;
    };
#ifndef __AVX__
    // Lanes 0 and 1 (half 0) or 2 and 3 (half 1) of four lanes' points.
    AMBRIX_ALWAYS_INLINE static TablePoints<2> halfOfPoints(const TablePoints<4>& at, int half) {
        return {{at.i[2 * half], at.i[2 * half + 1]}, half == 0 ? at.t.low : at.t.high};
    }
#endif
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static TablePoints<Lanes> locatePoint(LaneValue<Lanes> point) {
        TablePoints<Lanes> at;
        // max(p, 0) gives 0 for NaN and -0 as well; min(., last) keeps the last point.
        if constexpr (Lanes == 1) {
            const double p =
                _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(point), _mm_setzero_pd()), _mm_set_sd(kTableLast)));
            at.i[0] = static_cast<int>(p);
            at.t = p - at.i[0];
        } else if constexpr (Lanes == 2) {
            const __m128d p = _mm_min_pd(_mm_max_pd(point.v, _mm_setzero_pd()), _mm_set1_pd(kTableLast));
            const __m128i i = _mm_cvttpd_epi32(p);
            at.i[0] = _mm_cvtsi128_si32(i);
            at.i[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
            at.t = {_mm_sub_pd(p, _mm_cvtepi32_pd(i))};
        } else {
#ifdef __AVX__
            const __m256d p = _mm256_min_pd(_mm256_max_pd(point.v, _mm256_setzero_pd()), _mm256_set1_pd(kTableLast));
            const __m128i i = _mm256_cvttpd_epi32(p);
            at.i[0] = _mm_cvtsi128_si32(i);
            at.i[1] = _mm_extract_epi32(i, 1);
            at.i[2] = _mm_extract_epi32(i, 2);
            at.i[3] = _mm_extract_epi32(i, 3);
            at.t = {_mm256_sub_pd(p, _mm256_cvtepi32_pd(i))};
#else
            const TablePoints<2> low = locatePoint<2>(point.low), high = locatePoint<2>(point.high);
            at = {{low.i[0], low.i[1], high.i[0], high.i[1]}, {low.t, high.t}};
#endif
        }
        return at;
    }
    // The same at a table position 0..1: scaling by kTableLast, a power of
    // two, is exact, so clamping before or after it locates the same point.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static TablePoints<Lanes> locate(LaneValue<Lanes> position) {
        return locatePoint<Lanes>(position * static_cast<double>(kTableLast));
    }
    // The Catmull-Rom cubic through y1 (t = 0) and y2 (t = 1), for one value
    // or a pair: its coefficients, and its value at t.
    template <typename V>
    AMBRIX_ALWAYS_INLINE static void catmullRomSegment(V y0, V y1, V y2, V y3, V (&c)[4]) {
        c[0] = y1;
        c[1] = 0.5 * (y2 - y0);
        c[2] = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
        c[3] = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    }
    template <typename V>
    AMBRIX_ALWAYS_INLINE static V cubicAt(V c0, V c1, V c2, V c3, V t) {
        return c0 + t * (c1 + t * (c2 + t * c3));
    }
    // Fills tables.plateSegments and cathodeSegments from the points: makes
    // every zero point +0, sets the guards and builds the segments.
    static void makeSegments(TriodeTables& tables);

    // Catmull-Rom reads from the segments: the cathode table per lane, the
    // plate tables' pair at one point. At a grid point (t = +0) the cubic is
    // c[0] + 0 = c[0], the point itself, since no point is -0 (the design
    // makes every zero +0); so the read needs no test of t.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static LaneValue<Lanes> read(const CubicSegment<double>* segments,
                                                      const TablePoints<Lanes>& at) {
        if constexpr (Lanes <= 2) {
            const double* a = segments[at.i[0]].c;
            const double* b = segments[at.i[Lanes - 1]].c;
            return cubicAt(makeLanes<Lanes>(a[0], b[0]), makeLanes<Lanes>(a[1], b[1]), makeLanes<Lanes>(a[2], b[2]),
                           makeLanes<Lanes>(a[3], b[3]), at.t);
        } else {
#ifdef __AVX__
            // Coefficients k and k + 1 of lanes 0 and 2 in one register, of
            // lanes 1 and 3 in another: their unpacks are coefficient k and
            // k + 1 of the four lanes.
            const auto coefficients = [&](int lower, int upper, int k) {
                return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(segments[at.i[lower]].c + k)),
                                            _mm_loadu_pd(segments[at.i[upper]].c + k), 1);
            };
            const __m256d even01 = coefficients(0, 2, 0), odd01 = coefficients(1, 3, 0);
            const __m256d even23 = coefficients(0, 2, 2), odd23 = coefficients(1, 3, 2);
            return cubicAt(LaneQuad{_mm256_unpacklo_pd(even01, odd01)}, LaneQuad{_mm256_unpackhi_pd(even01, odd01)},
                           LaneQuad{_mm256_unpacklo_pd(even23, odd23)}, LaneQuad{_mm256_unpackhi_pd(even23, odd23)},
                           at.t);
#else
            return {read<2>(segments, halfOfPoints(at, 0)), read<2>(segments, halfOfPoints(at, 1))};
#endif
        }
    }
    AMBRIX_ALWAYS_INLINE static LanePair read(const CubicSegment<PlatePoint>* segments, int i, double t) {
        const PlatePoint* c = segments[i].c;
        return cubicAt(LanePair{_mm_loadu_pd(&c[0].low)}, LanePair{_mm_loadu_pd(&c[1].low)},
                       LanePair{_mm_loadu_pd(&c[2].low)}, LanePair{_mm_loadu_pd(&c[3].low)}, splatLanes<2>(t));
    }
    // Reads from the points at a table position 0..1 (clamped): the value of
    // a table, the plate tables' pair {low, high}. The design's and the
    // tests' form; the same values as the segment reads.
    static double lookup(const GuardedTable<double>& table, double position) {
        const TablePoints<1> at = locate<1>(position);
        const double* y = table.around(at.i[0]);
        double c[4];
        catmullRomSegment(y[0], y[1], y[2], y[3], c);
        return at.t > 0.0 ? cubicAt(c[0], c[1], c[2], c[3], at.t) : c[0];
    }
    static LanePair lookup(const GuardedTable<PlatePoint>& table, double position) {
        const TablePoints<1> at = locate<1>(position);
        const PlatePoint* y = table.around(at.i[0]);
        const auto point = [](const PlatePoint& p) { return LanePair{_mm_loadu_pd(&p.low)}; };
        LanePair c[4];
        catmullRomSegment(point(y[0]), point(y[1]), point(y[2]), point(y[3]), c);
        return at.t > 0.0 ? cubicAt(c[0], c[1], c[2], c[3], splatLanes<2>(at.t)) : c[0];
    }

    // Audio thread, per sample and lane: the plate voltage for grid-network
    // input `input` (V) with the cathode state `cathode`, which takes one
    // step. Lanes are separate stage instances; each computes bit for bit
    // what one lane alone computes. The plate-table blend weight is not
    // clamped, so a cathode state outside +-15 V extrapolates.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE LaneValue<Lanes> evaluate(LaneValue<Lanes> input, LaneValue<Lanes>& cathode) const {
        using V = LaneValue<Lanes>;
        const TriodeTables& t = *tables;
        const V s = cathode;
        // The table positions in grid points, one multiply shorter on the
        // cathode's recurrence than position 0..1 times kTableLast and the
        // same to the last bit: the two quotients differ by a power of two,
        // exactly, since a numerator that has had 150 V added is 0 or far
        // from the subnormal range.
        const V platePoint = (input - t.plateShift * s + kTriodeInputSpan) / kTriodeVoltsPerPoint;
        const V w = (kTriodeCathodeSpan - s) / (2.0 * kTriodeCathodeSpan);
        const V cathodePoint = (input + t.cathodeShift * s + kTriodeInputSpan) / kTriodeVoltsPerPoint;
        const TablePoints<Lanes> plateAt = locatePoint<Lanes>(platePoint);
        cathode = s + t.cathodeDecay * s + read<Lanes>(t.cathodeSegments, locatePoint<Lanes>(cathodePoint));
        return blendPlates<Lanes>(t.plateSegments, plateAt, w);
    }
    // The plate tables' reads at each lane's point, blended by weight w:
    // low w + high (1 - w) per lane.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static LaneValue<Lanes> blendPlates(const CubicSegment<PlatePoint>* segments,
                                                             const TablePoints<Lanes>& at, LaneValue<Lanes> w) {
        // {low, high} at lane `lane`'s point.
        const auto pair = [&](int lane) { return read(segments, at.i[lane], laneOf<Lanes>(at.t, lane)); };
        if constexpr (Lanes == 1) {
            const LanePair p = pair(0);
            return _mm_cvtsd_f64(p.v) * w + _mm_cvtsd_f64(_mm_unpackhi_pd(p.v, p.v)) * (1.0 - w);
        } else if constexpr (Lanes == 2) {
            const LanePair a = pair(0), b = pair(1);
            return LanePair{_mm_unpacklo_pd(a.v, b.v)} * w + LanePair{_mm_unpackhi_pd(a.v, b.v)} * (1.0 - w);
        } else {
#ifdef __AVX__
            // The pairs of lanes 0 and 2 in one register and of 1 and 3 in
            // another, each read with its lane's fraction twice.
            const auto pairsOf = [&](int lower, int upper, __m256d fractions) {
                const PlatePoint* a = segments[at.i[lower]].c;
                const PlatePoint* b = segments[at.i[upper]].c;
                const auto coefficient = [&](int k) {
                    return LaneQuad{_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&a[k].low)),
                                                         _mm_loadu_pd(&b[k].low), 1)};
                };
                return cubicAt(coefficient(0), coefficient(1), coefficient(2), coefficient(3), LaneQuad{fractions});
            };
            const LaneQuad even = pairsOf(0, 2, _mm256_permute_pd(at.t.v, 0x0));
            const LaneQuad odd = pairsOf(1, 3, _mm256_permute_pd(at.t.v, 0xf));
            return LaneQuad{_mm256_unpacklo_pd(even.v, odd.v)} * w +
                   LaneQuad{_mm256_unpackhi_pd(even.v, odd.v)} * (1.0 - w);
#else
            return {blendPlates<2>(segments, halfOfPoints(at, 0), w.low),
                    blendPlates<2>(segments, halfOfPoints(at, 1), w.high)};
#endif
        }
    }
    // evaluate() of one stage instance, its plate and cathode updated.
    AMBRIX_ALWAYS_INLINE double evaluate(double input, TubeStageState& state) const {
        double cathode = state.cathode;
        state.plate = evaluate<1>(input, cathode);
        state.cathode = cathode;
        return state.plate;
    }
};

}  // namespace ambrix
