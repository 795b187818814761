// The displays' pixel half: X-Y points and edge bars, curve strokes, the fade
// toward the background, the editor's feeds from the scope rings, and that no
// input (NaN, infinities, huge values) draws outside the image.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "editor/layout.h"
#include "editor/scope_image.h"

namespace ambrix::editor {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");
constexpr const DisplayPlace& kScopePlace = kDisplayPlaces[0];
constexpr const DisplayPlace& kAnalyzerPlace = kDisplayPlaces[kAnalyzerDisplay];
// Red, green and blue differ (16, 32, 48), so a blend that mixes up channels cannot go unnoticed.
constexpr Pixel kDark = 0x00102030;

// Builds a display on a uniformly filled background. The image starts out equal to that
// background, which is what lets changed() report just the pixels drawn afterwards.
ScopeImage makeDisplay(int width, int height, int plotWidth, int plotHeight, float scale, unsigned fade,
                       Pixel fill = kDark) {
    ScopeImage display;
    display.create(PixelImage(width, height, fill), plotWidth, plotHeight, scale, fade);
    return display;
}
// The same, with geometry, scale and fade taken from the editor's own display table, so these
// tests follow changes made to that table.
ScopeImage makeDisplay(const DisplayPlace& p, Pixel fill = kDark) {
    return makeDisplay(p.width, p.height, p.plotWidth, p.plotHeight, p.scale, p.fade, fill);
}

Pixel rgbOf(Pixel p) { return p & 0x00FFFFFFu; }

struct Spot {
    int x, y;
    bool operator==(const Spot& o) const { return x == o.x && y == o.y; }
};

// Pixels whose colour differs from the background.
std::vector<Spot> changed(const ScopeImage& d) {
    std::vector<Spot> out;
    for (int y = 0; y < d.image().height; ++y)
        for (int x = 0; x < d.image().width; ++x)
            if (rgbOf(d.image().at(x, y)) != rgbOf(d.background().at(x, y))) out.push_back({x, y});
    return out;
}

// pixel + floor((colour - pixel) x weight / 256) per channel, in double.
Pixel naiveBlend(Pixel colour, int weight, Pixel pixel) {
    Pixel out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = (colour >> shift) & 0xFF;
        const double p = (pixel >> shift) & 0xFF;
        out |= static_cast<Pixel>(p + std::floor((c - p) * weight / 256.0)) << shift;
    }
    return out;
}

// The plot is centred with the margin rounded down, and its right and bottom edges are inclusive.
// The scope has (61 - 53) / 2 = 4 and 4 + 53 - 1 = 56; the analyzer has (187 - 180) / 2 = 3.5, cut
// to 3, and 3 + 180 - 1 = 182.
TEST(ScopeImage, PlotRectanglesOfTheEditorsDisplays) {
    const ScopeImage scope = makeDisplay(kScopePlace);
    EXPECT_EQ(scope.plotLeft(), 4);
    EXPECT_EQ(scope.plotRight(), 56);
    EXPECT_EQ(scope.plotTop(), 4);
    EXPECT_EQ(scope.plotBottom(), 56);
    const ScopeImage analyzer = makeDisplay(kAnalyzerPlace);
    EXPECT_EQ(analyzer.plotLeft(), 3);
    EXPECT_EQ(analyzer.plotRight(), 182);
    EXPECT_EQ(analyzer.plotTop(), 3);
    EXPECT_EQ(analyzer.plotBottom(), 57);
}

TEST(ScopeImage, EmptyBackgroundDrawsNothing) {
    ScopeImage display;
    // With no background there is no image to draw on, so the calls below must return without
    // touching a pixel, even though the plot size is not zero.
    display.create(PixelImage(), 53, 53, 1.0f, 15);
    EXPECT_TRUE(display.empty());
    display.plotPoint(0.0f, 0.0f);
    display.plotCurvePoint(0.0f, 0.0f, kPostCurveColour);
    display.fade();
    EXPECT_TRUE(display.image().pixels.empty());
}

