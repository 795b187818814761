// Triode stage: design figures, Newton solutions against an independent
// evaluation of the circuit equations, table lookup, rest and overload
// behaviour, and the stage function inside the engine.
#include "engine/amp_engine.h"
#include "engine/tube_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace ambrix;

constexpr double kPi = 3.14159265358979323846;
// Compared with EXPECT_EQ against the cathode that selectOperatingPoint() stores, so it must stay
// digit for digit the value the model holds for this type and supply.
constexpr double kEngineQuiescent = 5.83322275;  // type 2 at 350 V

// A standalone model with the engine's settings, designed for `rate`.
struct DesignedModel {
    // The destructor body runs before the members are destroyed, so freeStages() still has a live
    // model. model->tables is a raw pointer into the object owned by the second member, and both
    // last as long as the fixture.
    std::unique_ptr<TubeModel> model{new TubeModel()};
    std::unique_ptr<TriodeTables> tables{new TriodeTables()};
    // The order matters: the stages must exist before they are reset, and the type, supply and
    // capacitor must be set before design(), which works its figures out from them.
    // selectOperatingPoint() comes after resetStages(), because a reset puts the cathodes back to
    // 0 V.
    explicit DesignedModel(double rate) {
        EXPECT_TRUE(model->allocateStages());
        model->setDefaults();
        model->resetStages(-1);
        model->tubeType = 2;
        model->supplyVoltage = 350.0;
        model->cCathode = 2.2e-6;
        model->design(rate, *tables);
        // design() fills the tables it is given but leaves the model's selection alone, so they
        // have to be selected by hand before evaluate() can use them.
        model->tables = tables.get();
        model->selectOperatingPoint();
    }
    ~DesignedModel() { model->freeStages(); }
};

// The stage's chain-unit mapping around the model.
double stageOutput(const TubeModel& m, double chainInput, TubeStageState& s) {
    // The minus sign makes the output rise with the input although the plate falls as the grid
    // rises. The offset is the plate voltage at rest, so with the tube cut off the result is
    // (341.4634 - 134.685) * 0.025, about 5.17. The call also advances s by one sample.
    return (m.evaluate(-3.2 * chainInput, s) - m.tables->outputOffset) * 0.025;
}

// Where a printed figure is compared, the tolerance is half a unit of its last digit: 1.1722 is
// held to 5e-5 and 134.685 to 5e-4. A failure therefore means that the figure itself has moved,
// not its rounding.
TEST(TubeModel, DesignFiguresAt48k) {
    DesignedModel d(48000.0);
    const TubeModel& m = *d.model;
    const TriodeTables& t = *d.tables;
    EXPECT_EQ(t.designRate, 48000.0);
    EXPECT_NEAR(t.plateShift, 1.1722, 5e-5);
    EXPECT_NEAR(t.cathodeDecay, -0.0034950, 5e-8);
    EXPECT_NEAR(t.cathodeShift, -1.0729, 5e-5);
    EXPECT_NEAR(t.outputOffset, 134.685, 5e-4);
    // This is the sample period over the cathode capacitance, the volts gained per ampere in one
    // sample: 1 / 0.1056, about 9.47 at 48 kHz.
    EXPECT_NEAR(t.stepOverCap, 1.0 / (48000.0 * 2.2e-6), 1e-9);
    // The expected value is g1 * g2 / (g1 + g2 + g3) for 68 kOhm in series, 1 Ohm to the grid and
    // 1 MOhm to ground, the same factor that multiplies vin in Circuit::residuals().
    EXPECT_NEAR(m.gridDrive, (1.0 / 68000.0) * 1.0 / (1.0 / 68000.0 + 1.0 + 1e-6), 1e-15);
}

