// The four LED dials: dragging and Ctrl-clicking them sets their parameters
// through the editor's tick, and host values light their rings.
#include "tests/editor_gui/editor_fixture.h"

#include <cmath>

#include "host/editor_host/pointer_input.h"

namespace editortest {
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

class Dials : public EditorTest {
protected:
    PixelImage bodyLook(int dial) {
        const Rect r = dialRect(dial);
        return composedLook(moduleBitmap(IDB_KNOB_BODY), 0, kDialSize, r.left, r.top);
    }
    PixelImage litLook(int dial) {
        const Rect r = dialRect(dial);
        return composedLook(moduleBitmap(kDialPlaces[dial].litBitmap), 0, kDialSize, r.left, r.top);
    }
    // Gives the dial the host's value, several ticks to take it, and a clean log.
    void settle(int dial, float value) {
        plugin->setParameter(kDialPlaces[dial].param, value);
        host::gui::pumpMessages(150);
        plugin->clearLog();
    }
    // Pumps until the parameter is within 1e-6 of value, or kSettleMs.
    float waitNear(int param, float value) {
        host::gui::pumpUntil([&] { return std::fabs(plugin->getParameter(param) - value) < 1e-6f; },
                             kSettleMs);
        return plugin->getParameter(param);
    }
};

TEST_F(Dials, DraggingLevel200PixelsUpFromItsCentreTurnsItFullyUp) {
    settle(kLevelDial, 0.3f);
    const Rect r = dialRect(kLevelDial);
    host::gui::dragFrom(editor, centreX(r), centreY(r), 0, -200, 20);
    EXPECT_EQ(waitForParameter(ambrix::kLevel, 1.0f), 1.0f);
    EXPECT_TRUE(automated(ambrix::kLevel, 1.0f)) << "no audioMasterAutomate(6, 1.0)";
    // Everything the dial sent lies on its way up from 0.3.
    for (const host::Automation& a : plugin->automations()) {
        EXPECT_EQ(a.index, ambrix::kLevel);
        EXPECT_GE(a.value, 0.3f - 1e-6f);
        EXPECT_LE(a.value, 1.0f);
    }
}

TEST_F(Dials, DraggingDownPastTheBottomStopsAtZero) {
    settle(kLevelDial, 0.3f);
    const Rect r = dialRect(kLevelDial);
    host::gui::dragFrom(editor, centreX(r), centreY(r), 0, 150, 15);
    EXPECT_EQ(waitForParameter(ambrix::kLevel, 0.0f), 0.0f);
    EXPECT_TRUE(automated(ambrix::kLevel, 0.0f));
}

class DialCtrlClick : public Dials, public ::testing::WithParamInterface<int> {};

TEST_P(DialCtrlClick, SetsTheMiddle) {
    const int dial = GetParam();
    const int param = kDialPlaces[dial].param;
    settle(dial, 0.2f);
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
    host::gui::pumpMessages(100);
    EXPECT_EQ(plugin->getParameter(param), 0.5f) << kDialPlaces[dial].caption;
}

std::string dialName(const ::testing::TestParamInfo<int>& info) {
    return kDialPlaces[info.param].caption;
}

INSTANTIATE_TEST_SUITE_P(EachDial, DialCtrlClick, ::testing::Range(0, kDialCount), dialName);

TEST_F(Dials, ShiftDragHoldsTheValueUntilAMultipleOfTen) {
    settle(kLevelDial, 0.37f);
    const Rect r = dialRect(kLevelDial);
    host::gui::HeldModifier shift(host::gui::HeldModifier::Shift);
    ASSERT_TRUE(shift.held());
    // One value step per 2 pixels: 4 pixels up would be 39, not a multiple of 10.
    host::gui::movePointer(editor, centreX(r), centreY(r));
    host::gui::pressLeftButton();
    host::gui::movePointer(editor, centreX(r), centreY(r) - 2);
    host::gui::movePointer(editor, centreX(r), centreY(r) - 4);
    host::gui::pumpMessages(100);
    EXPECT_NEAR(plugin->getParameter(ambrix::kLevel), 0.37f, 1e-6f) << "moved off 37 before 40";
    // 6 pixels up: 40.
    host::gui::movePointer(editor, centreX(r), centreY(r) - 6);
    EXPECT_NEAR(waitNear(ambrix::kLevel, 0.40f), 0.40f, 1e-6f);
    // 8 pixels up: 41, refused; the value stays at 40.
    host::gui::movePointer(editor, centreX(r), centreY(r) - 8);
    host::gui::pumpMessages(100);
    EXPECT_NEAR(plugin->getParameter(ambrix::kLevel), 0.40f, 1e-6f);
    host::gui::releaseLeftButton();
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
}  // namespace editortest