// A coordinate maps to (53 v / 9 + 61) / 2 on this display, for columns and rows alike. For a = 1
// that is 33.44, giving column 33, and for a = -1 it is 27.56, giving column 28. A column beyond
// the plot is held at the edge, whereas a row beyond it turns into the bar tested further down.
TEST(ScopeImage, PointsLandOnTheirRoundedPixel) {
    // Positions worked out separately in single precision, rounding ties to even.
    const struct {
        const char* what;
        float a, b;
        int x, y;
    } cases[] = {
        {"centre: 30.5 rounds to the even 30", 0.0f, 0.0f, 30, 30},
        {"larger a moves right", 1.0f, 0.0f, 33, 30},
        {"smaller a moves left", -1.0f, 0.0f, 28, 30},
        {"larger b moves down", 0.0f, 1.0f, 30, 33},
        {"smaller b moves up", 0.0f, -1.0f, 30, 28},
        {"a quarter pixel rounds down", 4.5f, 0.0f, 44, 30},
        {"-9 is the left plot edge", -9.0f, 0.0f, 4, 30},
        {"9 would be column 57: limited to the right edge", 9.0f, 0.0f, 56, 30},
        {"a beyond the plot: right edge column", 100.0f, 0.0f, 56, 30},
        {"a beyond the plot: left edge column", -100.0f, 0.0f, 4, 30},
        {"huge a", 1e30f, 0.0f, 56, 30},
        {"infinite a", kInf, 0.0f, 56, 30},
        {"minus infinite a", -kInf, 2.0f, 4, 36},
        {"b just inside the top edge", 0.0f, -9.16981029510498f, 30, 4},
        {"b at 56.5, rounding to the even 56, inside the bottom edge", 0.0f, 8.830188751220703f, 30, 56},
    };
    for (const auto& c : cases) {
        ScopeImage d = makeDisplay(kScopePlace);
        d.plotPoint(c.a, c.b);
        const std::vector<Spot> spots = changed(d);
        // ASSERT, because the next lines read spots[0].
        ASSERT_EQ(spots.size(), 1u) << c.what;
        EXPECT_EQ(spots[0].x, c.x) << c.what;
        EXPECT_EQ(spots[0].y, c.y) << c.what;
        // The whole word is compared, top byte included, as a point stores its colour directly.
        EXPECT_EQ(d.image().at(c.x, c.y), kScopePointColour) << c.what << ": replaced, not blended";
    }
}

enum class Bar { Top, Bottom };

// A bar is two rows across the full plot width, the outer colour on the edge row and the inner
// colour one row further in. The count at the end, 2 x 53 = 106 on a scope, rules out marks
// elsewhere, including the point itself.
void expectBar(const ScopeImage& d, Bar bar, const char* what) {
    const int outer = bar == Bar::Top ? d.plotTop() : d.plotBottom();
    const int inner = bar == Bar::Top ? d.plotTop() + 1 : d.plotBottom() - 1;
    for (int x = d.plotLeft(); x <= d.plotRight(); ++x) {
        EXPECT_EQ(d.image().at(x, outer), kEdgeBarOuter) << what << ", column " << x;
        EXPECT_EQ(d.image().at(x, inner), kEdgeBarInner) << what << ", column " << x;
    }
    EXPECT_EQ(changed(d).size(), 2u * (d.plotRight() - d.plotLeft() + 1)) << what << ": the bar only";
}

TEST(ScopeImage, PointsAboveOrBelowThePlotDrawAnEdgeBar) {
    // The limits are the floats whose row, (53 b / 9 + 61) / 2, rounds past the
    // plot: below 3.5 at the top, above 56.5 at the bottom (worked out separately).
    const struct {
        // Both exact ties stay inside the plot: 3.5 rounds up to the even 4 and 56.5 down to the
        // even 56, the two edge rows. A bar therefore starts one float beyond each tie, and those
        // floats are the first two cases.
        const char* what;
        float a, b;
        Bar bar;
    } cases[] = {
        {"the largest b with a top bar (row 3.499998)", 0.0f, -9.169811248779297f, Bar::Top},
        {"the smallest b with a bottom bar (row 56.500004)", 0.0f, 8.83018970489502f, Bar::Bottom},
        {"huge b: bottom bar", 0.0f, 1e30f, Bar::Bottom},
        {"huge negative b: top bar", 3.0f, -1e30f, Bar::Top},
        {"infinite b: bottom bar", -50.0f, kInf, Bar::Bottom},
        {"minus infinite b: top bar", kInf, -kInf, Bar::Top},
    };
    for (const auto& c : cases) {
        ScopeImage d = makeDisplay(kScopePlace);
        // The bar does not depend on where a lies, so even an infinite a leaves it unchanged; a
        // NaN is the exception, tested next.
        d.plotPoint(c.a, c.b);
        expectBar(d, c.bar, c.what);
    }
}

