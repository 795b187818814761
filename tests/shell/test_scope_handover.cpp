// The scope rings handed between the audio thread and an editor that opens,
// draws and closes as fast as it can: the audio thread never waits (it only
// tries the locks and skips a block's feed when one is busy), points arrive
// while the feed runs, and nothing races (run under ThreadSanitizer too).
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/shell/plugin_fixture.h"

namespace {

using ambrix::TapPoint;
using shelltest::Block;
using shelltest::fillGuitar;

TEST(ScopeHandover, EditorCyclesWhileTheAudioThreadFeeds) {
    ambrix::AmpPlugin plugin(shelltest::recordingHost);
    ambrix::ScopeRingStore store;
    plugin.attachScopeRings(&store);
    plugin.setSampleRate(48000.0f);

    std::atomic<bool> editorDone{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Block block(64);
        for (int b = 0; !editorDone; ++b) {
            fillGuitar(block.in0, b * 64, 0.5f);
            fillGuitar(block.in1, b * 64 + 17, 0.5f);
            plugin.processReplacing(block.inputs(), block.outputs(), 64);
            ++blocks;
        }
    });

    while (blocks == 0) std::this_thread::yield();

    // The editor's side: open (start the feed), a few ticks that each hold
    // one ring at a time the way the timer draws, close (stop the feed). At
    // least 300 cycles, and on until a feed has reached the rings (a busy
    // machine may keep the audio thread from running for a while).
    constexpr int kMinCycles = 300;
    constexpr int kMaxCycles = 1000000;
    int ticksWithPoints = 0;
    bool sane = true;
    for (int cycle = 0; sane && cycle < kMaxCycles && (cycle < kMinCycles || ticksWithPoints == 0);
         ++cycle) {
        plugin.startScopeFeed();
        for (int tick = 0; tick < 4; ++tick) {
            std::this_thread::yield();
            bool sawPoint = false;
            for (int k = 0; k < ambrix::kScopeRingsFed; ++k) {
                platform::LockGuard ring(store.ringLock(k));
                for (int row = 0; row < ambrix::kScopeRingRows; ++row) {
                    const TapPoint& p = store.storage().cell[row][k];
                    if (!(p.x >= -9.0 && p.x < 9.0)) {
                        ADD_FAILURE() << "ring " << k << " row " << row << " holds x = " << p.x;
                        sane = false;
                    }
                    sawPoint = sawPoint || p.x != 0.0;
                }
            }
            ticksWithPoints += sawPoint;
        }
        plugin.stopScopeFeed();
        if (plugin.getScopeStep() != -1) {
            ADD_FAILURE() << "the feed still runs after the close";
            sane = false;
        }
    }
    editorDone = true;
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(ticksWithPoints, 0) << "the feed reached the rings while open";
    plugin.attachScopeRings(nullptr);
}

}  // namespace
