// The about panel: a click in the logo shows the about image instead of the
// controls, any click hides it again, and while it is shown the editor
// neither follows the host nor sends anything.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

class AboutPanel : public EditorTest {
protected:
    // The committed file itself: what the about panel must show, whatever the
    // plug-in carries.
    const PixelImage& aboutImage() { return committedBitmapOf(IDB_ABOUT); }
    // Polls until the whole window matches; the result must be checked, since a timeout returns
    // the last mismatch.
    Comparison aboutShown() { return waitForLook(kWholeEditor, aboutImage()); }
};

struct ClickPoint {
    int x, y;
    // Chooses the check after the click: true expects the about image, false an unchanged panel.
    bool opens;
    const char* meaning;
};

// The logo rectangle is (480, 20) to (630, 70), right and bottom edges excluded.
constexpr ClickPoint kLogoClicks[] = {
    {480, 20, true, "top left corner of the logo"},
    {629, 69, true, "last pixel inside the logo"},
    {555, 45, true, "middle of the logo"},
    {630, 70, false, "just past the bottom right corner"},
    {630, 45, false, "right edge, excluded"},
    {555, 70, false, "bottom edge, excluded"},
    {479, 45, false, "left of the logo"},
    {555, 19, false, "above the logo"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it, it would fall back to a dump of the bytes.
void PrintTo(const ClickPoint& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << "), " << p.meaning;
}

// Test names may hold only letters, digits and underscores and must be unique in a suite, so (480,
// 20) becomes x480y20. Points need distinct, non-negative coordinates.
template <typename Point>
std::string pointName(const ::testing::TestParamInfo<Point>& info) {
    return "x" + std::to_string(info.param.x) + "y" + std::to_string(info.param.y);
}

class AboutPanelClick : public AboutPanel, public ::testing::WithParamInterface<ClickPoint> {};

TEST_P(AboutPanelClick, OpensOnlyInsideTheLogo) {
    const ClickPoint& p = GetParam();
    ASSERT_FALSE(aboutImage().empty());
    ASSERT_TRUE(waitForPanel(editor).equal());
    host::gui::clickAt(editor, p.x, p.y);
    if (p.opens) {
        const Comparison c = aboutShown();
        EXPECT_TRUE(c.equal()) << p.meaning << ": the about image is not shown: " << c.describe();
    } else {
        // The panel matches its background before the click too, so polling for a match would
        // succeed at once and prove nothing. The full quiet time has to pass first.
        waitMs(kQuietMs);
        const Comparison c = compareArea(capture(), kWholeEditor, background(), 0,
                                         [](int x, int y) { return !insideAnyControl(x, y); });
        EXPECT_TRUE(c.equal()) << p.meaning << ": the panel changed: " << c.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(LogoRectangle, AboutPanelClick, ::testing::ValuesIn(kLogoClicks),
                         pointName<ClickPoint>);

struct ClosingClick {
    int x, y;
    const char* meaning;
};

// The last two points lie on controls that would change a parameter if the closing click reached
// them.
constexpr ClosingClick kClosingClicks[] = {
    {480, 20, "on the logo again"},
    {5, 245, "in a corner"},
    {83, 82, "where the Level dial sits, hidden"},
    {478, 238, "where the Enable toggle sits, hidden"},
};

void PrintTo(const ClosingClick& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << "), " << p.meaning;
}

class AboutPanelClose : public AboutPanel, public ::testing::WithParamInterface<ClosingClick> {};

TEST_P(AboutPanelClose, AnyClickBringsTheControlsBack) {
    const ClosingClick& p = GetParam();
    host::gui::clickAt(editor, 480, 20);
    ASSERT_TRUE(aboutShown().equal());
    // Cleared once the about image is up, so whatever is logged later comes from the closing
    // click.
    plugin->clearLog();
    const float enable = plugin->getParameter(ambrix::kEnable);
    host::gui::clickAt(editor, p.x, p.y);
    const Comparison c = waitForPanel(editor);
    EXPECT_TRUE(c.equal()) << p.meaning << ": " << c.describe();
    // The hidden control under the click is not operated.
    waitMs(kQuietMs);
    EXPECT_TRUE(plugin->automations().empty()) << p.meaning;
    EXPECT_EQ(plugin->getParameter(ambrix::kEnable), enable) << p.meaning;
}

INSTANTIATE_TEST_SUITE_P(Clicks, AboutPanelClose, ::testing::ValuesIn(kClosingClicks),
                         pointName<ClosingClick>);

TEST_F(AboutPanel, HostAutomationWaitsUntilThePanelCloses) {
    const int level = 0;  // kDialPlaces index of the Level dial
    // Starts from a known 0 and waits for that look, which serves below as the reference for
    // telling whether the dial has moved.
    plugin->setParameter(ambrix::kLevel, 0.0f);
    const Rect dial = dialRect(level);
    const PixelImage unlit =
        composedLook(artwork(IDB_KNOB_BODY), 0, dial.height(), dial.left, dial.top);
    ASSERT_TRUE(waitForLook(dial, unlit, 1).equal()) << "the Level dial does not show 0";

    host::gui::clickAt(editor, 480, 20);
    ASSERT_TRUE(aboutShown().equal());
    const Capture shown = capture();
    plugin->clearLog();
    plugin->setParameter(ambrix::kLevel, 1.0f);
    plugin->setParameter(ambrix::kClip, 1.0f);
    plugin->setParameter(ambrix::kEnable, 0.0f);
    // 300 ms is about fifteen of the editor's 20 ms ticks, enough for a refresh that was still
    // running to show.
    waitMs(kQuietMs * 2);
    const Comparison frozen = compareArea(capture(), kWholeEditor, aboutImage());
    EXPECT_TRUE(frozen.equal()) << "the picture changed behind the about panel: "
                                << frozen.describe();
    // The check above compares with the committed image, this one with the capture taken before
    // the host's changes.
    EXPECT_EQ(capture().pixels, shown.pixels) << "the picture changed behind the about panel";
    EXPECT_TRUE(plugin->automations().empty()) << "the editor sent automation while frozen";

    host::gui::clickAt(editor, 5, 245);
    ASSERT_TRUE(waitForPanel(editor).equal());
    // Polling resumes: the dial follows the host's 1.0 and lights its ring.
    int lit = 0;
    // Counts the dial's pixels that differ from the look at 0 by more than the tolerance of 1. The
    // count is kept in lit so that the check below can report the last one.
    waitUntil(
        [&] { return (lit = compareArea(capture(), dial, unlit, 1).differing) > 100; }, kSettleMs);
    EXPECT_GT(lit, 100) << "the Level dial still shows 0 after the panel closed";
    // The dial has now taken the host's value, and following it must not send it back as
    // automation.
    EXPECT_TRUE(plugin->automations().empty());
}

}  // namespace
}  // namespace editorcases