// NaN in either coordinate suppresses the drawing. The pairs with an infinite or huge b matter
// most: they would produce an edge bar if the row were judged before a was checked for NaN.
TEST(ScopeImage, NaNCoordinatesDrawNothing) {
    const struct {
        float a, b;
    } cases[] = {{kNaN, 0.0f}, {0.0f, kNaN}, {kNaN, 1e30f}, {kNaN, -kInf}, {kInf, kNaN}, {kNaN, kNaN}};
    for (const auto& c : cases) {
        ScopeImage d = makeDisplay(kScopePlace);
        d.plotPoint(c.a, c.b);
        d.plotCurvePoint(c.a, c.b, kPostCurveColour);
        EXPECT_TRUE(changed(d).empty()) << "a " << c.a << " b " << c.b;
    }
}

// An expected row of a stroke, its weight in 256ths. Weight 0 states that the row must keep the
// background colour.
struct StrokeRow {
    int row;
    int weight;
};

// Checks the listed rows against the reference blend, then counts the changed pixels over the
// whole image, so a stroke that spills into another row or column fails as well.
void expectStroke(const ScopeImage& d, int column, const std::vector<StrokeRow>& rows, Pixel colour,
                  const char* what) {
    for (const StrokeRow& r : rows)
        EXPECT_EQ(rgbOf(d.image().at(column, r.row)), naiveBlend(colour, r.weight, kDark))
            << what << ", row " << r.row;
    int drawnRows = 0;
    // Rows of weight 0 are left out of the count because blending with 0 changes nothing.
    for (const StrokeRow& r : rows) drawnRows += r.weight > 0;
    EXPECT_EQ(static_cast<int>(changed(d).size()), drawnRows) << what << ": nothing outside the stroke";
}

// The weight is 256 x (1 - distance / 2), with the distance from the row to fy. At fy 30.5, row 30
// is 0.5 away and gets 192, and row 29 is 1.5 away and gets 64. Both strokes add up to 512, so a
// curve keeps its brightness as it moves between rows.
TEST(ScopeImage, CurveStrokeHasATriangularProfile) {
    // b = 0 puts fy at half the height: 30.5 on a 61-row display, 30.0 on 60 rows.
    ScopeImage half = makeDisplay(61, 61, 53, 53, 1.0f, 255);
    half.plotCurvePoint(0.0f, 0.0f, kPreCurveColour);
    expectStroke(half, 30, {{29, 64}, {30, 192}, {31, 192}, {32, 64}}, kPreCurveColour, "fy 30.5");

    ScopeImage whole = makeDisplay(61, 60, 52, 52, 1.0f, 255);
    whole.plotCurvePoint(0.0f, 0.0f, kPreCurveColour);
    expectStroke(whole, 30, {{28, 0}, {29, 128}, {30, 256}, {31, 128}}, kPreCurveColour, "fy 30.0");
}

TEST(ScopeImage, CurveStrokeBandLimits) {
    // 12 x 12 with an 8 x 8 plot (rows 2..9): b = -0.74975002 gives fy exactly
    // 2 + 1.001 in single precision, the next float down a smaller fy.
    const float atTopLimit = -0.749750018119812f;
    // A stroke colours rows less than two away from fy. At fy 3.001 the first of them is row 2,
    // the plot's top row, so the limit keeps the stroke within the plot and no row needs clipping.
    ScopeImage top = makeDisplay(12, 12, 8, 8, 1.0f, 255);
    top.plotCurvePoint(0.0f, atTopLimit, kPostCurveColour);
    EXPECT_FALSE(changed(top).empty()) << "fy at the top limit is drawn";
    ScopeImage above = makeDisplay(12, 12, 8, 8, 1.0f, 255);
    // One float step further up is enough to drop the sample; the whole stroke goes, not just a
    // part of it.
    above.plotCurvePoint(0.0f, std::nextafter(atTopLimit, -kInf), kPostCurveColour);
    EXPECT_TRUE(changed(above).empty()) << "fy just above the top limit is not";

    // The analyzer's bottom limit: 57 - 1.999 in single precision is 55.00099945,
    // which b = 0.89094549 reaches exactly and b = 0.89094555 passes.
    ScopeImage bottom = makeDisplay(kAnalyzerPlace);
    // At fy 55.001 the stroke covers rows 54 to 57, ending on the analyzer's bottom row.
    bottom.plotCurvePoint(0.0f, 0.8909454941749573f, kPostCurveColour);
    EXPECT_FALSE(changed(bottom).empty()) << "fy at the bottom limit is drawn";
    ScopeImage below = makeDisplay(kAnalyzerPlace);
    below.plotCurvePoint(0.0f, 0.890945553779602f, kPostCurveColour);
    EXPECT_TRUE(changed(below).empty()) << "fy just below the bottom limit is not";
}