TEST(TubeModel, PlateTableEnds) {
    DesignedModel d(48000.0);
    const TriodeTables& m = *d.tables;
    // With no plate current the plate sits on the divider formed by the 100 kOhm plate resistor
    // and the 4 MOhm load. Both halves of the table start from this voltage and end about 29.8 V
    // apart.
    const double cutoff = 350.0 * 4000000.0 / (100000.0 + 4000000.0);  // 341.4634 V
    EXPECT_NEAR(m.plate[0].low, cutoff, 1e-6);
    EXPECT_NEAR(m.plate[0].high, cutoff, 1e-6);
    EXPECT_NEAR(m.plate[TubeModel::kTableLast].low, -13.9, 0.05);
    EXPECT_NEAR(m.plate[TubeModel::kTableLast].high, 15.9, 0.05);
    // The 1e-9 V slack lets flat stretches pass, such as those near cut-off, where neighbouring
    // solutions may differ by rounding alone.
    for (int i = 1; i < TubeModel::kTableSize; ++i) {
        ASSERT_LE(m.plate[i].low, m.plate[i - 1].low + 1e-9) << "plate falls as the grid rises, i " << i;
        ASSERT_LE(m.plate[i].high, m.plate[i - 1].high + 1e-9) << "i " << i;
    }
    // The guard points repeat the ends.
    const int last = TubeModel::kTableLast;
    // A four-point read at index i uses points i - 1 to i + 2, so the table needs one guard before
    // its start and two past its end: index 0 reaches -1 and index 512 reaches 514.
    for (int guard : {-1}) {
        EXPECT_EQ(m.plate[guard].low, m.plate[0].low);
        EXPECT_EQ(m.plate[guard].high, m.plate[0].high);
        EXPECT_EQ(m.cathode[guard], m.cathode[0]);
    }
    for (int guard : {last + 1, last + 2}) {
        EXPECT_EQ(m.plate[guard].low, m.plate[last].low);
        EXPECT_EQ(m.plate[guard].high, m.plate[last].high);
        EXPECT_EQ(m.cathode[guard], m.cathode[last]);
    }
}

TEST(TubeModel, OutputOffsetIsThePlateAtRest) {
    DesignedModel d(48000.0);
    // Just the cathode is given its rest value; plate and grid start at 0, and the output must
    // still come out as zero. This ties outputOffset to the plate voltage at exactly
    // kEngineQuiescent.
    TubeStageState s{0.0, 0.0, kEngineQuiescent};
    EXPECT_NEAR(stageOutput(*d.model, 0.0, s), 0.0, 1e-12);
}

TEST(TubeModel, DesignLeavesStagesAlone) {
    DesignedModel d(48000.0);
    TubeModel& m = *d.model;
    // Every field of every stage gets its own value, for example 102, -3 and 5 for stage 2, so a
    // write to any of them by design() would show.
    for (int k = 0; k < m.stageCount; ++k) m.stages[k] = {100.0 + k, -1.0 - k, 3.0 + k};
    TriodeTables other;
    // Both the rate and the target tables differ from the ones in use, so a design that touched
    // the running state or switched tables by itself would be caught.
    m.design(96000.0, other);
    EXPECT_EQ(m.tables, d.tables.get()) << "the running tables stay selected";
    for (int k = 0; k < m.stageCount; ++k) {
        EXPECT_EQ(m.stages[k].plate, 100.0 + k);
        EXPECT_EQ(m.stages[k].grid, -1.0 - k);
        EXPECT_EQ(m.stages[k].cathode, 3.0 + k);
    }
}

TEST(TubeModel, ResetAndOperatingPoint) {
    DesignedModel d(48000.0);
    TubeModel& m = *d.model;
    EXPECT_EQ(m.stageCount, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.stages[k].cathode, kEngineQuiescent) << "stage " << k;
    // An index resets that one stage and -1 resets the whole set. Reset leaves the cathode at 0 V
    // rather than at its operating point, which is why the fixture calls selectOperatingPoint()
    // afterwards.
    m.resetStages(3);
    EXPECT_EQ(m.stages[3].plate, 175.0);
    EXPECT_EQ(m.stages[3].grid, 0.0);
    EXPECT_EQ(m.stages[3].cathode, 0.0);
    EXPECT_EQ(m.stages[2].cathode, kEngineQuiescent);
    m.resetStages(-1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.stages[k].cathode, 0.0) << "stage " << k;
}

struct SupplyCase {
    double supply;
    int type;
    double expected;
    const char* meaning;
};

TEST(TubeModel, OperatingPointRowBySupplyBand) {
    const SupplyCase cases[] = {
        {100.0, 0, 0.89873106, "below 150 V clamps to row 0"},
        {199.9, 1, 1.58417516, "just below 200 V is row 0"},
        {200.0, 2, 4.14004432, "200 V starts row 1"},
        {299.0, 0, 1.54237693, "just below 300 V is row 1"},
        {300.0, 1, 3.75964222, "300 V starts row 2"},
        {350.0, 2, 5.83322275, "the engine's setting"},
        {900.0, 0, 2.20234211, "far above clamps to row 2"},
    };
    // No tables are designed here: choosing the operating point needs just the stages, the supply
    // and the tube type.
    TubeModel m{};
    ASSERT_TRUE(m.allocateStages());
    m.setDefaults();
    // Type 0 appears at 100, 299 and 900 V and gives three different values, one per supply row.
    // The pairs 199.9/200 and 299/300 pin down which side of each boundary belongs to which row.
    for (const SupplyCase& c : cases) {
        m.supplyVoltage = c.supply;
        m.tubeType = c.type;
        m.selectOperatingPoint();
        for (int k = 0; k < m.stageCount; ++k) EXPECT_EQ(m.stages[k].cathode, c.expected) << c.meaning;
    }
    m.freeStages();
    EXPECT_EQ(m.stages, nullptr);
}

