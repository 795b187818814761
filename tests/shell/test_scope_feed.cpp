// The scope feed from the audio thread into the editor's rings, with a
// stand-in ring owner in place of the editor.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/shell/plugin_fixture.h"

namespace {

using ambrix::TapSlot;
using ambrix::feedScopeRings;
using ambrix::ScopeRings;
using ambrix::ScopeRingStore;
using shelltest::Block;
using shelltest::fillGuitar;
using shelltest::PluginFixture;

// All three points of a frame share x, while y is half the frame number plus the ring number. A
// cell's y therefore tells which frame landed there: 128.5 in ring 1 can only be frame 255.
std::vector<TapSlot> slotsWithX(int frames, double x) {
    std::vector<TapSlot> slots(frames);
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < 3; ++k) slots[i].point[k] = {x, 0.5 * i + k};
    return slots;
}

// Frames 0, 3, 6 and so on up to 255 are fed, which is 255 / 3 + 1 = 86 points, in rows 0 to 85.
TEST(ScopeFeed, StepThreeOver256FramesFeeds86PointsPerRing) {
    auto rings = std::make_unique<ScopeRings>();
    std::int32_t pos[3] = {0, 0, 0};
    const auto slots = slotsWithX(256, 0.25);
    feedScopeRings(slots.data(), 256, 3, *rings, pos);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pos[k], 86) << "ring " << k;
    EXPECT_EQ(rings->cell[85][1].y, 0.5 * 255 + 1) << "the last fed frame is 255";
    EXPECT_EQ(rings->cell[1][2].y, 0.5 * 3 + 2) << "the second fed frame is 3";
}

struct XCase {
    double x;
    bool fed;
};

// The range is half open: -9 is kept and 9 is not. A write position names the next free row, so a
// kept point lands in row 5 and moves the position to 6, while a dropped one leaves no gap.
TEST(ScopeFeed, PointsOutsideMinusNineToNineAreDropped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const XCase cases[] = {{9.0, false}, {-9.0, true}, {8.999, true}, {-9.001, false},
                           {0.0, true},  {nan, false}, {inf, false},  {-inf, false}};
    for (const XCase& c : cases) {
        auto rings = std::make_unique<ScopeRings>();
        std::int32_t pos[3] = {5, 5, 5};
        const auto slots = slotsWithX(1, c.x);
        feedScopeRings(slots.data(), 1, 3, *rings, pos);
        EXPECT_EQ(pos[0], c.fed ? 6 : 5) << "x = " << c.x;
        if (c.fed) {
            EXPECT_EQ(rings->cell[5][0].x, c.x);
        }
    }
}

// Each ring has its own position, wrapping at 256 rows: 250 + 10 = 260 becomes 4, and the last
// frame, 9, sits in row 3.
TEST(ScopeFeed, WritePositionsWrapAndAStepOfZeroFeedsEveryFrame) {
    auto rings = std::make_unique<ScopeRings>();
    std::int32_t pos[3] = {250, 0, 100};
    const auto slots = slotsWithX(10, 1.0);
    feedScopeRings(slots.data(), 10, 0, *rings, pos);
    EXPECT_EQ(pos[0], 4);
    EXPECT_EQ(pos[1], 10);
    EXPECT_EQ(pos[2], 110);
    EXPECT_EQ(rings->cell[3][0].y, 0.5 * 9);
}

// Attaching the rings does not start the feed, so each test opens it with startScopeFeed.
class ScopeFeedThroughThePlugin : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        store = std::make_unique<ScopeRingStore>();
        plugin->attachScopeRings(store.get());
    }
    void render(int frames) {
        Block block(frames);
        fillGuitar(block.in0, 0, 0.05f);
        plugin->processReplacing(block.inputs(), block.outputs(), frames);
    }
    std::unique_ptr<ScopeRingStore> store;
};

// The step doubles as the open flag: -1 means closed, whereas 0 is a valid step. Closing also puts
// the write positions back to 0.
TEST_F(ScopeFeedThroughThePlugin, FeedRunsOnlyWhileTheEditorIsOpen) {
    render(256);
    EXPECT_EQ(plugin->getScopeWritePos()[0], 0) << "closed editor: no feed";
    plugin->startScopeFeed();
    EXPECT_EQ(plugin->getScopeStep(), 3);
    render(256);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plugin->getScopeWritePos()[k], 86) << "ring " << k;
    plugin->stopScopeFeed();
    EXPECT_EQ(plugin->getScopeStep(), -1);
    EXPECT_EQ(plugin->getScopeWritePos()[0], 0);
}

// One busy ring holds back all three, so the rings stay in step with each other. The lock is held
// by the very thread that renders, so a feed that waited for it would never return.
TEST_F(ScopeFeedThroughThePlugin, BusyRingSkipsTheBlock) {
    plugin->startScopeFeed();
    store->ringLock(2).lock();  // the editor is drawing ring 2
    render(256);
    store->ringLock(2).unlock();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plugin->getScopeWritePos()[k], 0);
    ASSERT_NE(store->lockScopeRings(), nullptr) << "the feed released what it had taken";
    store->unlockScopeRings();
}

struct RateCase {
    float rate;
    int step;
};

TEST_F(ScopeFeedThroughThePlugin, SampleRateSetsTheStepOnlyWhileOpen) {
    plugin->setSampleRate(96000.0f);
    EXPECT_EQ(plugin->getScopeStep(), -1);
    plugin->startScopeFeed();
    // At step 7 these 100 frames feed 0, 7 and so on to 98, 15 points per ring, which gives the
    // first rate change below positions to reset.
    render(100);
    const RateCase cases[] = {{44100.0f, 3}, {48000.0f, 3}, {88200.0f, 6},
                              {96000.0f, 7}, {192000.0f, 15}, {8000.0f, 0}};
    for (const RateCase& c : cases) {
        plugin->setSampleRate(c.rate);
        EXPECT_EQ(plugin->getScopeStep(), c.step) << c.rate;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(plugin->getScopeWritePos()[k], 0);
    }
}

TEST_F(ScopeFeedThroughThePlugin, LargerBlockSizeGivesEveryFrameATapSlot) {
    plugin->setSampleRate(8000.0f);  // step 0: every frame is fed
    plugin->setBlockSize(512);
    plugin->startScopeFeed();
    // The announced 512 frames cover this block. Its 500 points go round the 256 rows once and
    // stop at row 244.
    render(500);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plugin->getScopeWritePos()[k], 500 % 256) << "ring " << k;
}

}  // namespace