// Unlike plotPoint, a curve sample outside the plot's columns is dropped and not held at the edge,
// so samples beyond the range cannot pile up in the edge column. The column is (180 a + 187) / 2:
// 0.9778 gives 181.50, rounded to 182, and 0.99 gives 182.6, rounded to 183.
TEST(ScopeImage, CurveSamplesBesideThePlotAreDropped) {
    const struct {
        const char* what;
        float a;
        bool drawn;
    } cases[] = {
        {"-1 lands on column 4 (3.5 rounds to even)", -1.0f, true},
        {"left of the plot", -1.05f, false},
        {"right edge column 182", 0.9778f, true},
        {"column 183 is right of the plot", 0.99f, false},
        {"infinite", kInf, false},
        {"huge negative", -1e30f, false},
    };
    for (const auto& c : cases) {
        ScopeImage d = makeDisplay(kAnalyzerPlace);
        d.plotCurvePoint(c.a, 0.0f, kPreCurveColour);
        EXPECT_EQ(!changed(d).empty(), c.drawn) << c.what;
    }
}

// The background has a nonzero top byte and whole words are compared. A blend with weight 0 would
// keep the colours but clear that byte, so fade 0 has to skip the pass altogether.
TEST(ScopeImage, FadeZeroLeavesTheImage) {
    ScopeImage d = makeDisplay(61, 61, 53, 53, 1.0f / 9.0f, 0, 0xFF102030);
    d.plotPoint(0.0f, 0.0f);
    d.plotCurvePoint(2.0f, 1.0f, kPostCurveColour);
    const std::vector<Pixel> before = d.image().pixels;
    d.fade();
    EXPECT_EQ(d.image().pixels, before);
}

TEST(ScopeImage, FadeStepOfTheScopes) {
    ScopeImage d = makeDisplay(kScopePlace);
    d.plotPoint(0.0f, 0.0f);
    d.fade();
    // Red steps by floor(-239 x 15 / 256) = floor(-14.004) = -15, giving 240. Green goes from 183
    // to 174 and blue from 69 to 67 in the same way.
    EXPECT_EQ(rgbOf(d.image().at(30, 30)), naiveBlend(kDark, 15, kScopePointColour));
    EXPECT_EQ(rgbOf(d.image().at(30, 30)), 0xF0AE43u) << "255, 183, 69 move 15, 9 and 2 toward 16, 32, 48";
}

// The fade is one run of words, not a rectangle, so it also crosses the side margins between plot
// rows. They already hold the background colour and blend to themselves. For the scope the run
// goes from word 248 up to, but not including, 3534, inside the 3721 words of the image.
TEST(ScopeImage, FadeCoversTheLinearRangeFromPlotTopLeft) {
    // The blend leaves the top byte meaningless (cleared), which shows exactly
    // which words the fade went over: [top x W + left, (bottom + 1) x W + right + 1).
    const struct {
        const char* what;
        const DisplayPlace& place;
        int begin, end;
    } cases[] = {{"scope", kScopePlace, 4 * 61 + 4, 57 * 61 + 57},
                 {"analyzer", kAnalyzerPlace, 3 * 187 + 3, 58 * 187 + 183}};
    for (const auto& c : cases) {
        // A copy, so the fade can be set to 15 for both displays while their geometry stays the
        // editor's.
        DisplayPlace place = c.place;
        place.fade = 15;
        ScopeImage d = makeDisplay(place, 0xFF102030);
        d.fade();
        const auto& pixels = d.image().pixels;
        for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
            const bool inRange = i >= c.begin && i < c.end;
            // The fill's top byte is 0xFF, so a zero there marks a word the fade has written. This
            // works only with a nonzero fade.
            ASSERT_EQ(alphaOf(pixels[i]) == 0, inRange) << c.what << ", word " << i;
            ASSERT_EQ(rgbOf(pixels[i]), 0x102030u) << c.what << ", word " << i;
        }
    }
}

