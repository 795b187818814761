// The LED dial without its window: the tangent table, the lit arc against an
// arctangent-based reference over the whole ring, and the vertical drag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "editor/dial_logic.h"

namespace ambrix::editor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kLargestFloat = std::numeric_limits<float>::max();
constexpr int kSize = 101;  // the dial images

// Where a pixel offset lies along the arc, in degrees clockwise from its start
// at -235 degrees (window coordinates, y down), 0..360.
double arcPositionDegrees(double dx, double dy) {
    // With y pointing down, growing angles run clockwise on the screen, and straight up is -90
    // degrees.
    const double theta = std::atan2(dy, dx) * 180.0 / kPi;
    // The extra 720 is two whole turns and leaves the remainder unchanged. Straight up gives -90 +
    // 235 = 145, the middle of segment 15, which spans 140 to 150.
    return std::fmod(theta + 235.0 + 720.0, 360.0);
}

// Lit in the reference: within the first `lit` segments of 10 degrees.
bool referenceLit(double dx, double dy, int lit) { return arcPositionDegrees(dx, dy) <= 10.0 * lit; }

// Pixels whose direction is a segment boundary itself (the diagonals).
bool onBoundary(double dx, double dy, int lit) {
    // The tolerance absorbs the rounding of atan2 and of the conversion to degrees, so an exact
    // diagonal is still recognised.
    return std::fabs(arcPositionDegrees(dx, dy) - 10.0 * lit) < 1e-9;
}

// The centre lies at 50.5, so offsets on the 101-pixel image are halves from -50.5 to 49.5 and
// never zero.
double offsetOf(int index) { return index - kSize * 0.5; }
// Compares squared distances, with both radii included: 42 squared is 1764 and 51 squared is 2601,
// the limits the arc itself stores.
bool inRing(double dx, double dy) {
    const double e = dx * dx + dy * dy;
    return e >= 42.0 * 42.0 && e <= 51.0 * 51.0;
}

TEST(DialArc, EditorGeometry) {
    // The angles are -235 and 55 degrees in radians. They span 290 degrees, which makes 29
    // segments of 10 degrees and therefore 30 boundaries.
    const LedArc arc = LedArc::editorArc();
    EXPECT_EQ(arc.startAngle, -4.1015239f);
    EXPECT_EQ(arc.endAngle, 0.9599311f);
    EXPECT_EQ(arc.segmentCount, 29);
    EXPECT_EQ(arc.ringInnerSq, 1764);
    EXPECT_EQ(arc.ringOuterSq, 2601);
    EXPECT_EQ(arc.tangents.size(), 30u);
}

TEST(DialArc, TangentsOnlyForBoundariesInTheLeftHalf) {
    const LedArc arc = LedArc::editorArc();
    ASSERT_EQ(arc.tangents.size(), 30u);
    // Boundaries 0 to 14 run from -235 to -95 degrees. The tolerance is relative because the
    // tangents range in size from about 0.09 to 11.4.
    for (int i = 0; i <= 14; ++i) {
        const double expected = std::tan((-235.0 + 10.0 * i) * kPi / 180.0);
        EXPECT_TRUE(std::isfinite(arc.tangents[i])) << "boundary " << i;
        EXPECT_NEAR(arc.tangents[i], expected, 1e-5 * std::fabs(expected)) << "boundary " << i;
    }
    // From -85 degrees onward the boundaries lie in the right half, and their entries hold the
    // largest float instead of a tangent.
    for (int i = 15; i <= 29; ++i) EXPECT_EQ(arc.tangents[i], kLargestFloat) << "boundary " << i;
}

