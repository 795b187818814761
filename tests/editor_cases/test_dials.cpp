// The four LED dials under real pointer input: vertical drags (up is more)
// to both limits, Ctrl-click to the middle, Shift drags in steps of ten, and
// the host's values lighting their rings.
#include "tests/editor_cases/editor_fixture.h"

#include <cmath>

namespace editorcases {
namespace {

using ambrix::editor::kDialCount;
using ambrix::editor::kDialPlaces;
using ambrix::editor::kDialSize;

constexpr int kLevelDial = 0;  // index in kDialPlaces

// Dial geometry from the artwork's description: LEDs between radii 42 and 51
// around (50.5, 50.5), lit clockwise from -235 degrees over the top to 55
// degrees, so the lower gap between 55 and 125 degrees stays dark.
constexpr double kRingInnerSq = 42.0 * 42.0;
constexpr double kRingOuterSq = 51.0 * 51.0;
constexpr double kGapStartDeg = 55.0;
constexpr double kGapEndDeg = 125.0;
constexpr double kAngleMarginDeg = 1.5;  // pixels this close to a segment edge are not judged

struct RingPixel {
    bool inRing;
    double angleDeg;  // screen angle, y down, -180..180
};

RingPixel ringPixel(int column, int row) {
    const double dx = column - kDialSize * 0.5, dy = row - kDialSize * 0.5;
    const double e = dx * dx + dy * dy;
    return {e >= kRingInnerSq && e <= kRingOuterSq, std::atan2(dy, dx) * 180.0 / 3.141592653589793};
}

bool clearlyLitAtFull(int column, int row) {
    const RingPixel p = ringPixel(column, row);
    return p.inRing && (p.angleDeg < kGapStartDeg - kAngleMarginDeg ||
                        p.angleDeg > kGapEndDeg + kAngleMarginDeg);
}

bool outsideTheRing(int column, int row) { return !ringPixel(column, row).inRing; }

std::string dialName(const ::testing::TestParamInfo<int>& info) {
    return kDialPlaces[info.param].caption;
}

class Dials : public EditorTest {
protected:
    PixelImage bodyLook(int dial) {
        const Rect r = dialRect(dial);
        return composedLook(artwork(IDB_KNOB_BODY), 0, kDialSize, r.left, r.top);
    }
    PixelImage litLook(int dial) {
        const Rect r = dialRect(dial);
        return composedLook(artwork(kDialPlaces[dial].litBitmap), 0, kDialSize, r.left, r.top);
    }
};

struct DragCase {
    int dial;
    int dy;     // pixels, negative is up
    int steps;  // pointer moves on the way
    float expected;
    const char* name;
};

// Two pixels per step from 0.3: 200 pixels up pass the top, 150 down pass
// the bottom; the value stops at the limit, and everything the dial sent
// lies on its way there.
void dragPastTheLimit(host::PluginInstance& plugin, NativeWindow editor, const DragCase& c) {
    const int param = kDialPlaces[c.dial].param;
    const Rect r = dialRect(c.dial);
    host::gui::dragFrom(editor, centreX(r), centreY(r), 0, c.dy, c.steps);
    EXPECT_EQ(waitForParameter(plugin, param, c.expected), c.expected) << c.name;
    EXPECT_TRUE(automated(plugin, param, c.expected))
        << "no audioMasterAutomate(" << param << ", " << c.expected << ")";
    // The start may read back a rounding off 0.3; the limit is exact.
    const float low = c.expected < 0.3f ? c.expected : 0.3f - 1e-6f;
    const float high = c.expected < 0.3f ? 0.3f + 1e-6f : c.expected;
    for (const host::Automation& a : plugin.automations()) {
        EXPECT_EQ(a.index, param);
        EXPECT_GE(a.value, low);
        EXPECT_LE(a.value, high);
    }
}

TEST_F(Dials, DraggingLevel200PixelsUpFromItsCentreTurnsItFullyUp) {
    settle(ambrix::kLevel, 0.3f);
    dragPastTheLimit(*plugin, editor, {kLevelDial, -200, 20, 1.0f, "LEVEL_Up"});
}

TEST_F(Dials, DraggingDownPastTheBottomStopsAtZero) {
    settle(ambrix::kLevel, 0.3f);
    dragPastTheLimit(*plugin, editor, {kLevelDial, 150, 15, 0.0f, "LEVEL_Down"});
}

// The other dials the same way (Level is the two cases above).
constexpr DragCase kDrags[] = {
    {1, -200, 20, 1.0f, "HIGH_Up"},  {1, 150, 15, 0.0f, "HIGH_Down"},
    {2, -200, 20, 1.0f, "LOW_Up"},   {2, 150, 15, 0.0f, "LOW_Down"},
    {3, -200, 20, 1.0f, "DRIVE_Up"}, {3, 150, 15, 0.0f, "DRIVE_Down"},
};

void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class DialDrag : public Dials, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DialDrag, PastTheLimitStopsThere) {
    settle(kDialPlaces[GetParam().dial].param, 0.3f);
    dragPastTheLimit(*plugin, editor, GetParam());
}

INSTANTIATE_TEST_SUITE_P(EachDial, DialDrag, ::testing::ValuesIn(kDrags),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                             return std::string(info.param.name);
                         });