// ---- Independent evaluation of the circuit (type 2, engine circuit) ----

struct Circuit {
    // These constants repeat the model's type 2 values and the fixture's settings on purpose, so
    // that the check shares no code with the solver. A change to the circuit or the tube data has
    // to be made here as well.
    double invMu = 1.0 / 21.5, ex = 1.3, kg1 = 1180.0, kp = 84.0, kvb = 300.0;
    double rIn = 68000.0, rStop = 1.0, rLeak = 1e6, supply = 350.0, rP = 1e5, rL = 4e6, rK = 2700.0;
    // It has no default, so it must be set before residuals() is called; plateCurrent() and
    // gridCurrent() do not use it.
    double soc;  // 1 / (rate * C)

    // The current is zero once the plate is at or below the cathode. Above that, log1p(exp(d))
    // bends smoothly from almost nothing at strongly negative d to about d itself at large d. For
    // 250, -2 and 1.5 V, d is about 2.73, e1 about 8.25 and the current about 26 mA.
    double plateCurrent(double vp, double vg, double vk) const {
        const double vpk = vp - vk;
        if (vpk <= 0.0) return 0.0;
        const double d = kp * (invMu + (vg - vk) / std::sqrt(kvb + vpk * vpk));
        const double e1 = vpk * std::log1p(std::exp(d)) / kp;
        return e1 > 0.0 ? 2.0 * std::pow(e1, ex) / kg1 : 0.0;
    }
    // Grid current begins once the grid is less than 0.2 V below the cathode. With the grid 0.8 V
    // above the cathode, u is 1 and the current is 10 uA.
    double gridCurrent(double vg, double vk) const {
        const double u = vg - vk + 0.2;
        return u > 0.0 ? 1e-5 * std::pow(u, 1.5) : 0.0;
    }
    // Residuals in amperes (grid and plate) and volts (cathode step).
    void residuals(double vin, double vk0, const TubeStageState& s, double r[3]) const {
        // The node joining the three resistors is eliminated: its voltage is (g1 * vin + g2 *
        // grid) / g, and the current from there through rStop must equal the grid current.
        // Rearranged, that gives r[0].
        const double g1 = 1.0 / rIn, g2 = 1.0 / rStop, g3 = 1.0 / rLeak, g = g1 + g2 + g3;
        const double ip = plateCurrent(s.plate, s.grid, s.cathode);
        const double ig = gridCurrent(s.grid, s.cathode);
        r[0] = ig + g2 * (g1 + g3) / g * s.grid - g1 * g2 / g * vin;
        // A backward Euler step: the cathode's change from vk0, its voltage before the sample,
        // must equal the net capacitor current times soc, with the currents taken at the new
        // voltages rather than the old ones.
        r[1] = (s.cathode / rK - ip - ig) * soc + (s.cathode - vk0);
        // The current through rP from the supply must equal the tube current plus the load
        // current. With ip at 0 this gives the 341.4634 V cut-off voltage.
        r[2] = (1.0 / rL + 1.0 / rP) * s.plate - supply / rP + ip;
    }
};

// Every point of a table sweep (each solve continuing from the previous
// solution) satisfies the circuit equations.
TEST(TubeModel, SweepSolutionsSatisfyTheCircuitEquations) {
    DesignedModel d(48000.0);
    Circuit c;
    c.soc = 1.0 / (48000.0 * 2.2e-6);
    for (double vk0 : {-15.0, 0.0, 15.0}) {
        // s is created outside the sweep loop so that each solution becomes the next starting
        // guess; the first guess puts the grid at the sweep's first input, -150 V.
        TubeStageState s{175.0, -150.0, vk0};
        double worst[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i <= 512; ++i) {
            // The step is 0.5859375 V, which a double holds exactly, so i = 256 lands on 0 V and i
            // = 512 on 150 V without accumulated error.
            const double vin = -150.0 + i * (300.0 / 512.0);
            const double plate = d.model->solve(vin, vk0, d.tables->stepOverCap, s);
            ASSERT_EQ(plate, s.plate);
            // The cathode table holds the solutions for a cathode starting at 0 V. Exact equality
            // is asked for, so this sweep and design() have to go through the same sequence of
            // guesses: a different start can change a Newton result in its last bits.
            if (vk0 == 0.0) {
                ASSERT_EQ(s.cathode, d.tables->cathode[i]) << "cathode table point " << i;
            }
            double r[3];
            c.residuals(vin, vk0, s, r);
            for (int e = 0; e < 3; ++e) worst[e] = std::fmax(worst[e], std::fabs(r[e]));
        }
        EXPECT_LT(worst[0], 1e-12) << "grid current balance (A), Vk0 " << vk0;
        EXPECT_LT(worst[1], 1e-9) << "cathode step (V), Vk0 " << vk0;
        EXPECT_LT(worst[2], 1e-10) << "plate current balance (A), against mA currents, Vk0 " << vk0;
    }
}

