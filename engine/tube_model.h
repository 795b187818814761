// Triode clip stage: a common-cathode triode amplifier solved offline by Newton
// iteration into three 513-point tables, read per sample by cubic interpolation.
//
// Threads: design() / buildTables() / selectOperatingPoint() run wherever the
// engine is (re)designed (construction, then the audio thread at the start of a
// block); evaluate() and lookup() run on the audio thread only. The two never
// overlap on one engine.
#pragma once

#include <cstdint>

#include "engine/lane_value.h"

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

struct TubeModel {
    // Points per table; the tables span input -150 V .. +150 V (position 0..1).
    static constexpr int kTableSize = 513;
    static constexpr int kTableLast = kTableSize - 1;
    static constexpr int kMaxNewtonIterations = 256;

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

    // Derived by design().
    double gridDrive;    // S, input-to-grid transconductance of the network
    double gridLoad;     // S, grid self-conductance of the network (negative)
    double stepOverCap;  // ohm: 1 / (designRate * cCathode), backward-Euler step
    double invRPlate;
    double invRLoad;
    double invRCathode;
    double invKp;
    double invKg1;

    double designRate;  // Hz, running rate the tables are built for

    double plateTableLow[kTableSize];   // plate V, cathode state at -15 V
    double plateTableHigh[kTableSize];  // plate V, cathode state at +15 V
    double cathodeTable[kTableSize];    // one-step cathode change at 0 V, V

    double cathodeDecay;  // per-step cathode change per volt of cathode state
    double cathodeShift;  // shift of the cathode table's input per volt of state
    double plateShift;    // shift of the plate tables' input per volt of state
    double outputOffset;  // plate V at rest (zero input, quiescent cathode)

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

    // Builds derived constants, tables and outputOffset for designRate,
    // tubeType and the circuit. Leaves every stage state as it found it.
    // Costs about two thousand Newton solves (a few milliseconds).
    void design();
    // Uses stages[0] as working state; design() saves and restores it.
    void buildTables();
    // Sets every stage's cathode to the quiescent voltage of the current
    // supply band and tube type.
    void selectOperatingPoint();

    // Supply band row of quiescentCathode (0..2).
    int supplyRow() const;

    // Newton solution of the circuit for one time step at grid-network input
    // `input` (V) with the previous step's cathode voltage `previousCathode`.
    // Refines `state` in place from its current value; returns the plate V.
    double solve(double input, double previousCathode, TubeStageState& state) const;

    // Plate current (A) and its slopes for a trial state.
    double plateCurrent(double vp, double vg, double vk) const;
    void plateCurrentSlopes(double vp, double vg, double vk,
                            double& dIdVp, double& dIdVg, double& dIdVk) const;

    // Solves m * x = rhs by LU decomposition with scaled partial pivoting;
    // m is overwritten. An exactly zero pivot is replaced by 1e-40.
    static void solveLinear3(double m[3][3], const double rhs[3], double x[3]);

