// Opening and closing the editor many times, as a user toggling a host's
// editor button does, must give back every window and GDI object, also while
// the audio thread feeds the scopes.
#include "tests/editor_cases/editor_fixture.h"

#include "host/gui_common/audio_feeder.h"
#include "host/editor_host/resource_probes.h"

namespace editorcases {
namespace {

constexpr int kWarmUpCycles = 3;
constexpr int kCycles = 100;
constexpr int kCyclesWithAudio = 50;
// Long enough for the first paint and at least one 20 ms tick per cycle.
constexpr int kOpenMs = 30;

struct Counts {
    int gdiObjects;
    int windows;
};

Counts countNow() {
    host::gui::pumpMessages(0);
    return {host::gui::countGdiObjects(), host::gui::countProcessWindows()};
}

// One open and close; returns whether the editor window appeared.
bool cycle(host::PluginInstance& plugin, HWND frame) {
    plugin.dispatch(vst::effEditOpen, 0, 0, frame);
    host::gui::pumpMessages(kOpenMs);
    const bool appeared = host::gui::findEditorWindow(frame) != nullptr;
    plugin.dispatch(vst::effEditClose);
    host::gui::pumpMessages(0);
    return appeared;
}

TEST(EditorLeaks, HundredOpenCloseCyclesKeepWindowsAndGdiObjectsFlat) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::FrameWindow frame;
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(cycle(*plugin, frame.handle()));
    const Counts before = countNow();
    int appeared = 0;
    for (int i = 0; i < kCycles; ++i) appeared += cycle(*plugin, frame.handle());
    const Counts after = countNow();
    EXPECT_EQ(appeared, kCycles);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
}

TEST(EditorLeaks, OpenCloseCyclesWhileTheAudioThreadFeeds) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    plugin->setParameter(ambrix::kEnable, 1.0f);
    host::gui::FrameWindow frame;
    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(cycle(*plugin, frame.handle()));
    const Counts before = countNow();
    const long blocksBefore = feeder.blocksProcessed();
    int appeared = 0;
    for (int i = 0; i < kCyclesWithAudio; ++i) appeared += cycle(*plugin, frame.handle());
    const Counts after = countNow();
    const long blocks = feeder.blocksProcessed() - blocksBefore;
    feeder.stop();
    EXPECT_EQ(appeared, kCyclesWithAudio);
    EXPECT_GT(blocks, kCyclesWithAudio) << "the audio thread stalled";
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
}

// One instance made, its editor opened in frame and the effect closed under
// the open editor.
void instanceCycle(HWND frame) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    plugin->dispatch(vst::effEditOpen, 0, 0, frame);
    host::gui::pumpMessages(kOpenMs);
    ASSERT_NE(host::gui::findEditorWindow(frame), nullptr);
    plugin->close();  // effClose with the editor still open
}

TEST(EditorLeaks, InstancesClosedWithOpenEditorsGiveBackEverything) {
    host::gui::FrameWindow frame;
    for (int i = 0; i < kWarmUpCycles; ++i) instanceCycle(frame.handle());
    const Counts before = countNow();
    for (int i = 0; i < 20; ++i) instanceCycle(frame.handle());
    const Counts after = countNow();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
}

}  // namespace
}  // namespace editorcases