TEST(TubeModel, PlateCurrentSlopesMatchFiniteDifferences) {
    DesignedModel d(48000.0);
    Circuit c;
    // The points cover different grid conditions: the third has the grid 1 V above the cathode,
    // the fourth 8 V below it.
    const double points[][3] = {{250.0, -2.0, 1.5}, {120.0, 1.0, 3.0}, {40.0, 3.0, 2.0}, {300.0, -8.0, 0.0}};
    for (const auto& p : points) {
        double dp, dg, dk;
        d.model->plateCurrentSlopes(p[0], p[1], p[2], dp, dg, dk);
        // Central differences have an error that shrinks with h squared, while a smaller h would
        // magnify rounding in the subtraction. The absolute 1e-12 term keeps the tolerance usable
        // where a slope is close to zero.
        const double h = 1e-5;
        const double fp = (c.plateCurrent(p[0] + h, p[1], p[2]) - c.plateCurrent(p[0] - h, p[1], p[2])) / (2 * h);
        const double fg = (c.plateCurrent(p[0], p[1] + h, p[2]) - c.plateCurrent(p[0], p[1] - h, p[2])) / (2 * h);
        const double fk = (c.plateCurrent(p[0], p[1], p[2] + h) - c.plateCurrent(p[0], p[1], p[2] - h)) / (2 * h);
        EXPECT_NEAR(dp, fp, 1e-6 * std::fabs(fp) + 1e-12) << "Vp " << p[0];
        EXPECT_NEAR(dg, fg, 1e-6 * std::fabs(fg) + 1e-12) << "Vp " << p[0];
        EXPECT_NEAR(dk, fk, 1e-6 * std::fabs(fk) + 1e-12) << "Vp " << p[0];
        EXPECT_NEAR(d.model->plateCurrent(p[0], p[1], p[2]), c.plateCurrent(p[0], p[1], p[2]), 1e-15);
    }
    double dp, dg, dk;
    // The plate is 2 V below the cathode. The three variables are uninitialised here, so the model
    // has to write zeros and not merely return early.
    d.model->plateCurrentSlopes(10.0, 0.0, 12.0, dp, dg, dk);
    EXPECT_EQ(dp, 0.0) << "no slope when the plate is below the cathode";
    EXPECT_EQ(dg, 0.0);
    EXPECT_EQ(dk, 0.0);
}

double det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

TEST(TubeModel, SolveLinear3AgainstCramer) {
    // Includes a zero leading entry (needs a row swap) and rows of very
    // different scale, as the circuit's matrix has.
    const double systems[][3][3] = {
        {{2.0, 1.0, -1.0}, {-3.0, -1.0, 2.0}, {-2.0, 1.0, 2.0}},
        {{0.0, -1.0, 1e-6}, {50.0, 3.0, -2.0}, {-1e-5, -2e-3, 4e-4}},
        {{1e-8, 1.0, 1.0}, {1.0, 1e-8, 1.0}, {1.0, 1.0, 1e-8}},
    };
    // For the first system these give the round solution 2, 3, -1.
    const double rhs[3] = {8.0, -11.0, -3.0};
    for (const auto& sys : systems) {
        // The solver takes a non-const matrix, so it gets a copy; Cramer's rule below needs the
        // original coefficients.
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = sys[r][c];
        double x[3];
        TubeModel::solveLinear3(m, rhs, x);
        const double det = det3(sys);
        for (int col = 0; col < 3; ++col) {
            double mc[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) mc[r][c] = c == col ? rhs[r] : sys[r][c];
            const double expected = det3(mc) / det;
            EXPECT_NEAR(x[col], expected, 1e-9 * (1.0 + std::fabs(expected))) << "unknown " << col;
        }
    }
}

