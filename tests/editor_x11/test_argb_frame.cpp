// The editor in a 32-bit frame (an ARGB visual, as compositing hosts give
// their plug-ins): the same pixels and the same input handling as in the
// screen's 24-bit one: the whole panel, and one case of each kind of
// control and display.
#include "tests/editor_cases/editor_fixture.h"

#include "host/gui_common/audio_feeder.h"

namespace editorcases {
namespace {

using ambrix::editor::kDialPlaces;
using ambrix::editor::kDisplayPlaces;
using ambrix::editor::kLedSize;
using ambrix::editor::kTogglePlaces;

class ArgbFrame : public EditorTest {
protected:
    FrameKind frame() const override { return FrameDepth::argb32; }
};

TEST_F(ArgbFrame, ShowsTheCommittedBackgroundWhereNoControlSits) {
    expectCommittedBackground(editor);
}

TEST_F(ArgbFrame, EveryControlDrawsOverTheBackground) { expectEveryControlDrawn(editor); }

TEST_F(ArgbFrame, DialDragsToTheTopAndShowsItsRing) {
    const int dial = 3;  // kDialPlaces index of Drive
    const int param = kDialPlaces[dial].param;
    settle(param, 0.3f);
    const Rect r = dialRect(dial);
    host::gui::dragFrom(editor, centreX(r), centreY(r), 0, -200, 20);
    EXPECT_EQ(waitForParameter(param, 1.0f), 1.0f);
    EXPECT_TRUE(automated(param, 1.0f));
    // At 1 every LED is lit: where the lit ring image is opaque and differs
    // from the unlit body, the picture is the lit image.
    const PixelImage& ring = committedBitmapOf(kDialPlaces[dial].litBitmap);
    const PixelImage lit = composedLook(ring, 0, r.height(), r.left, r.top);
    const PixelImage body =
        composedLook(committedBitmapOf(IDB_KNOB_BODY), 0, r.height(), r.left, r.top);
    ASSERT_GT(countDiffering(lit, body, 1), 100) << "lit and unlit rings are alike";
    const Comparison c = waitForLook(r, lit, 1, [&](int x, int y) {
        return lit.at(x, y) != body.at(x, y) && (ring.at(x, y) >> 24) == 0xFF;
    });
    EXPECT_TRUE(c.equal()) << c.describe();
}

TEST_F(ArgbFrame, OptionClickLightsItsLed) {
    const int mic = 1;  // kSelectorPlaces index of Mic
    plugin->setParameter(ambrix::kMic, 0.0f);
    const Rect r = optionRect(mic, 2);
    const PixelImage lit =
        composedLook(committedBitmapOf(IDB_ROUND_LED), 2, kLedSize, r.left, r.top);
    host::gui::waitMs(kQuietMs);
    plugin->clearLog();
    host::gui::clickAt(editor, centreX(r), centreY(r));
    EXPECT_EQ(waitForParameter(ambrix::kMic, 1.0f), 1.0f);
    EXPECT_TRUE(automated(ambrix::kMic, 1.0f));
    const Comparison c = waitForLook(r, lit, 1);
    EXPECT_TRUE(c.equal()) << c.describe();
}

TEST_F(ArgbFrame, ToggleShowsTheHostsValue) {
    const int speaker = 1;  // kTogglePlaces index of SpkSim
    const Rect r = toggleRect(speaker);
    for (const bool on : {false, true}) {
        plugin->setParameter(kTogglePlaces[speaker].param, on ? 1.0f : 0.0f);
        const PixelImage look = composedLook(committedBitmapOf(kTogglePlaces[speaker].bitmap),
                                             on ? 2 : 0, r.height(), r.left, r.top);
        const Comparison c = waitForLook(r, look, 1);
        EXPECT_TRUE(c.equal()) << (on ? "on: " : "off: ") << c.describe();
    }
}

TEST_F(ArgbFrame, AboutPanelShowsTheWholeAboutImage) {
    host::gui::clickAt(editor, 555, 45);
    const Comparison c = waitForLook(kWholeEditor, committedBitmapOf(IDB_ABOUT));
    EXPECT_TRUE(c.equal()) << c.describe();
    host::gui::clickAt(editor, 5, 245);
    EXPECT_TRUE(waitForPanel(editor).equal());
}

TEST_F(ArgbFrame, ScopesTraceWhenAudioFlows) {
    plugin->setParameter(ambrix::kEnable, 1.0f);
    plugin->setParameter(ambrix::kAmp, 0.0f);
    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    int changed[3] = {};
    host::gui::waitUntil(
        [&] {
            const Capture shot = capture();
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                changed[k] =
                    compareArea(shot, displayRect(k), committedBitmapOf(kDisplayPlaces[k].bitmap))
                        .differing;
                all = all && changed[k] >= 20;
            }
            return all;
        },
        3000);
    feeder.stop();
    for (int k = 0; k < 3; ++k) EXPECT_GE(changed[k], 20) << "scope " << k << " shows no trace";
}

}  // namespace
}  // namespace editorcases