    // A table position 0..1 (clamped) split into its grid point i and the
    // fraction t past it; one split serves every table read at that position.
    struct TablePoint {
        int i;
        double t;
    };
    AMBRIX_ALWAYS_INLINE static TablePoint locate(double position) {
        if (!(position > 0.0)) position = 0.0;  // NaN included: it must not become an index
        if (position > 1.0) position = 1.0;
        const double p = position * kTableLast;
        const int i = static_cast<int>(p);
        return {i, p - i};
    }
    // Catmull-Rom read of a kTableSize table at a located point. Exact at grid
    // points; never reads outside 0..kTableLast.
    AMBRIX_ALWAYS_INLINE static double read(const double* table, TablePoint at) {
        const int i = at.i;
        const double t = at.t;
        if (!(t > 0.0)) return table[i];
        const int i0 = i - 1 < 0 ? 0 : i - 1;
        const int i2 = i + 1 > kTableLast ? kTableLast : i + 1;
        const int i3 = i + 2 > kTableLast ? kTableLast : i + 2;
        const double y0 = table[i0];
        const double y1 = table[i];
        const double y2 = table[i2];
        const double y3 = table[i3];
        return y1 + t * (0.5 * (y2 - y0) +
                         t * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) +
                              t * (0.5 * (y3 - y0) + 1.5 * (y1 - y2))));
    }
    // read() of two tables at one point, side by side: tableA in the low half.
    AMBRIX_ALWAYS_INLINE static LanePair readPair(const double* tableA, const double* tableB, TablePoint at) {
        const int i = at.i;
        const LanePair y1 = {_mm_set_pd(tableB[i], tableA[i])};
        if (!(at.t > 0.0)) return y1;
        const LanePair t = splatLanes<2>(at.t);
        const int i0 = i - 1 < 0 ? 0 : i - 1;
        const int i2 = i + 1 > kTableLast ? kTableLast : i + 1;
        const int i3 = i + 2 > kTableLast ? kTableLast : i + 2;
        const LanePair y0 = {_mm_set_pd(tableB[i0], tableA[i0])};
        const LanePair y2 = {_mm_set_pd(tableB[i2], tableA[i2])};
        const LanePair y3 = {_mm_set_pd(tableB[i3], tableA[i3])};
        return y1 + t * (0.5 * (y2 - y0) +
                         t * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) +
                              t * (0.5 * (y3 - y0) + 1.5 * (y1 - y2))));
    }
    // Catmull-Rom read of a kTableSize table at position 0..1 (clamped).
    static double lookup(const double* table, double position) {
        return read(table, locate(position));
    }

    // Audio thread, per sample: plate voltage for grid-network input `input`
    // (V) and one step of the cathode state. The plate-table blend weight is
    // not clamped, so a cathode state outside +-15 V extrapolates.
    AMBRIX_ALWAYS_INLINE double evaluate(double input, TubeStageState& state) const {
        const double s = state.cathode;
        const double platePos = (input - plateShift * s + 150.0) / 300.0;
        const double w = (15.0 - s) / 30.0;
        const LanePair plate = readPair(plateTableLow, plateTableHigh, locate(platePos));
        const double y = _mm_cvtsd_f64(plate.v) * w +
                         _mm_cvtsd_f64(_mm_unpackhi_pd(plate.v, plate.v)) * (1.0 - w);
        state.plate = y;
        const double cathodePos = (input + cathodeShift * s + 150.0) / 300.0;
        state.cathode = s + cathodeDecay * s + lookup(cathodeTable, cathodePos);
        return y;
    }

    // evaluate() for two stage instances at once (left = low half), each
    // lane bit for bit as the scalar form; only the table reads go lane by lane.
    AMBRIX_ALWAYS_INLINE LanePair evaluate(LanePair input, TubeStageState& left,
                                           TubeStageState& right) const {
        const LanePair s = {_mm_set_pd(right.cathode, left.cathode)};
        const LanePair platePos = {
            _mm_div_pd((input - plateShift * s + splatLanes<2>(150.0)).v, _mm_set1_pd(300.0))};
        const LanePair w = {_mm_div_pd((splatLanes<2>(15.0) - s).v, _mm_set1_pd(30.0))};
        const LanePair cathodePos = {
            _mm_div_pd((input + cathodeShift * s + splatLanes<2>(150.0)).v, _mm_set1_pd(300.0))};
        // [low, high] table values per lane.
        const __m128d plateLeft =
            readPair(plateTableLow, plateTableHigh, locate(_mm_cvtsd_f64(platePos.v))).v;
        const __m128d plateRight = readPair(plateTableLow, plateTableHigh,
                                            locate(_mm_cvtsd_f64(_mm_unpackhi_pd(platePos.v, platePos.v))))
                                       .v;
        const LanePair y = LanePair{_mm_unpacklo_pd(plateLeft, plateRight)} * w +
                           LanePair{_mm_unpackhi_pd(plateLeft, plateRight)} * (splatLanes<2>(1.0) - w);
        const double stepLeft = read(cathodeTable, locate(_mm_cvtsd_f64(cathodePos.v)));
        const double stepRight =
            read(cathodeTable, locate(_mm_cvtsd_f64(_mm_unpackhi_pd(cathodePos.v, cathodePos.v))));
        const LanePair next = s + cathodeDecay * s + LanePair{_mm_set_pd(stepRight, stepLeft)};
        _mm_storel_pd(&left.plate, y.v);
        _mm_storeh_pd(&right.plate, y.v);
        _mm_storel_pd(&left.cathode, next.v);
        _mm_storeh_pd(&right.cathode, next.v);
        return y;
    }
};