class DialCtrlClick : public Dials, public ::testing::WithParamInterface<int> {};

TEST_P(DialCtrlClick, SetsTheMiddle) {
    const int dial = GetParam();
    const int param = kDialPlaces[dial].param;
    settle(param, 0.2f);
    const Rect r = dialRect(dial);
    {
        host::gui::HeldModifier ctrl(host::gui::HeldModifier::Control);
        ASSERT_TRUE(ctrl.held());
        // A press with Ctrl starts no drag: moving up while pressed changes
        // nothing (a drag from 20 would end at 40).
        host::gui::movePointer(editor, centreX(r) + 10, centreY(r) + 10);
        host::gui::dragFrom(editor, centreX(r), centreY(r), 0, -40, 4);
    }
    EXPECT_EQ(waitForParameter(param, 0.5f), 0.5f) << kDialPlaces[dial].caption;
    EXPECT_TRUE(automated(param, 0.5f)) << kDialPlaces[dial].caption;
    waitMs(kQuietMs);
    EXPECT_EQ(plugin->getParameter(param), 0.5f) << kDialPlaces[dial].caption;
}

INSTANTIATE_TEST_SUITE_P(EachDial, DialCtrlClick, ::testing::Range(0, kDialCount), dialName);

TEST_F(Dials, ShiftDragHoldsTheValueUntilAMultipleOfTen) {
    settle(ambrix::kLevel, 0.37f);
    const Rect r = dialRect(kLevelDial);
    host::gui::HeldModifier shift(host::gui::HeldModifier::Shift);
    ASSERT_TRUE(shift.held());
    // One value step per 2 pixels: 4 pixels up would be 39, not a multiple of 10.
    host::gui::movePointer(editor, centreX(r), centreY(r));
    host::gui::pressLeftButton();
    host::gui::movePointer(editor, centreX(r), centreY(r) - 2);
    host::gui::movePointer(editor, centreX(r), centreY(r) - 4);
    waitMs(kQuietMs);
    EXPECT_NEAR(plugin->getParameter(ambrix::kLevel), 0.37f, 1e-6f) << "moved off 37 before 40";
    // 6 pixels up: 40.
    host::gui::movePointer(editor, centreX(r), centreY(r) - 6);
    EXPECT_NEAR(waitForParameter(ambrix::kLevel, 0.40f), 0.40f, 1e-6f);
    // 8 pixels up: 41, refused; the value stays at 40.
    host::gui::movePointer(editor, centreX(r), centreY(r) - 8);
    waitMs(kQuietMs);
    EXPECT_NEAR(plugin->getParameter(ambrix::kLevel), 0.40f, 1e-6f);
    // 26 pixels up: 50, the next multiple.
    host::gui::movePointer(editor, centreX(r), centreY(r) - 26);
    EXPECT_NEAR(waitForParameter(ambrix::kLevel, 0.50f), 0.50f, 1e-6f);
    host::gui::releaseLeftButton();
    for (const host::Automation& a : plugin->automations()) {
        const float tens = a.value * 10.0f;
        EXPECT_NEAR(tens, std::round(tens), 1e-4f) << "sent " << a.value << " with Shift held";
    }
}

class DialHostValue : public Dials, public ::testing::WithParamInterface<int> {};

TEST_P(DialHostValue, ZeroLightsNoLedAndOneLightsTheWholeArc) {
    const int dial = GetParam();
    const Rect r = dialRect(dial);
    const PixelImage body = bodyLook(dial), lit = litLook(dial);
    // The artwork must tell lit from unlit where the test looks.
    ASSERT_GT(countDiffering(lit, body, 1, clearlyLitAtFull), 100)
        << "lit and unlit rings are alike";

    plugin->setParameter(kDialPlaces[dial].param, 0.0f);
    const Comparison dark = waitForLook(r, body, 1);
    EXPECT_TRUE(dark.equal()) << kDialPlaces[dial].caption << " at 0: " << dark.describe();

    plugin->setParameter(kDialPlaces[dial].param, 1.0f);
    const Comparison arc = waitForLook(r, lit, 1, clearlyLitAtFull);
    EXPECT_TRUE(arc.equal()) << kDialPlaces[dial].caption
                             << " at 1, the lit arc: " << arc.describe();
    const Comparison rest = compareArea(capture(), r, body, 1, outsideTheRing);
    EXPECT_TRUE(rest.equal()) << kDialPlaces[dial].caption
                              << " at 1, off the ring: " << rest.describe();
    EXPECT_TRUE(plugin->automations().empty()) << "host values are not sent back";
}

INSTANTIATE_TEST_SUITE_P(EachDial, DialHostValue, ::testing::Range(0, kDialCount), dialName);

}  // namespace
}  // namespace editorcases
