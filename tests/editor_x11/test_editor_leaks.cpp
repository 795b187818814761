// Opening and closing the editor many times, as a user toggling a host's
// editor button does, must give back every X connection, every server
// resource and every thread, also while the audio thread feeds the scopes.
#include "tests/editor_cases/editor_fixture.h"

#include "host/editor_host_x11/resource_probes.h"
#include "host/gui_common/audio_feeder.h"

namespace editorcases {
namespace {

constexpr int kWarmUpCycles = 3;
constexpr int kCycles = 100;
constexpr int kCyclesWithAudio = 50;
constexpr int kInstanceCycles = 20;
// Long enough for a tick or two per cycle, so every cycle draws.
constexpr int kOpenMs = 25;

struct Counts {
    host::gui::XClientUse x;
    int threads;
};

// Once the server has seen the last closed connection go.
Counts countsWith(int clients) {
    Counts now;
    host::gui::waitUntil(
        [&] {
            now = {host::gui::ownXClientUse(), host::gui::processThreadCount()};
            return now.x.clients == clients;
        },
        kSettleMs);
    return now;
}

void expectSame(const Counts& before, const Counts& after) {
    EXPECT_EQ(after.x.clients, before.x.clients) << "X connections of this process";
    EXPECT_EQ(after.x.resources, before.x.resources) << "server resources of this process";
    for (const auto& [type, count] : after.x.byType) {
        const auto found = before.x.byType.find(type);
        EXPECT_EQ(count, found == before.x.byType.end() ? 0 : found->second) << type;
    }
    EXPECT_EQ(after.threads, before.threads) << "threads of this process";
}

// One open and close; returns whether the editor window appeared.
bool cycle(host::PluginInstance& plugin, const host::gui::FrameWindow& frame) {
    plugin.dispatch(vst::effEditOpen, 0, 0, frame.parentPointer());
    host::gui::waitMs(kOpenMs);
    const bool appeared = host::gui::findEditorWindow(frame.handle()) != 0;
    plugin.dispatch(vst::effEditClose);
    return appeared;
}

TEST(EditorLeaks, HundredOpenCloseCyclesKeepConnectionsResourcesAndThreadsFlat) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::FrameWindow frame;
    const int hostClients = host::gui::ownXClientUse().clients;
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(cycle(*plugin, frame));
    const Counts before = countsWith(hostClients);
    int appeared = 0;
    for (int i = 0; i < kCycles; ++i) appeared += cycle(*plugin, frame);
    const Counts after = countsWith(hostClients);
    EXPECT_EQ(appeared, kCycles);
    expectSame(before, after);
}

TEST(EditorLeaks, OpenCloseCyclesWhileTheAudioThreadFeeds) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    plugin->setParameter(ambrix::kEnable, 1.0f);
    host::gui::FrameWindow frame;
    const int hostClients = host::gui::ownXClientUse().clients;
    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.start();
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(cycle(*plugin, frame));
    const Counts before = countsWith(hostClients);
    const long blocksBefore = feeder.blocksProcessed();
    int appeared = 0;
    for (int i = 0; i < kCyclesWithAudio; ++i) appeared += cycle(*plugin, frame);
    const Counts after = countsWith(hostClients);
    const long blocks = feeder.blocksProcessed() - blocksBefore;
    feeder.stop();
    EXPECT_EQ(appeared, kCyclesWithAudio);
    // 50 cycles of at least 25 ms are 1.25 s, over 100 blocks of 512 frames.
    EXPECT_GT(blocks, kCyclesWithAudio) << "the audio thread stalled";
    expectSame(before, after);
}

// One instance made, its editor opened in frame and the effect closed under
// the open editor.
bool instanceCycle(const host::gui::FrameWindow& frame) {
    auto plugin = makeInstance();
    if (!plugin) return false;
    plugin->dispatch(vst::effEditOpen, 0, 0, frame.parentPointer());
    host::gui::waitMs(kOpenMs);
    const bool appeared = host::gui::findEditorWindow(frame.handle()) != 0;
    plugin->close();  // effClose with the editor still open
    return appeared;
}

TEST(EditorLeaks, InstancesClosedWithOpenEditorsGiveBackEverything) {
    host::gui::FrameWindow frame;
    const int hostClients = host::gui::ownXClientUse().clients;
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(instanceCycle(frame));
    const Counts before = countsWith(hostClients);
    int appeared = 0;
    for (int i = 0; i < kInstanceCycles; ++i) appeared += instanceCycle(frame);
    const Counts after = countsWith(hostClients);
    EXPECT_EQ(appeared, kInstanceCycles);
    expectSame(before, after);
}

}  // namespace
}  // namespace editorcases