TEST(DialArc, TangentBitsOfTheSinglePrecisionAngles) {
    // Worked out separately: each boundary angle interpolated in single
    // precision, its tangent in double, rounded to float. Interpolating the
    // angle in double instead changes 12 of the 15 words.
    const std::uint32_t expected[15] = {0xbfb6cd91, 0xbf7ffffe, 0xbf3340d2, 0xbeeebfe1, 0xbe8930a4,
                                        0xbdb32d2b, 0x3db32d33, 0x3e8930a7, 0x3eeebfe3, 0x3f3340ce,
                                        0x3f800000, 0x3fb6cd8d, 0x40093f98, 0x406ed9ec, 0x4136e17b};
    const LedArc arc = LedArc::editorArc();
    for (int i = 0; i < 15; ++i) {
        std::uint32_t bits = 0;
        // Copying the bytes exposes the exact bit pattern, so a difference in the last bit fails
        // where a tolerance would hide it.
        std::memcpy(&bits, &arc.tangents[i], sizeof bits);
        EXPECT_EQ(bits, expected[i]) << "boundary " << i;
    }
}

TEST(DialArc, DiagonalBoundaryTangentsAsSinglePrecisionGivesThem) {
    // Worked out separately in single precision: boundary 10 (-135 degrees) comes
    // out exactly 1, boundary 1 (-225 degrees) two floats above -1.
    const LedArc arc = LedArc::editorArc();
    EXPECT_EQ(arc.tangents[10], 1.0f);
    EXPECT_EQ(arc.tangents[1], -0.99999988079071044921875f);
    // Floats just below 1 in magnitude are 2^-24 apart, so two steps toward zero give -(1 -
    // 2^-23), the decimal written above.
    EXPECT_EQ(arc.tangents[1], std::nextafter(std::nextafter(-1.0f, 0.0f), 0.0f));
}

TEST(DialArc, NoSegmentsNoTable) {
    LedArc arc;
    // With no segments there are no boundaries either, so isLit has to answer without reading a
    // table entry.
    arc.segmentCount = 0;
    arc.buildTangents();
    EXPECT_TRUE(arc.tangents.empty());
    EXPECT_FALSE(arc.isLit(-10.0f, 10.0f, 0));
}

TEST(DialArc, LitCountPerValue) {
    const LedArc arc = LedArc::editorArc();
    // The rows agree with value * 29 / 100 rounded to the nearest whole number, halves upward: 1
    // gives 0.29 and so 0, 2 gives 0.58 and so 1, and 50 gives 14.5 and so 15.
    const struct {
        int value;
        int lit;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {50, 15}, {98, 28}, {99, 29}, {100, 29}};
    for (const auto& c : cases) EXPECT_EQ(arc.litCount(c.value), c.lit) << "value " << c.value;
}

