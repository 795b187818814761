/*
 * Solves a triode stage's circuit by Newton iteration ahead of time and stores the answers as
 * tables over input voltage. design() first derives the conductances that solve() and the
 * plate-current functions read, then buildTables() sweeps the input range and makeSegments() turns
 * the points into cubics, and last the resting plate voltage is read back from the finished
 * tables. The sweeps borrow stages[0] as their working state, so the stages must be allocated and
 * the circuit values set before a design.
 */
#include "engine/tube_model.h"

#include "engine/design_passes.h"
#include "engine/portable_math.h"

#include <cmath>
#include <new>

namespace ambrix {

namespace {

// Plate-current law constants of the three triode types, in TriodeParams order
// (1/mu, exponent, kg1, kp, kvb in V^2, grid offset in V).
constexpr TriodeParams kTriodeTypes[3] = {
    {0.01, 1.4, 1060.0, 600.0, 300.0, 0.0},
    {1.0 / 67.49, 1.234, 419.1, 213.96, 300.0, 0.0},
    {1.0 / 21.5, 1.3, 1180.0, 84.0, 300.0, 0.0},
};

// Built-in circuit: ohms, volts and farads.
constexpr double kDefaultRInput = 68000.0;
constexpr double kDefaultRGridStop = 1.0;
constexpr double kDefaultRGridLeak = 1000000.0;
constexpr double kDefaultSupplyVoltage = 350.0;
constexpr double kDefaultRPlate = 100000.0;
constexpr double kDefaultRLoad = 4000000.0;
constexpr double kDefaultRCathode = 2700.0;
constexpr double kDefaultCCathode = 6.8e-7;

// Three clip stages times two channels.
constexpr int kStageCount = 6;

constexpr double kInputSpan = kTriodeInputSpan;
// Plate and cathode tables are solved with the previous cathode voltage held at
// -kCathodeSpan, +kCathodeSpan and 0 V.
constexpr double kCathodeSpan = kTriodeCathodeSpan;
// Input step (V) below the top of the range used to measure cathodeShift.
constexpr double kShiftProbeStep = 7.5;
// Plate voltage, as a fraction of the supply, that marks the end of cut-off.
constexpr double kCutoffFraction = 0.95;

// Grid conduction: Ig = kGridCurrentScale * u^1.5 for u = Vgk + kGridContact > 0.
constexpr double kGridCurrentScale = 1e-5;
// Grid current therefore starts at Vgk = -0.2 V, before the tube type's grid offset is added.
constexpr double kGridContact = 0.2;
// Softplus is taken as linear above this argument (e^16 dwarfs the 1).
constexpr double kSoftplusLinear = 16.0;
// The logistic slope is taken as saturated beyond +-this argument.
constexpr double kLogisticSaturate = 6.0;
// Newton stops once |dVp| + |dVg| + |dVk| falls below this (V).
constexpr double kNewtonTolerance = 1e-12;
// Replaces an exactly zero LU pivot.
constexpr double kTinyPivot = 1e-40;

// Grid voltage of input point i: -150 V .. +150 V in 512 steps.
double gridInput(int i) {
    // Weighting the two ends gives exactly -150 at i = 0, 0 at i = 256 and +150 at i = 512.
    const int last = TubeModel::kTableLast;
    return i * kInputSpan / last - (last - i) * kInputSpan / last;
}

double gridCurrent(double u) {
    return u > 0.0 ? kGridCurrentScale * u * std::sqrt(u) : 0.0;
}

}  // namespace

bool TubeModel::allocateStages() {
    // Construction time only, never on the audio thread.
    freeStages();
    // The new states hold no defined values until resetStages() fills them.
    stages = new (std::nothrow) TubeStageState[kStageCount];
    stageCount = stages ? kStageCount : 0;
    return stages != nullptr;
}

// May be called repeatedly: deleting null does nothing, and the zero count turns loops over all
// stages into no-ops.
void TubeModel::freeStages() {
    delete[] stages;
    stages = nullptr;
    stageCount = 0;
}

// Sets inputs only; the derived constants and tables follow these values after the next design().
void TubeModel::setDefaults() {
    tubeType = 0;
    for (int t = 0; t < 3; ++t) triodes[t] = kTriodeTypes[t];
    rInput = kDefaultRInput;
    rGridStop = kDefaultRGridStop;
    rGridLeak = kDefaultRGridLeak;
    supplyVoltage = kDefaultSupplyVoltage;
    rPlate = kDefaultRPlate;
    rLoad = kDefaultRLoad;
    rCathode = kDefaultRCathode;
    cCathode = kDefaultCCathode;
}

void TubeModel::resetStages(int index) {
    const int first = index < 0 ? 0 : index;
    const int end = index < 0 ? stageCount : index + 1;
    for (int k = first; k < end; ++k) {
        // Half the supply, 175 V at the default 350 V, is a mid-range start for Newton. The
        // cathode is left at 0 V, not at its quiescent voltage; selectOperatingPoint() sets that.
        stages[k].plate = 0.5 * supplyVoltage;
        stages[k].grid = 0.0;
        stages[k].cathode = 0.0;
    }
}

int TubeModel::supplyRow() const {
    // The bands change at 200 V and 300 V: 150 gives 0.5 and row 0, 250 gives 1.5 and row 1, 350
    // gives 2.5 and row 2.
    const double band = std::trunc((supplyVoltage - 150.0 + 50.0) * 0.01);
    // Written as a negation so that NaN also takes row 0; the large values are caught before the
    // cast to int.
    if (!(band > 0.0)) return 0;
    if (band > 2.0) return 2;
    return static_cast<int>(band);
}

void TubeModel::selectOperatingPoint() {
    const double value = quiescentCathode[supplyRow()][tubeType];
    for (int k = 0; k < stageCount; ++k) stages[k].cathode = value;
}

void TubeModel::design(double rate, TriodeTables& out) {
    countDesignPass();
    const TriodeParams& tp = triodes[tubeType];
    // solve() and the plate-current functions read these members, so they must be set before
    // buildTables() and match the current tubeType.
    invRCathode = 1.0 / rCathode;
    invRPlate = 1.0 / rPlate;
    invRLoad = 1.0 / rLoad;
    invKp = 1.0 / tp.kp;
    invKg1 = 1.0 / tp.kg1;
    out.designRate = rate;
    // The one circuit constant that depends on the rate: at 48000 Hz and 6.8e-7 F it is about 30.6
    // ohms.
    out.stepOverCap = 1.0 / (rate * cCathode);
    // Eliminate the input junction of rInput / rGridStop / rGridLeak.
    const double g1 = 1.0 / rInput;
    const double g2 = 1.0 / rGridStop;
    const double g3 = 1.0 / rGridLeak;
    const double g = g1 + g2 + g3;
    // The current into the grid is gridDrive * input + gridLoad * Vg. With the default resistors
    // these are about 14.7 and -15.7 microsiemens, so a grid drawing no current sits at about
    // 0.936 of the input.
    gridDrive = g1 * g2 / g;
    gridLoad = -g2 * (g1 + g3) / g;

    // Stage 0 may hold a cathode voltage in use, which the sweeps overwrite.
    const TubeStageState saved = stages[0];
    buildTables(out);
    stages[0] = saved;

    // Plate voltage at zero input with the cathode at its quiescent value, so
    // that the stage output is zero at rest.
    const double h = quiescentCathode[supplyRow()][tubeType];
    // The position and the two weights below are those evaluate() uses at zero input with cathode
    // state h. For h = 2.20234211 the high table weighs about 0.573 and the low one 0.427.
    // Changing the blend in one place only would leave an offset at rest.
    const double p = (kInputSpan - out.plateShift * h) / (2.0 * kInputSpan);
    const LanePair plate = lookup(out.plate, p);
    const double low = _mm_cvtsd_f64(plate.v);
    const double high = _mm_cvtsd_f64(_mm_unpackhi_pd(plate.v, plate.v));
    out.outputOffset = high * (h + kCathodeSpan) / (2.0 * kCathodeSpan) +
                       low * (kCathodeSpan - h) / (2.0 * kCathodeSpan);
}

void TubeModel::buildTables(TriodeTables& out) {
    TubeStageState& work = stages[0];
    const double step = out.stepOverCap;
    // Resets the plate as well, so that no sweep depends on where the previous one ended.
    const auto startSweep = [&](double cathode, double grid) {
        resetStages(0);
        work.cathode = cathode;
        work.grid = grid;
    };

    // Input (V) at which the plate leaves cut-off, for a cathode held at vk0.
    const auto cutoffInput = [&](double vk0) {
        startSweep(vk0, -kInputSpan);
        // With the default circuit the cut-off plate rests at 350 * 4 / 4.1, about 341.5 V, and
        // the threshold is 332.5 V. If the plate starts below the threshold or never falls below
        // it, the last input tried is returned.
        const double threshold = kCutoffFraction * supplyVoltage;
        double prevInput = gridInput(0);
        double prevPlate = solve(prevInput, vk0, step, work);
        for (int i = 1; i <= kTableLast && !(prevPlate < threshold); ++i) {
            const double input = gridInput(i);
            const double plate = solve(input, vk0, step, work);
            if (plate < threshold) {
                // Linear interpolation between the two points around the crossing: plates of 336 V
                // and 330 V put it 3.5 / 6 of the way along the step.
                return prevInput + (threshold - prevPlate) * (input - prevInput) / (plate - prevPlate);
            }
            prevInput = input;
            prevPlate = plate;
        }
        return prevInput;
    };
    const double vLow = cutoffInput(-kCathodeSpan);
    const double vHigh = cutoffInput(kCathodeSpan);
    // Input shift per volt of cathode that moves both cut-off points to the same table position,
    // (vLow + vHigh) / 2, so that blending the two tables does not mix a cut-off tube with a
    // conducting one near the knee.
    const double plateShift = (vHigh - vLow) / (2.0 * kCathodeSpan);
    out.plateShift = plateShift;

    // Each table point starts Newton from the previous point's solution.
    startSweep(-kCathodeSpan, -kInputSpan);
    // evaluate() looks up input - plateShift * s, so the point for s = -15 V must be solved at the
    // grid input minus 15 * plateShift, and the one for +15 V at the input plus that.
    for (int i = 0; i <= kTableLast; ++i) {
        out.plate[i].low = solve(gridInput(i) - kCathodeSpan * plateShift, -kCathodeSpan, step, work);
    }
    startSweep(kCathodeSpan, -kInputSpan);
    for (int i = 0; i <= kTableLast; ++i) {
        out.plate[i].high = solve(gridInput(i) + kCathodeSpan * plateShift, kCathodeSpan, step, work);
    }
    startSweep(0.0, -kInputSpan);
    // The previous cathode is 0 V at each point, so the solved cathode voltage is itself the
    // one-step change; the carried state is only Newton's starting guess.
    for (int i = 0; i <= kTableLast; ++i) {
        solve(gridInput(i), 0.0, step, work);
        out.cathode[i] = work.cathode;
    }
    // Needs both finished tables, and sets the guards that the lookup in design() relies on.
    makeSegments(out);

    // One-step cathode change from a fresh state with the cathode at v.
    const auto cathodeStep = [&](double v, double grid, double input) {
        startSweep(v, grid);
        solve(input, v, step, work);
        return work.cathode - v;
    };
    // At -150 V the tube is cut off and only the cathode resistor discharges the capacitor, so the
    // change is proportional to the voltage. With r = stepOverCap / rCathode it is -r / (1 + r)
    // per volt, about -0.0112 for the default circuit at 48000 Hz.
    const double cathodeDecay = (cathodeStep(kCathodeSpan, -kInputSpan, -kInputSpan) -
                    cathodeStep(-kCathodeSpan, -kInputSpan, -kInputSpan)) /
                   (2.0 * kCathodeSpan);

    // With the decay removed, what remains is the change driven by tube current at full input.
    const double e1 = cathodeStep(-kCathodeSpan, kInputSpan, kInputSpan) - cathodeDecay * -kCathodeSpan;
    const double e2 = cathodeStep(kCathodeSpan, kInputSpan, kInputSpan) - cathodeDecay * kCathodeSpan;
    const double e3 = cathodeStep(kCathodeSpan, kInputSpan, kInputSpan - kShiftProbeStep) -
                      cathodeDecay * kCathodeSpan;
    out.cathodeDecay = cathodeDecay;
    // Divides the effect of 30 V of cathode by the effect of one input volt, then by 30. If e2 -
    // e1 were -0.3 and the slope 0.01 per volt, the shift would be -1: a volt more on the cathode
    // acts like a volt less at the input.
    out.cathodeShift = ((e2 - e1) / ((e2 - e3) / kShiftProbeStep)) / (2.0 * kCathodeSpan);
}

void TubeModel::makeSegments(TriodeTables& tables) {
    // x + 0 is x, except that -0 becomes +0 (round to nearest).
    for (int i = 0; i < kTableSize; ++i) {
        tables.plate[i].low += 0.0;
        tables.plate[i].high += 0.0;
        tables.cathode[i] += 0.0;
    }
    tables.plate.setGuards();
    tables.cathode.setGuards();
    const auto point = [](const PlatePoint& p) { return LanePair{_mm_loadu_pd(&p.low)}; };
    // Includes the last grid point, although no interval follows it: an input clamped to the end
    // reads that segment at t = 0 and gets c[0].
    for (int i = 0; i < kTableSize; ++i) {
        const double* y = tables.cathode.around(i);
        catmullRomSegment(y[0], y[1], y[2], y[3], tables.cathodeSegments[i].c);
        const PlatePoint* p = tables.plate.around(i);
        LanePair c[4];
        catmullRomSegment(point(p[0]), point(p[1]), point(p[2]), point(p[3]), c);
        for (int k = 0; k < 4; ++k) _mm_storeu_pd(&tables.plateSegments[i].c[k].low, c[k].v);
    }
}

// Zero without forward plate voltage; otherwise a softplus knee raised to the type's exponent. For
// type 0 at Vp = 200, Vg = 0 and Vk = 2, d is about -0.038, e1 about 0.223 and the current about
// 0.23 mA.
double TubeModel::plateCurrent(double vp, double vg, double vk) const {
    const TriodeParams& tp = triodes[tubeType];
    const double vpk = vp - vk;
    if (!(vpk > 0.0)) return 0.0;
    const double d = tp.kp * (tp.invMu + (vg - vk + tp.gridOffset) / std::sqrt(tp.kvb + vpk * vpk));
    // Beyond the limit the exponential is skipped, which also keeps a large d from overflowing it.
    const double softplus = d > kSoftplusLinear ? d : portableLog(1.0 + portableExp(d));
    const double e1 = vpk * softplus * invKp;
    return e1 > 0.0 ? 2.0 * portablePow(e1, tp.exponent) * invKg1 : 0.0;
}

// The partial derivatives of plateCurrent() by the chain rule; a change to that law must be
// repeated here.
void TubeModel::plateCurrentSlopes(double vp, double vg, double vk,
                                   double& dIdVp, double& dIdVg, double& dIdVk) const {
    const TriodeParams& tp = triodes[tubeType];
    const double vpk = vp - vk;
    if (!(vpk > 0.0)) {
        dIdVp = dIdVg = dIdVk = 0.0;
        return;
    }
    const double a = vg - vk + tp.gridOffset;
    const double b = tp.kvb + vpk * vpk;
    const double c = 1.0 / std::sqrt(b);
    const double d = tp.kp * (c * a + tp.invMu);
    double sigma;
    // Saturating changes only the Newton step, not the solution, since solve() takes its residuals
    // from plateCurrent().
    if (d > kLogisticSaturate) {
        sigma = 1.0;
    } else if (d < -kLogisticSaturate) {
        sigma = 0.0;
    } else {
        const double ed = portableExp(d);
        sigma = ed / (ed + 1.0);
    }
    const double softplus = d > kSoftplusLinear ? d : portableLog(1.0 + portableExp(d));
    const double e1 = vpk * softplus * invKp;
    const double h = e1 > 0.0 ? 2.0 * tp.exponent * portablePow(e1, tp.exponent - 1.0) * invKg1 : 0.0;
    dIdVp = (softplus * invKp - vpk * vpk * a * c * sigma / b) * h;
    dIdVg = c * vpk * sigma * h;
    // The current depends only on voltage differences, so raising all three voltages together
    // changes nothing and the slopes sum to zero.
    dIdVk = -(dIdVp + dIdVg);
}

// The factors of L replace the eliminated entries of m, and its unit diagonal is implied.
void TubeModel::solveLinear3(double m[3][3], const double rhs[3], double x[3]) {
    int order[3] = {0, 1, 2};  // order[r]: original row now at position r
    double scale[3];
    for (int r = 0; r < 3; ++r) {
        double big = 0.0;
        for (int c = 0; c < 3; ++c) big = std::fmax(big, std::fabs(m[r][c]));
        // The rows differ widely in size, grid conductances near 1e-5 against about 1 in the
        // cathode row, so pivots are compared relative to their own row. An all-zero row gets
        // scale 0 instead of a division by zero.
        scale[r] = big > 0.0 ? 1.0 / big : 0.0;
    }
    for (int k = 0; k < 3; ++k) {
        // The matrix from solve() has a zero at the top left, so the first column depends on a row
        // exchange.
        int pivot = k;
        double best = std::fabs(m[k][k]) * scale[k];
        for (int r = k + 1; r < 3; ++r) {
            const double candidate = std::fabs(m[r][k]) * scale[r];
            if (candidate > best) {  // strict: the earlier row wins a tie
                best = candidate;
                pivot = r;
            }
        }
        if (pivot != k) {
            // Whole rows are swapped, so the factors already stored left of column k stay with
            // their row.
            for (int c = 0; c < 3; ++c) {
                const double t = m[k][c];
                m[k][c] = m[pivot][c];
                m[pivot][c] = t;
            }
            const double ts = scale[k];
            scale[k] = scale[pivot];
            scale[pivot] = ts;
            const int to = order[k];
            order[k] = order[pivot];
            order[pivot] = to;
        }
        if (m[k][k] == 0.0) m[k][k] = kTinyPivot;
        for (int r = k + 1; r < 3; ++r) {
            const double f = m[r][k] / m[k][k];
            m[r][k] = f;
            for (int c = k + 1; c < 3; ++c) m[r][c] -= f * m[k][c];
        }
    }
    double y[3];
    for (int r = 0; r < 3; ++r) {
        // The right-hand side was never permuted; order[] picks the entry that belongs to the row
        // now here.
        double s = rhs[order[r]];
        for (int c = 0; c < r; ++c) s -= m[r][c] * y[c];
        y[r] = s;
    }
    for (int r = 2; r >= 0; --r) {
        double s = y[r];
        for (int c = r + 1; c < 3; ++c) s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
}

// Each pass linearises the three node equations around the current state and adds the correction.
// After kMaxNewtonIterations passes it returns the latest state, with no sign of whether the
// tolerance was met.
double TubeModel::solve(double input, double previousCathode, double stepOverCap,
                        TubeStageState& state) const {
    const TriodeParams& tp = triodes[tubeType];
    const double plateConductance = invRLoad + invRPlate;
    for (int iteration = 0; iteration < kMaxNewtonIterations; ++iteration) {
        const double vp = state.plate;
        const double vg = state.grid;
        const double vk = state.cathode;

        const double u = vg - vk + kGridContact + tp.gridOffset;
        const double ig = gridCurrent(u);
        const double ip = plateCurrent(vp, vg, vk);
        // Residuals of the grid, cathode and plate equations, zero at the solution. The cathode
        // row is a backward-Euler step: its currents are taken at the new voltage, multiplied by
        // stepOverCap, and compared with the change from previousCathode.
        const double rhs[3] = {
            ig - gridLoad * vg - gridDrive * input,
            (vk * invRCathode - ip - ig) * stepOverCap + (vk - previousCathode),
            plateConductance * vp - supplyVoltage * invRPlate + ip,
        };

        double dIdVp, dIdVg, dIdVk;
        plateCurrentSlopes(vp, vg, vk, dIdVp, dIdVg, dIdVk);
        const double gd = u > 0.0 ? 1.5 * kGridCurrentScale * std::sqrt(u) : 0.0;

        // Negated Jacobian; rows grid, cathode, plate; columns Vp, Vg, Vk.
        double m[3][3] = {
            {0.0, gridLoad - gd, gd},
            {stepOverCap * dIdVp, stepOverCap * (gd + dIdVg),
             -1.0 - stepOverCap * (invRCathode - dIdVk + gd)},
            {-plateConductance - dIdVp, -dIdVg, -dIdVk},
        };
        double delta[3];
        // The matrix is the negated Jacobian, so the residuals go in unchanged and the result is
        // added to the state.
        solveLinear3(m, rhs, delta);
        state.plate += delta[0];
        state.grid += delta[1];
        state.cathode += delta[2];
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) < kNewtonTolerance) break;
    }
    return state.plate;
}

}  // namespace ambrix
