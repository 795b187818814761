// The three X-Y scopes and the analyzer, fed by a host's audio thread while
// the editor is open; a reopened editor that shows the analyzer's last
// curves; and a host that never sends effEditIdle, which the editor does not
// need (its own timer refreshes it).
#include "tests/editor_cases/editor_fixture.h"

#include <cstdint>

#include "host/gui_common/audio_feeder.h"

namespace editorcases {
namespace {

using ambrix::editor::kAnalyzerDisplay;
using ambrix::editor::kDialPlaces;
using ambrix::editor::kDisplayPlaces;

constexpr int kScopeCount = 3;
// A sine through a clipping stage traces a curve of dozens of pixels; an
// empty ring plots its zero points onto the single centre pixel.
constexpr int kTracePixels = 20;
constexpr int kCurvePixels = 100;  // two curves across 180 columns
constexpr int kFeedTimeoutMs = 3000;
// Every point of a ring is plotted on each tick in this colour and shown
// before it fades.
constexpr std::uint32_t kPointColour = 0xFFB745;

int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

class Displays : public EditorTest {
protected:
    void prepare() override {
        plugin->setParameter(ambrix::kEnable, 1.0f);
        plugin->setParameter(ambrix::kAmp, 0.0f);
    }
    int changedPixels(const Capture& shot, int display) {
        return compareArea(shot, displayRect(display), artwork(kDisplayPlaces[display].bitmap))
            .differing;
    }
    std::vector<std::uint32_t> area(const Capture& whole, int display) const {
        return pixelsIn(whole, displayRect(display));
    }
    // With audio flowing: waits for the analyzer's first curves (Calif), then
    // switches to Tweed, whose preamplifier sections differ, so PRE moves;
    // returns whether the curves were redrawn for it.
    bool drawCurvesThenChangeVoicing() {
        int curve = 0;
        const bool drawn = waitUntil(
            [&] { return (curve = changedPixels(capture(), kAnalyzerDisplay)) >= kCurvePixels; },
            kFeedTimeoutMs);
        EXPECT_TRUE(drawn) << "the analyzer shows no curves (" << curve
                           << " pixels off its background)";
        if (!drawn) return false;
        const std::vector<std::uint32_t> calif =
            area(waitForStillPicture(editor, displayRect(kAnalyzerDisplay)), kAnalyzerDisplay);
        plugin->setParameter(ambrix::kAmp, 1.0f);
        int moved = 0;
        const bool redrawn = waitUntil(
            [&] {
                moved = differing(area(capture(), kAnalyzerDisplay), calif);
                return moved >= kTracePixels;
            },
            kFeedTimeoutMs);
        EXPECT_TRUE(redrawn) << "the curves did not change for the new voicing (" << moved
                             << " pixels)";
        return redrawn;
    }
};

TEST_F(Displays, ScopesStayEmptyWithoutAudioAndTraceTheSignalWhenItFlows) {
    const Capture silent = waitForStillPicture(editor);
    for (int k = 0; k < kScopeCount; ++k)
        EXPECT_LE(changedPixels(silent, k), 1) << "scope " << k << " shows a trace without audio";

    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    int lastCounts[kScopeCount] = {};
    const bool traced = waitUntil(
        [&] {
            const Capture shot = capture();
            bool all = true;
            for (int k = 0; k < kScopeCount; ++k) {
                lastCounts[k] = changedPixels(shot, k);
                all = all && lastCounts[k] >= kTracePixels;
            }
            return all;
        },
        kFeedTimeoutMs);
    const Capture shot = capture();
    feeder.stop();
    EXPECT_GT(feeder.peakOutput(), 0.0f) << "the plug-in made no sound";
    EXPECT_TRUE(traced) << "pixels off the scope background: " << lastCounts[0] << ", "
                        << lastCounts[1] << ", " << lastCounts[2];
    for (int k = 0; k < kScopeCount; ++k) {
        const Rect r = displayRect(k);
        int points = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) points += shot.at(x, y) == kPointColour;
        EXPECT_GE(points, 5) << "scope " << k << " shows no points in the point colour";
    }
}

TEST_F(Displays, AnalyzerDrawsCurvesAndRedrawsThemForANewVoicing) {
    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    const bool redrawn = drawCurvesThenChangeVoicing();
    feeder.stop();
    ASSERT_TRUE(redrawn);
    EXPECT_GE(changedPixels(capture(), kAnalyzerDisplay), kCurvePixels);
}

// The effect leaves the analyzer fresh values only when a setting changes,
// so a host that closes and reopens the editor (audio still flowing, nothing
// set) gets the curves back only because the editor kept its last ones.
TEST_F(Displays, ReopenedEditorShowsTheAnalyzersLastCurvesWithoutANewSetting) {
    // A few ticks: what the reopened editor draws on its first refreshes.
    constexpr int kFewTicksMs = 200;
    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    ASSERT_TRUE(drawCurvesThenChangeVoicing());
    const Rect analyzer = displayRect(kAnalyzerDisplay);
    const std::vector<std::uint32_t> curves =
        area(waitForStillPicture(editor, analyzer), kAnalyzerDisplay);
    ASSERT_GE(changedPixels(capture(), kAnalyzerDisplay), kCurvePixels);

    session->close();
    editor = session->open(frame());
    ASSERT_NE(editor, NativeWindow{}) << "no editor after reopening";
    int off = 0;
    const bool shown = waitUntil(
        [&] { return (off = differing(area(capture(), kAnalyzerDisplay), curves)) == 0; },
        kFewTicksMs);
    feeder.stop();
    EXPECT_TRUE(shown) << "the reopened analyzer differs from its last curves in " << off
                       << " pixels";
}

// No case sends effEditIdle, but this one says so: the scopes keep moving
// while audio flows, and a host value shows, with no call from the host
// after effEditOpen but audio and parameters.
TEST_F(Displays, WithoutIdleCallsTheScopesMoveAndAutomationShows) {
    const Rect level = dialRect(0);  // kDialPlaces index of Level
    const PixelImage unlit =
        composedLook(artwork(IDB_KNOB_BODY), 0, level.height(), level.left, level.top);
    plugin->setParameter(kDialPlaces[0].param, 0.0f);
    ASSERT_TRUE(waitForLook(level, unlit, 1).equal());

    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    ASSERT_TRUE(waitUntil([&] { return changedPixels(capture(), 0) >= kTracePixels; },
                          kFeedTimeoutMs));
    // A sine at 220 Hz against 20 ms ticks: the trace and its afterglow are
    // not the same two ticks running.
    int pictures = 0;
    std::vector<std::uint32_t> previous = area(capture(), 0);
    waitUntil(
        [&] {
            const std::vector<std::uint32_t> now = area(capture(), 0);
            if (differing(now, previous) > 0) ++pictures;
            previous = now;
            return pictures >= 3;
        },
        kFeedTimeoutMs);
    EXPECT_GE(pictures, 3) << "the scope stopped moving without idle calls";

    plugin->setParameter(kDialPlaces[0].param, 1.0f);
    int lit = 0;
    waitUntil([&] { return (lit = compareArea(capture(), level, unlit, 1).differing) > 100; },
              kSettleMs);
    feeder.stop();
    EXPECT_GT(lit, 100) << "the Level dial does not follow the host without idle calls";
}

}  // namespace
}  // namespace editorcases