TEST(DialArc, LitPixelsMatchTheAngleOverTheWholeRing) {
    const LedArc arc = LedArc::editorArc();
    // Diagonal pixels lie exactly on boundaries 1, 10, 19 and 28. The first three
    // light (the boundary belongs to the lit side); at 28 the 45-degree diagonal
    // stays dark because tangent 1 is a hair above -1 in single precision.
    const struct {
        int lit;
        bool boundaryLit;
    } boundaries[] = {{1, true}, {10, true}, {19, true}, {28, false}};

    int ringPixels = 0;
    for (int lit = 0; lit <= 29; ++lit) {
        int mismatches = 0;
        int boundaryPixels = 0;
        for (int i = 0; i < kSize; ++i) {
            for (int j = 0; j < kSize; ++j) {
                const double dx = offsetOf(j);
                const double dy = offsetOf(i);
                if (!inRing(dx, dy)) continue;
                // Counted in the first pass alone, since the same ring is walked again for each
                // lit count.
                if (lit == 0) ++ringPixels;
                const bool got = arc.isLit(static_cast<float>(dx), static_cast<float>(dy), lit);
                // A pixel on the boundary is a tie that rounding decides, so it is checked against
                // the table above and kept out of the comparison with the reference.
                if (onBoundary(dx, dy, lit)) {
                    ++boundaryPixels;
                    bool expected = false;
                    bool known = false;
                    for (const auto& b : boundaries)
                        if (b.lit == lit) expected = b.boundaryLit, known = true;
                    EXPECT_TRUE(known) << "unexpected boundary pixel at " << j << "," << i << " lit " << lit;
                    EXPECT_EQ(got, expected) << "boundary pixel " << j << "," << i << " lit " << lit;
                    continue;
                }
                if (got != referenceLit(dx, dy, lit)) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << j << "," << i << " at " << arcPositionDegrees(dx, dy)
                                  << " degrees, lit " << lit << ": got " << got;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "lit " << lit;
        bool isBoundaryCount = false;
        for (const auto& b : boundaries) isBoundaryCount |= b.lit == lit;
        // Works in both directions: the four listed counts must meet at least one boundary pixel,
        // and the other counts must meet none.
        EXPECT_EQ(boundaryPixels > 0, isBoundaryCount) << "lit " << lit;
    }
    // The ring's area is pi * (2601 - 1764), about 2630. A count near that shows that the loops
    // really visited the ring.
    EXPECT_GT(ringPixels, 2500);
    EXPECT_LT(ringPixels, 2700);
}

TEST(DialArc, CentreColumnsLightSymmetricallyAtTheTop) {
    const LedArc arc = LedArc::editorArc();
    int rows = 0;
    // Only rows above the centre are walked. The columns half a pixel to either side lie less than
    // one degree from straight up, well inside segment 15, so both must switch between counts 14
    // and 15.
    for (int i = 0; i < kSize / 2; ++i) {
        const float dy = static_cast<float>(offsetOf(i));
        if (!inRing(0.5, dy)) continue;
        ++rows;
        EXPECT_TRUE(arc.isLit(-0.5f, dy, 15)) << "left of centre, row " << i;
        EXPECT_TRUE(arc.isLit(0.5f, dy, 15)) << "right of centre, row " << i;
        EXPECT_FALSE(arc.isLit(-0.5f, dy, 14)) << "left of centre before the top, row " << i;
        EXPECT_FALSE(arc.isLit(0.5f, dy, 14)) << "right of centre before the top, row " << i;
    }
    // Row 9 has dy -41.5, which falls inside the inner radius. The count also proves that the
    // checks in the loop ran.
    EXPECT_EQ(rows, 9);  // rows 0..8: dy -50.5 .. -42.5
}

TEST(DialArc, ExactlyZeroOffsetCountsAsATenthToTheRight) {
    const LedArc arc = LedArc::editorArc();
    // The ratio dy / dx has no finite value here. A tenth of a pixel at distance 45 turns the
    // direction by about 0.13 degrees, so the point stays in segment 15.
    EXPECT_TRUE(arc.isLit(0.0f, -45.0f, 15)) << "straight up lies in segment 15";
    EXPECT_FALSE(arc.isLit(0.0f, -45.0f, 14));
    // Negative zero compares equal to zero but would divide to the opposite infinity, hence its
    // own check.
    EXPECT_TRUE(arc.isLit(-0.0f, -45.0f, 15));
    // Straight down is at position 325, past the arc's end at 290, so it is dark even with 29
    // segments lit.
    EXPECT_FALSE(arc.isLit(0.0f, 45.0f, 29)) << "straight down is the gap between the ends";
}

TEST(DialArc, OutOfRangeCountsAndNaNStayInTheTable) {
    const LedArc arc = LedArc::editorArc();
    // The table's indices end at 29, so 400 must act like 29 and -5 like 0. This point sits near
    // 28 degrees and is lit at 29; the next one sits near 208 and is dark at 0.
    EXPECT_EQ(arc.isLit(-40.0f, 20.0f, 400), arc.isLit(-40.0f, 20.0f, 29));
    EXPECT_EQ(arc.isLit(40.0f, -20.0f, -5), arc.isLit(40.0f, -20.0f, 0));
    // Ordered comparisons with NaN are false; the expected outcome is a dark pixel, even with the
    // whole arc lit.
    EXPECT_FALSE(arc.isLit(std::nanf(""), -45.0f, 29));
    EXPECT_FALSE(arc.isLit(-45.0f, std::nanf(""), 29));
}

// Body pixels carry 0, lit pixels their own index + 1, so the painted image
// tells which source each pixel came from.
TEST(DialPaint, CopiesExactlyTheLitRingPixels) {
    const LedArc arc = LedArc::editorArc();
    const PixelImage body(kSize, kSize, 0);
    PixelImage lit(kSize, kSize);
    // Adding 1 keeps the first lit pixel distinct from the body's 0.
    for (int k = 0; k < kSize * kSize; ++k) lit.pixels[k] = static_cast<Pixel>(k + 1);

    const struct {
        int value;
        int segments;
    } cases[] = {{0, 0}, {37, 11}, {50, 15}, {62, 18}, {75, 22}, {100, 29}};  // no diagonal boundaries
    for (const auto& c : cases) {
        PixelImage out;
        paintDial(arc, body, lit, c.value, out);
        // The output starts as a default image, so paintDial has to size it; stopping here keeps
        // the loops from reading outside it.
        ASSERT_EQ(out.width, kSize);
        ASSERT_EQ(out.height, kSize);
        int wrong = 0;
        for (int i = 0; i < kSize; ++i)
            for (int j = 0; j < kSize; ++j) {
                const double dx = offsetOf(j);
                const double dy = offsetOf(i);
                const bool expectLit = inRing(dx, dy) && referenceLit(dx, dy, c.segments);
                const Pixel expected = expectLit ? lit.at(j, i) : body.at(j, i);
                if (out.at(j, i) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "value " << c.value;
    }
}

TEST(DialPaint, EvenSizedDialIncludesBothRadiiAndTheCentreColumn) {
    // On a 102 x 102 dial the centre is (51, 51) and offsets are whole pixels,
    // so some pixels lie exactly on the radii 42 and 51, and the centre column
    // has dx exactly 0.
    const int size = 102;
    const LedArc arc = LedArc::editorArc();
    const PixelImage body(size, size, 0);
    const PixelImage lit(size, size, 1);
    PixelImage out;
    paintDial(arc, body, lit, 100, out);
    // At value 100 the whole arc is lit, so a dark pixel is due to its radius or to the gap. Row 0
    // is 51 above the centre and row 9 is 42, both included; row 10 is 41 and falls inside. Row 93
    // is on the inner radius but at 325 degrees.
    const struct {
        const char* what;
        int x, y;
        bool lit;
    } cases[] = {
        {"straight up on the outer radius", 51, 0, true},
        {"straight up on the inner radius", 51, 9, true},
        {"straight up inside the inner radius", 51, 10, false},
        {"right on the inner radius", 93, 51, true},
        {"left on the outer radius", 0, 51, true},
        {"straight down, in the gap", 51, 93, false},
    };
    for (const auto& c : cases) EXPECT_EQ(out.at(c.x, c.y), c.lit ? 1u : 0u) << c.what;
}

TEST(DialPaint, MismatchedSurfacesShowTheBody) {
    const LedArc arc = LedArc::editorArc();
    const PixelImage body(kSize, kSize, 5);
    // A 10 x 10 image cannot supply the ring pixels of a 101 x 101 dial, so none are copied even
    // at value 100.
    const PixelImage lit(10, 10, 9);
    PixelImage out;
    paintDial(arc, body, lit, 100, out);
    EXPECT_EQ(out.pixels, body.pixels);
}

TEST(DialDrag, CtrlClickSetsFiftyWithoutDrag) {
    DialState dial;
    dial.value = 37;
    EXPECT_FALSE(dial.press(10, true));
    EXPECT_EQ(dial.value, 50);
    EXPECT_FALSE(dial.dragging());
    // In a drag from row 10, this move would add 5.
    dial.move(0, false);
    EXPECT_EQ(dial.value, 50) << "no drag, so moving does nothing";
}

// One step of a drag. Steps share one dial and run in order, because with Shift the expected value
// can depend on the one before.
struct Move {
    int y;
    bool shift;
    int value;  // expected after the move
};

// Plays one whole drag: press, moves, release. A failed ASSERT leaves only this function, so the
// caller goes on with its next sequence.
void runDrag(int startValue, int pressY, const std::vector<Move>& moves, const char* what) {
    DialState dial;
    dial.value = startValue;
    ASSERT_TRUE(dial.press(pressY, false)) << what;
    ASSERT_TRUE(dial.dragging()) << what;
    for (const Move& m : moves) {
        dial.move(m.y, m.shift);
        EXPECT_EQ(dial.value, m.value) << what << ": pointer at row " << m.y << (m.shift ? " with Shift" : "");
    }
    dial.release();
    EXPECT_FALSE(dial.dragging()) << what;
    const int before = dial.value;
    // Fifty rows above the press would give the start value plus 25, limited to 100, if the drag
    // were still active.
    dial.move(pressY - 50, false);
    EXPECT_EQ(dial.value, before) << what << ": moves after the release do nothing";
}

TEST(DialDrag, Sequences) {
    // The value is the start minus half the row difference, halved toward minus infinity and
    // limited to 0..100. Row 149 gives -1, halved to -1, so 1; row 148 gives -2, also halved to
    // -1; row 151 gives 1, halved to 0.
    runDrag(0, 150, {{151, false, 0}, {149, false, 1}, {148, false, 1}, {50, false, 50}, {-50, false, 100}},
            "200 pixels up from 0 reach 100, one step per two rows");
    // Halving toward zero would turn the first move's -1 into 0 and leave the value at 0.
    runDrag(0, 0, {{-1, false, 1}, {-2, false, 1}, {-3, false, 2}, {-200, false, 100}},
            "rows above the window shift toward minus infinity");
    // With Shift a result is taken only if it is a multiple of 10. Rows 98 and 96 give 38 and 39
    // and are skipped, 94 gives 40, and 92 gives 41, which counts once Shift is up.
    runDrag(37, 100, {{98, true, 37}, {96, true, 37}, {94, true, 40}, {92, true, 40}, {92, false, 41}},
            "Shift keeps 37 until 40 upward");
    runDrag(37, 100, {{102, true, 37}, {112, true, 37}, {114, true, 30}},
            "Shift keeps 37 until 30 downward");
    // Row 70 gives 105, limited to 100. The difference is still measured from row 100, so row 80
    // gives exactly 100 and row 82 the first 99.
    runDrag(90, 100, {{70, false, 100}, {60, false, 100}, {80, false, 100}, {82, false, 99}},
            "the anchor stays: back past the limit point before the value falls");
    runDrag(10, 100, {{140, false, 0}, {160, false, 0}, {120, false, 0}, {118, false, 1}},
            "the same at the lower limit");
    // The multiple of 10 is tested before limiting: row 130 gives 5 - 15 = -10, which passes and
    // becomes 0. Row 112 gives -1 and is skipped.
    runDrag(5, 100, {{130, true, 0}, {112, true, 0}, {110, true, 0}, {90, true, 10}},
            "Shift below zero: -10 is a multiple of 10 and limits to 0");
}

// The timer sends a dial's value only when the user set it: a value written
// by the timer from the host, or never painted, is not the user's.
TEST(DialDrag, OnlyTheUsersOwnChangesAreMarkedForSending) {
    DialState dial;
    dial.value = 70;  // as the timer writes a host value
    EXPECT_FALSE(dial.takeUserChange()) << "a host value is not the user's change";

    ASSERT_TRUE(dial.press(100, false));
    EXPECT_FALSE(dial.takeUserChange()) << "pressing alone changes nothing";
    dial.move(101, false);
    EXPECT_FALSE(dial.takeUserChange()) << "a move within the same step changes nothing";
    dial.move(98, false);
    ASSERT_EQ(dial.value, 71);
    EXPECT_TRUE(dial.takeUserChange()) << "a drag step is the user's change";
    EXPECT_FALSE(dial.takeUserChange()) << "taking the change clears the mark";
    dial.value = 20;  // the host moved it during the drag
    dial.move(98, false);
    EXPECT_TRUE(dial.takeUserChange()) << "the drag brings back its own value";
    EXPECT_EQ(dial.value, 71);
    dial.release();

    dial.value = 50;
    EXPECT_FALSE(dial.press(0, true));
    EXPECT_TRUE(dial.takeUserChange()) << "a Ctrl-click is the user's change, even at 50";
}

TEST(DialDrag, MoveWithoutPressDoesNothing) {
    DialState dial;
    dial.value = 20;
    // Measured from row 0, this move would add 50, so an unchanged 20 shows that no drag was
    // assumed.
    dial.move(-100, false);
    EXPECT_EQ(dial.value, 20);
    dial.release();
    EXPECT_FALSE(dial.dragging());
}

}  // namespace
}  // namespace ambrix::editor