// The asymmetry comes from floor with a weight of 255. Falling from 255 to 0 the step is
// floor(-254.004) = -255, which arrives exactly; rising from 0 to 192 it is floor(191.25) = 191,
// one short.
TEST(ScopeImage, FullFadeReturnsToTheBackground) {
    // Brighter marks come back exactly; darker ones stop one step short.
    ScopeImage bright = makeDisplay(kAnalyzerPlace, 0x00000000);
    for (int k = -10; k <= 10; ++k) bright.plotCurvePoint(k * 0.1f, k * 0.09f, kPostCurveColour);
    // These two put the bars into the image too, so the full fade is also checked on the plot's
    // first and last rows.
    bright.plotPoint(0.0f, -5.0f);  // top bar
    bright.plotPoint(0.0f, 5.0f);   // bottom bar
    ASSERT_FALSE(changed(bright).empty());
    bright.fade();
    EXPECT_TRUE(changed(bright).empty());

    const Pixel light = 0x00C0D0E0;
    ScopeImage dark = makeDisplay(kAnalyzerPlace, light);
    for (int k = -10; k <= 10; ++k) dark.plotCurvePoint(k * 0.1f, 0.0f, 0x00000000);
    ASSERT_FALSE(changed(dark).empty());
    dark.fade();
    ASSERT_FALSE(changed(dark).empty());
    // Any darker starting value ends one below the background, whatever the stroke's weight was,
    // so a single expected colour serves all rows of the stroke. No channel of light is zero, so
    // the subtraction does not borrow.
    for (const Spot& s : changed(dark))
        EXPECT_EQ(rgbOf(dark.image().at(s.x, s.y)), light - 0x010101u) << s.x << "," << s.y;
}

// Cells a test does not set hold zero and would plot at the centre, (30, 30), so reading the wrong
// column of a ring does not pass silently.
std::unique_ptr<ScopeRings> zeroRings() { return std::make_unique<ScopeRings>(ScopeRings{}); }

TEST(ScopeImage, ScopeRingDrawsOnlyItsOwnCells) {
    auto rings = zeroRings();
    for (int row = 0; row < kScopeRingRows; ++row) {
        // The first value of a cell is negated before plotting: 4.5 becomes a = -4.5, and (61 -
        // 26.5) / 2 = 17.25 is column 17. All rows of a ring hold the same pair, so the ring
        // leaves a single spot.
        rings->cell[row][0] = {4.5, 0.0};   // shown at a = -4.5: column 17
        rings->cell[row][1] = {-4.5, 0.0};  // a = 4.5: column 44
        rings->cell[row][2] = {0.0, -1.0};  // row 28
    }
    const struct {
        int ring;
        Spot spot;
    } cases[] = {{0, {17, 30}}, {1, {44, 30}}, {2, {30, 28}}};
    for (const auto& c : cases) {
        ScopeImage d = makeDisplay(kScopePlace);
        drawScopeRing(d, *rings, c.ring);
        const std::vector<Spot> spots = changed(d);
        ASSERT_EQ(spots.size(), 1u) << "ring " << c.ring;
        EXPECT_EQ(spots[0], c.spot) << "ring " << c.ring;
    }
    // Index 3 holds the analyzer's level pairs and is no X-Y ring. Along with the out-of-range
    // indices it must be ignored, not drawn as points.
    for (const int ring : {-1, 3, 4}) {
        ScopeImage d = makeDisplay(kScopePlace);
        drawScopeRing(d, *rings, ring);
        EXPECT_TRUE(changed(d).empty()) << "ring " << ring << " is not an X-Y ring";
    }
}

TEST(ScopeImage, ScopeRingDrawsEveryRow) {
    auto rings = zeroRings();
    for (int row = 0; row < kScopeRingRows; ++row)
        rings->cell[row][0] = {0.0, (row % 51) * 0.25 - 6.0};  // b from -6 to 6.5 on column 30
    ScopeImage d = makeDisplay(kScopePlace);
    drawScopeRing(d, *rings, 0);
    // Recomputes the row of each height in double and marks a pixel row as hit if any of the
    // heights rounds to it. std::nearbyint rounds ties to even in the default rounding mode, as
    // the display does.
    int expected = 0;
    for (int y = 0; y < 61; ++y) {
        bool hit = false;
        for (int k = 0; k < 51; ++k)
            hit |= static_cast<int>(std::nearbyint((53.0 * ((k * 0.25 - 6.0) / 9.0) + 61.0) * 0.5)) == y;
        expected += hit;
        EXPECT_EQ(rgbOf(d.image().at(30, y)) == rgbOf(kScopePointColour), hit) << "row " << y;
    }
    EXPECT_EQ(static_cast<int>(changed(d).size()), expected);
}