TEST(TubeModel, SolveLinear3ZeroPivotStaysFinite) {
    // Without the tiny-pivot rule the middle unknown would be 0/0.
    double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}};
    const double rhs[3] = {1.0, 0.0, 2.0};
    double x[3];
    TubeModel::solveLinear3(m, rhs, x);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 2.0);
}

// ---- Lookup ----

// A table from f(i), with its guard points set.
template <class F>
std::unique_ptr<GuardedTable<double>> makeTable(F f) {
    auto table = std::make_unique<GuardedTable<double>>();
    for (int i = 0; i < TubeModel::kTableSize; ++i) (*table)[i] = f(i);
    // The guards repeat the end points, so they can be set only after the table has been filled.
    table->setGuards();
    return table;
}

// The textbook Catmull-Rom segment between y1 and y2, with the neighbours'
// indices clamped to the table: the reference for reads near the ends.
template <class F>
double naiveCatmullRom(F f, double position) {
    // The position itself is not clamped here, just the neighbour indices, so callers must pass
    // positions within 0 to 1.
    const double p = position * 512.0;
    const int i = static_cast<int>(p);
    const double t = p - i;
    const auto at = [&](int k) { return f(k < 0 ? 0 : (k > 512 ? 512 : k)); };
    const double y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
    return 0.5 * (2.0 * y1 + (y2 - y0) * t + (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3) * t * t +
                  (3.0 * y1 - y0 - 3.0 * y2 + y3) * t * t * t);
}

TEST(TubeModelLookup, GridPointsReturnTableValues) {
    auto g = makeTable([](int i) { return std::sin(0.05 * i) * 100.0 + i; });
    // i / 512.0 is exact in binary and scales back to exactly i, so the fraction is 0 and the
    // cubic must return the stored point with no rounding at all.
    for (int i = 0; i < TubeModel::kTableSize; ++i)
        ASSERT_EQ(TubeModel::lookup(*g, i / 512.0), (*g)[i]) << "grid point " << i;
}

TEST(TubeModelLookup, EndsClampAndReadLikeClampedNeighbours) {
    const auto f = [](int i) { return 0.003 * i * i - 7.0 + std::sin(0.2 * i); };
    auto g = makeTable(f);
    EXPECT_EQ(TubeModel::lookup(*g, 1.0), (*g)[512]) << "position 1 is the last point";
    EXPECT_EQ(TubeModel::lookup(*g, 7.5), (*g)[512]) << "beyond 1 clamps";
    EXPECT_EQ(TubeModel::lookup(*g, -2.0), (*g)[0]) << "below 0 clamps";
    EXPECT_EQ(TubeModel::lookup(*g, std::nan("")), (*g)[0]) << "NaN reads the first point";
    // Positions 0.25 and 0.75 need the guard at -1, and 511.25 and 511.9 the one at 513. Positions
    // 1.5 and 510.5 lie in the outermost intervals whose four points are all real table points.
    for (double p : {0.25 / 512.0, 0.75 / 512.0, 1.5 / 512.0, 510.5 / 512.0, 511.25 / 512.0, 511.9 / 512.0})
        EXPECT_NEAR(TubeModel::lookup(*g, p), naiveCatmullRom(f, p), 1e-12) << "position " << p * 512.0;
}

TEST(TubeModelLookup, CatmullRomIsExactForQuadraticsInside) {
    auto q = [](double i) { return 0.01 * i * i - 2.0 * i + 5.0; };
    auto g = makeTable([&](int i) { return q(i); });
    // The spline's slopes are central differences, which are exact for a quadratic. That holds
    // only between real neighbours, so the positions stay in intervals 1 to 510, where no guard
    // point is read.
    for (double p : {1.3, 17.5, 250.25, 510.9}) EXPECT_NEAR(TubeModel::lookup(*g, p / 512.0), q(p), 1e-9) << p;
}

// The plate tables' pair read gives, per half, bit for bit the read of that
// table alone.
TEST(TubeModelLookup, PairReadEqualsTheTwoSingleReads) {
    const auto low = [](int i) { return 341.0 - 0.7 * i + 3.0 * std::sin(0.11 * i); };
    const auto high = [](int i) { return 341.0 - 0.6 * i + 2.0 * std::cos(0.07 * i); };
    auto lows = makeTable(low);
    auto highs = makeTable(high);
    auto pairs = std::make_unique<GuardedTable<PlatePoint>>();
    for (int i = 0; i < TubeModel::kTableSize; ++i) (*pairs)[i] = {low(i), high(i)};
    pairs->setGuards();
    for (double p : {-1.0, 0.0, 0.1 / 512.0, 0.3, 0.5, 200.0 / 512.0, 0.77777, 511.6 / 512.0, 1.0, 3.0}) {
        const LanePair pair = TubeModel::lookup(*pairs, p);
        EXPECT_EQ(laneOf<2>(pair, 0), TubeModel::lookup(*lows, p)) << "low at " << p;
        EXPECT_EQ(laneOf<2>(pair, 1), TubeModel::lookup(*highs, p)) << "high at " << p;
    }
}

