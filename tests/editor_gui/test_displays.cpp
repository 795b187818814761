// The three X-Y scopes and the analyzer: fed by the audio thread while the
// editor is open, drawn over their own background images.
#include "tests/editor_gui/editor_fixture.h"

#include "host/gui_common/audio_feeder.h"

namespace editortest {
namespace {

using ambrix::editor::kAnalyzerDisplay;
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

class Displays : public EditorTest {
protected:
    void prepare() override {
        plugin->setParameter(ambrix::kEnable, 1.0f);
        plugin->setParameter(ambrix::kAmp, 0.0f);
    }
    int changedPixels(const Capture& shot, int display) {
        return compareArea(shot, displayRect(display), moduleBitmap(kDisplayPlaces[display].bitmap))
            .differing;
    }
    Capture analyzerArea() const {
        const Capture whole = capture();
        const Rect r = displayRect(kAnalyzerDisplay);
        Capture part;
        if (whole.empty()) return part;
        part.width = r.width();
        part.height = r.height();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) part.pixels.push_back(whole.at(x, y));
        return part;
    }
};

TEST_F(Displays, ScopesStayEmptyWithoutAudioAndTraceTheSignalWhenItFlows) {
    host::gui::pumpMessages(200);
    const Capture silent = capture();
    for (int k = 0; k < kScopeCount; ++k)
        EXPECT_LE(changedPixels(silent, k), 1) << "scope " << k << " shows a trace without audio";

    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    int lastCounts[kScopeCount] = {};
    const bool traced = host::gui::pumpUntil(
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
    int curve = 0;
    ASSERT_TRUE(host::gui::pumpUntil(
        [&] { return (curve = changedPixels(capture(), kAnalyzerDisplay)) >= kCurvePixels; },
        kFeedTimeoutMs))
        << "the analyzer shows no curves (" << curve << " pixels off its background)";
    host::gui::pumpMessages(100);
    const Capture calif = analyzerArea();

    // Tweed has other preamplifier sections than Calif, so PRE moves.
    plugin->setParameter(ambrix::kAmp, 1.0f);
    int moved = 0;
    const bool redrawn = host::gui::pumpUntil(
        [&] {
            const Capture now = analyzerArea();
            moved = 0;
            for (std::size_t i = 0; i < now.pixels.size() && i < calif.pixels.size(); ++i)
                moved += now.pixels[i] != calif.pixels[i];
            return moved >= kTracePixels;
        },
        kFeedTimeoutMs);
    feeder.stop();
    EXPECT_TRUE(redrawn) << "the curves did not change for the new voicing (" << moved
                         << " pixels)";
    EXPECT_GE(changedPixels(capture(), kAnalyzerDisplay), kCurvePixels);
}

}  // namespace
}  // namespace editortest