// Every pair of the analyzer at (pre, post) dB.
std::unique_ptr<ScopeRings> analyzerPairs(double pre, double post) {
    // The analyzer's pairs are stored in cell 3 of the first kAnalyzerCurvePoints rows, PRE first
    // and POST second. Rows after those stay zero and are not part of the curves.
    auto rings = zeroRings();
    for (int i = 0; i < kAnalyzerCurvePoints; ++i) rings->cell[i][3] = {pre, post};
    return rings;
}

// With constant levels both curves are flat and overlap, so the columns show which points were
// drawn. The last two points fall to the right of the plot and are dropped by plotCurvePoint.
TEST(ScopeImage, AnalyzerCurvesSpanTheColumnsAndDropTheLastTwoPoints) {
    // 50 dB PRE and -26 dB POST both sit at b = 0: rows 29..32 (fy 30.5).
    auto rings = analyzerPairs(50.0, -26.0);
    ScopeImage d = makeDisplay(kAnalyzerPlace);
    drawAnalyzerCurves(d, *rings);
    for (int x = 0; x < 187; ++x) {
        bool columnDrawn = false;
        for (int y = 0; y < 61; ++y) {
            // Rows outside the plot are scanned as well, so a mark in the margins would fail the
            // row check.
            const bool pixelChanged = rgbOf(d.image().at(x, y)) != kDark;
            columnDrawn |= pixelChanged;
            if (pixelChanged) {
                EXPECT_TRUE(y >= 29 && y <= 32) << "column " << x << " row " << y;
            }
        }
        // 20 Hz (a = -1) on column 4 up to i = 179 on column 182; i = 180 and
        // 181 would be columns 183 and 184.
        EXPECT_EQ(columnDrawn, x >= 4 && x <= 182) << "column " << x;
    }
    // Column 100 holds one point: PRE drawn first, POST over it.
    const Pixel preThenPost = naiveBlend(kPostCurveColour, 192, naiveBlend(kPreCurveColour, 192, kDark));
    const Pixel postThenPre = naiveBlend(kPreCurveColour, 192, naiveBlend(kPostCurveColour, 192, kDark));
    // Guards the check that follows: if both orders gave the same colour, the result could not
    // tell which curve was drawn last. Row 30 is half a row from fy 30.5, hence the weight 192 in
    // both blends.
    ASSERT_NE(preThenPost, postThenPre);
    EXPECT_EQ(rgbOf(d.image().at(100, 30)), preThenPost);
}

// PRE spans 10 to 90 dB and POST -56 to 4 dB over b from 1 at the bottom to -1 at the top. PRE 88
// and POST 2.5 both give b = -0.95 and fy 4.375, just inside the limit of 4.001. The floor gives
// fy 58, past the bottom limit of 55.001, so a silent curve vanishes instead of drawing a line. In
// the two drawn cases the other curve is at its floor, so the marks come from one curve alone.
TEST(ScopeImage, AnalyzerCurvesLeaveTheirBand) {
    const struct {
        const char* what;
        double pre, post;
        bool drawn;
    } cases[] = {
        {"PRE at 10 dB and POST at -56 dB sit on the bottom edge", 10.0, -56.0, false},
        {"below the floors: the same", -100.0, -200.0, false},
        {"PRE above 90 dB and POST above 4 dB leave at the top", 95.0, 10.0, false},
        {"PRE 88 dB is still inside", 88.0, -100.0, true},
        {"POST 2.5 dB is still inside", 0.0, 2.5, true},
        {"NaN draws nothing", std::nan(""), std::nan(""), false},
        {"infinities draw nothing", -HUGE_VAL, HUGE_VAL, false},
        {"beyond the float range", 1e300, -1e300, false},
    };
    for (const auto& c : cases) {
        auto rings = analyzerPairs(c.pre, c.post);
        ScopeImage d = makeDisplay(kAnalyzerPlace);
        drawAnalyzerCurves(d, *rings);
        EXPECT_EQ(!changed(d).empty(), c.drawn) << c.what;
    }
}