// The run-time reads, from each interval's precomputed cubic, give bit for
// bit the reads from the points, at every grid point (the point itself) and
// in between, for one lane and for two.
class TubeSegments : public testing::TestWithParam<double> {};

TEST_P(TubeSegments, SegmentReadsEqualPointReads) {
    DesignedModel d(GetParam());
    const TriodeTables& t = *d.tables;
    std::vector<double> positions;
    for (int i = 0; i <= 512; ++i) positions.push_back(i / 512.0);
    // These run from about -0.0098 to 1.0097, so clamping past both ends is compared as well as
    // the interior.
    for (int k = 0; k < 2000; ++k) positions.push_back(-0.01 + 1.02 * (k + 0.37) / 2000.0);
    for (size_t k = 0; k < positions.size(); ++k) {
        const double p = positions[k];
        const TubeModel::TablePoints<1> at = TubeModel::locate<1>(p);
        ASSERT_EQ(TubeModel::read<1>(t.cathodeSegments, at), TubeModel::lookup(t.cathode, p)) << "cathode at " << p;
        // Both plate halves are read at the one index and fraction already found for the cathode,
        // so a position has to be located just once.
        const LanePair plate = TubeModel::read(t.plateSegments, at.i[0], at.t);
        const LanePair expected = TubeModel::lookup(t.plate, p);
        ASSERT_EQ(laneOf<2>(plate, 0), laneOf<2>(expected, 0)) << "plate low at " << p;
        ASSERT_EQ(laneOf<2>(plate, 1), laneOf<2>(expected, 1)) << "plate high at " << p;
        // Two positions at once: the second lane reads a position further on.
        const double q = positions[(k + 777) % positions.size()];
        // The offset of 777 wraps round the list. The first pass, for example, pairs position 0
        // with about 0.125, so the lanes sit in different intervals and a read that used one
        // lane's index for both would fail.
        const TubeModel::TablePoints<2> both = TubeModel::locate<2>(makeLanes<2>(p, q));
        const LanePair pair = TubeModel::read<2>(t.cathodeSegments, both);
        ASSERT_EQ(laneOf<2>(pair, 0), TubeModel::lookup(t.cathode, p)) << "pair lane 0 at " << p;
        ASSERT_EQ(laneOf<2>(pair, 1), TubeModel::lookup(t.cathode, q)) << "pair lane 1 at " << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TubeSegments, testing::Values(48000.0, 768000.0));

// The run-time read locates an input in grid points straight from volts; it
// finds the same point and fraction as the 0..1 table position would, for
// inputs across the span, past both ends, at the points themselves and the
// values a host's bad input can bring. (Not for subnormal volts, which the
// read never divides: its numerators have had 150 V added.)
TEST(TubeLocate, GridPointsFromVoltsEqualScaledPositions) {
    constexpr double kSpan = 2.0 * kTriodeInputSpan;
    std::vector<double> volts = {0.0, -0.0, kSpan, -1e-300, 1e-300, 1e308, -1e308,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i <= TubeModel::kTableLast; ++i) volts.push_back(i * TubeModel::kTriodeVoltsPerPoint);
    // A fixed seed makes the sequence the same on every run, and the multiplication is meant to
    // wrap at 64 bits. Shifting by 11 leaves 53 bits, which scale to 0 up to but not including 1,
    // so the volts reach 10 V past either end of the span.
    std::uint64_t bits = 0x9e3779b97f4a7c15u;
    for (int k = 0; k < 200000; ++k) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        volts.push_back(-10.0 + (kSpan + 20.0) * static_cast<double>(bits >> 11) * 0x1p-53);
    }
    for (double v : volts) {
        const TubeModel::TablePoints<1> scaled = TubeModel::locate<1>(v / kSpan);
        const TubeModel::TablePoints<1> direct = TubeModel::locatePoint<1>(v / TubeModel::kTriodeVoltsPerPoint);
        ASSERT_EQ(direct.i[0], scaled.i[0]) << "at " << v << " V";
        // The bytes are compared because == would treat 0.0 and -0.0 as equal.
        ASSERT_EQ(std::memcmp(&direct.t, &scaled.t, sizeof(double)), 0) << "at " << v << " V";
        // The second lane gets the negated input, so for most values one lane is clamped while the
        // other is not, which shows that the lanes are clamped independently.
        const TubeModel::TablePoints<2> pair = TubeModel::locatePoint<2>(
            makeLanes<2>(v / TubeModel::kTriodeVoltsPerPoint, -v / TubeModel::kTriodeVoltsPerPoint));
        const TubeModel::TablePoints<1> mirrored = TubeModel::locate<1>(-v / kSpan);
        ASSERT_EQ(pair.i[0], scaled.i[0]);
        ASSERT_EQ(pair.i[1], mirrored.i[0]);
        ASSERT_EQ(laneOf<2>(pair.t, 0), scaled.t);
        ASSERT_EQ(laneOf<2>(pair.t, 1), mirrored.t);
    }
}