// Awkward geometries and inputs: everything stays inside the image (the
// sanitizer build checks every access) and the image keeps its size.
TEST(ScopeImage, NoInputWritesOutsideTheImage) {
    // Besides zeros, edges and tiny numbers, the list has values that break a conversion to int
    // when it is not limited first. 2.2e9 lies just above the largest 32-bit int, and FLT_MAX
    // overflows to infinity once multiplied by a plot width.
    const float values[] = {0.0f,     -0.0f,    0.5f,   -0.5f,   1.0f,     -1.0f,   9.0f,
                            -9.0f,    1e10f,    -1e10f, 1e30f,   -1e30f,   FLT_MAX, -FLT_MAX,
                            kInf,     -kInf,    kNaN,   2.2e9f,  -2.2e9f,  1e-30f,  FLT_MIN};
    const struct {
        // The shapes include a single pixel, plots larger than their image, and plots of zero or
        // negative size. The scales include infinity, NaN and zero; infinity times a zero
        // coordinate is NaN, so NaN can arise even from finite points.
        int w, h, pw, ph;
        float scale;
    } geometries[] = {
        {61, 61, 53, 53, 1.0f / 9.0f}, {187, 61, 180, 55, 1.0f}, {1, 1, 1, 1, 1.0f},
        {3, 2, 10, 10, 1.0f},          {5, 5, 0, 0, 1.0f},       {6, 4, -3, -7, 1.0f},
        {7, 9, 7, 9, 1e20f},           {8, 8, 4, 4, kInf},       {8, 8, 4, 4, kNaN},
        {2, 40, 2, 40, 0.0f},
    };
    for (const auto& g : geometries) {
        ScopeImage d = makeDisplay(g.w, g.h, g.pw, g.ph, g.scale, 255, 0xFF000000);
        for (const float a : values) {
            for (const float b : values) {
                d.plotPoint(a, b);
                d.plotCurvePoint(a, b, kPostCurveColour);
            }
            // Fading after each a also runs the linear range on all these shapes, with marks
            // already in the image. The weight of 255 makes sure the pass is not skipped.
            d.fade();
        }
        EXPECT_EQ(d.image().width, g.w);
        EXPECT_EQ(d.image().height, g.h);
        EXPECT_EQ(d.image().pixels.size(), static_cast<std::size_t>(g.w) * g.h);
    }

    // Doubles that test the narrowing to float as well: 4e38 is finite here but above FLT_MAX.
    const double special[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX, 1e300, -1e300,
                              1e30,         -1e30,    4e38,      -4e38,    DBL_MIN, 0.0,    -7.5};
    auto rings = zeroRings();
    int n = 0;
    for (int row = 0; row < kScopeRingRows; ++row)
        for (int k = 0; k < kScopeRingCells; ++k) {
            // n counts through the pairs like a two-digit number in base 14, so all 196
            // combinations occur within 196 cells. Both 14s are the length of special and have to
            // change with it.
            rings->cell[row][k] = {special[n % 14], special[(n / 14) % 14]};
            ++n;
        }
    ScopeImage scope = makeDisplay(kScopePlace);
    for (int ring = 0; ring < 3; ++ring) drawScopeRing(scope, *rings, ring);
    ScopeImage analyzer = makeDisplay(kAnalyzerPlace);
    drawAnalyzerCurves(analyzer, *rings);
    // The size check covers a display that was resized or replaced; writes outside it are left to
    // the sanitizer build.
    EXPECT_EQ(scope.image().pixels.size(), 61u * 61u);
    EXPECT_EQ(analyzer.image().pixels.size(), 187u * 61u);
}

// The scope counterpart of the analyzer's NaN case: values that stay NaN through negation and
// scaling must leave no point and no edge bar for any of the three X-Y rings.
TEST(ScopeImage, RingOfNaNDrawsNothing) {
    auto rings = zeroRings();
    for (int row = 0; row < kScopeRingRows; ++row)
        for (int k = 0; k < kScopeRingCells; ++k) rings->cell[row][k] = {std::nan(""), std::nan("")};
    ScopeImage scope = makeDisplay(kScopePlace);
    for (int ring = 0; ring < 3; ++ring) drawScopeRing(scope, *rings, ring);
    EXPECT_TRUE(changed(scope).empty());
}

}  // namespace
}  // namespace ambrix::editor