// ---- Behaviour over time ----

class TubeRest : public testing::TestWithParam<double> {};

// Left alone with zero input, each rate settles near 5.8343 V (within
// 0.0015 V of the quiescent value) with the output within 0.001 of zero.
TEST_P(TubeRest, ZeroInputSettlesNearTheOperatingPoint) {
    const double rate = GetParam();
    DesignedModel d(rate);
    TubeStageState s = d.model->stages[0];
    // Starting at 1.0 keeps the final check from passing if the loop did not run.
    double y = 1.0;
    // One second of samples. The cathode's 2700 Ohm and 2.2 uF give 5.94 ms, so this is well over
    // a hundred time constants at any rate.
    for (int n = 0; n < static_cast<int>(rate); ++n) y = stageOutput(*d.model, 0.0, s);
    EXPECT_NEAR(s.cathode, 5.8343, 3e-4);
    EXPECT_NEAR(s.cathode, kEngineQuiescent, 0.0015);
    EXPECT_NEAR(y, 0.0, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Rates, TubeRest, testing::Values(44100.0, 48000.0, 96000.0, 705600.0, 768000.0));

struct DriveCase {
    double frequency;  // Hz; 0 = DC
    double amplitude;  // chain units
    double cathodeMin, cathodeMax;
    const char* meaning;
};

class TubeOverload : public testing::TestWithParam<double> {};

TEST_P(TubeOverload, OutputAndCathodeStayBounded) {
    const double rate = GetParam();
    DesignedModel d(rate);
    const TubeModel& m = *d.model;
    // Cut-off is the highest the plate can go, so it sets the upper limit of the output whatever
    // the drive.
    const double upper = (m.tables->plate[0].low - m.tables->outputOffset) * 0.025;  // about 5.1695
    EXPECT_NEAR(upper, 5.1695, 1e-3);
    // An amplitude of 50 is 160 V at the grid, just past the table's 150 V. The cathode limits are
    // wider at 20 Hz because a half cycle lasts 25 ms, long against the 5.94 ms RC, so the cathode
    // gets closer to its DC extremes than in the 5 ms half cycles at 100 Hz.
    const DriveCase cases[] = {
        {100.0, 1000.0, 2.4, 10.6, "100 Hz far beyond the table range"},
        {100.0, 50.0, 2.4, 10.6, "100 Hz just beyond the table range"},
        {1000.0, 1000.0, 2.4, 10.6, "1 kHz overload"},
        {10000.0, 200.0, 2.4, 10.6, "10 kHz overload"},
        {20.0, 1000.0, -0.01, 14.2, "20 Hz overload reaches further"},
        {0.0, -1000.0, -0.01, 14.2, "sustained negative extreme charges the cathode to about 14 V"},
        {0.0, 1000.0, -0.01, 14.2, "sustained positive extreme drains it to 0 V"},
    };
    for (const DriveCase& c : cases) {
        // Each case starts from a fresh rest state, so the charge left by one overload does not
        // carry over into the next.
        TubeStageState s{175.0, 0.0, kEngineQuiescent};
        double lo = 1e9, hi = -1e9, kLo = 1e9, kHi = -1e9;
        for (int n = 0; n < static_cast<int>(rate); ++n) {
            // The sine would be 0 throughout at frequency 0, so DC cases use the amplitude
            // directly.
            const double x = c.frequency == 0.0 ? c.amplitude : c.amplitude * std::sin(2.0 * kPi * c.frequency * n / rate);
            const double y = stageOutput(m, x, s);
            lo = std::fmin(lo, y);
            hi = std::fmax(hi, y);
            kLo = std::fmin(kLo, s.cathode);
            kHi = std::fmax(kHi, s.cathode);
        }
        EXPECT_LE(hi, upper + 1e-6) << c.meaning;
        EXPECT_GE(lo, -3.35) << c.meaning;
        EXPECT_GE(kLo, c.cathodeMin) << c.meaning;
        EXPECT_LE(kHi, c.cathodeMax) << c.meaning;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TubeOverload, testing::Values(48000.0, 768000.0));

// ---- The stage function in the engine ----

struct TriodeEngine {
    std::unique_ptr<AmpEngine> engine{new AmpEngine()};
    // The clip mode is set after init(), and a changed oversampling factor is followed by
    // updateAll() so that whatever depends on it is worked out again.
    explicit TriodeEngine(int factor = 1) {
        EXPECT_TRUE(engine->init());
        engine->setClipMode(kClipTriode);
        if (factor != 1) {
            engine->oversampleFactor = factor;
            engine->updateAll();
        }
    }
};

TEST(TubeStage, WritesTapsStepsItsNoiseAndKeepsTheSign) {
    TriodeEngine t;
    AmpEngine& e = *t.engine;
    EXPECT_EQ(e.tubeModel.tubeType, 2);
    EXPECT_EQ(e.tubeModel.stages[4].cathode, kEngineQuiescent);
    TapSlot slot{};
    e.tapBuffer = &slot;
    const std::uint32_t seed = e.noiseSeedTube;
    double v = 0.01;
    AmpEngine::tubeStage(&e, &v, 5);
    // One call must advance the seed by exactly one step, with the arithmetic wrapping at 32 bits.
    EXPECT_EQ(e.noiseSeedTube, seed * 1664525u + 1013904223u);
    EXPECT_EQ(slot.point[2].x, 0.01);
    EXPECT_EQ(slot.point[2].y, v);
    EXPECT_EQ(slot.point[0].x, 0.0) << "other stages' taps untouched";
    // Small-signal gain at rest, positive: the two inversions cancel.
    double w = -0.01;
    // Stage 4 is still at its rest state, so it serves as a fresh twin of stage 5. Taking the
    // difference of the +0.01 and -0.01 responses cancels any common offset before dividing by the
    // 0.02 input span.
    AmpEngine::tubeStage(&e, &w, 4);
    EXPECT_NEAR((v - w) / 0.02, 1.07, 0.01);
}

TEST(TubeStage, RunsWithoutTapSlot) {
    TriodeEngine t;
    AmpEngine& e = *t.engine;
    e.tapBuffer = nullptr;
    // The state is copied before the engine runs, so the reference calculation and the stage start
    // from the same point without the reference disturbing the engine.
    TubeStageState expected = e.tubeModel.stages[0];
    const double want = stageOutput(e.tubeModel, 2.0, expected);
    double v = 2.0;
    AmpEngine::tubeStage(&e, &v, 0);
    EXPECT_NEAR(v, want, 1e-9) << "the grid noise is below 1e-12 V";
}

class TubeStageLanes : public testing::TestWithParam<int> {};

TEST_P(TubeStageLanes, MonoTouchesOnlyEvenStagesStereoAll) {
    TriodeEngine t(GetParam());
    AmpEngine& e = *t.engine;
    TubeStageState before[6];
    for (int k = 0; k < 6; ++k) before[k] = e.tubeModel.stages[k];
    TapSlot slot{};
    for (int n = 0; n < 200; ++n) {
        double in = 0.4 * std::sin(0.07 * n), out;
        e.processMono(&in, &out, &slot);
    }
    for (int k = 0; k < 6; ++k) {
        const TubeStageState& s = e.tubeModel.stages[k];
        // Either field moving counts as a change. In mono the even stages 0, 2 and 4 must move and
        // the odd ones must keep their exact starting values.
        const bool changed = s.cathode != before[k].cathode || s.plate != before[k].plate;
        EXPECT_EQ(changed, k % 2 == 0) << "stage " << k;
    }
    for (int n = 0; n < 200; ++n) {
        double in[2] = {0.4 * std::sin(0.07 * n), -0.3 * std::sin(0.05 * n)}, out[2];
        e.processStereo(in, out, &slot);
    }
    // The mono run left the odd stages at their starting values, so any difference from before[]
    // comes from the stereo run.
    for (int k = 1; k < 6; k += 2) EXPECT_NE(e.tubeModel.stages[k].cathode, before[k].cathode) << "stage " << k;
}

INSTANTIATE_TEST_SUITE_P(Factors, TubeStageLanes, testing::Values(1, 16));

}  // namespace
