// What real hosts do to an editor, each once: loose call order, unpaired
// open and close, a missing or vanished parent, the effect closed under an
// open editor, two instances side by side, values from another thread. What
// open editors hold of the window system (footprintNow) is counted as well
// as their windows: each closed editor gives it all back.
#include "tests/editor_cases/editor_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace editorcases {
namespace {

// The size is asked for only once the editor is open, while hosts commonly ask first to size their
// frame. Width and height are taken as differences of the edges, so the rectangle's origin does
// not matter.
TEST(HostCases, GetRectRightAfterAnOpenThatCameFirst) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    // Declared after the plug-in it works on, so it goes out of scope first. The tests that end
    // without a close rely on this order too.
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), NativeWindow{});
    vst::ERect rect = {};
    ASSERT_NE(session.getRect(rect), nullptr);
    EXPECT_EQ(rect.bottom - rect.top, 251);
    EXPECT_EQ(rect.right - rect.left, 679);
}

TEST(HostCases, SecondOpenWithoutCloseLeavesOneWorkingEditor) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    // Taken with the instance already made, because the editor class stays registered as long as
    // an instance lives. What is compared later is then only what opening adds.
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), NativeWindow{});
    // Derived from the closed state instead of measured on the open editor, so anything extra the
    // first open takes fails here and does not become the baseline.
    const Footprint open = withEditorsOpen(closed, 1);
    expectFootprint(open, "an open editor");
    // The same parent gets a second effEditOpen with no close between. The expected footprint
    // remains that of one editor, and the single close below must empty the frame.
    session.openWithParent(session.frameWindow()->parentPointer());
    expectWorkingEditor(*plugin, session, "after the second effEditOpen");
    expectFootprint(open, "after the second effEditOpen");
    session.close();
    EXPECT_TRUE(host::gui::editorWindowsIn(session.frame()).empty())
        << "a window survived effEditClose";
    expectFootprint(closed, "after effEditClose");
}

TEST(HostCases, CloseWithoutOpenIsHarmless) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    // Both closes arrive with nothing open and must change no count. The later open shows that
    // they did not upset the editor's state either.
    session.close();
    session.close();
    expectFootprint(closed, "after two closes without open");
    ASSERT_NE(session.open(), NativeWindow{});
    expectWorkingEditor(*plugin, session, "after two closes without open");
    session.close();
    session.close();
    EXPECT_TRUE(host::gui::editorWindowsIn(session.frame()).empty());
    expectFootprint(closed, "after closing twice");
}

TEST(HostCases, IdleAndTopArriveAtAnyTime) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    // A host's idle calls at up to 60 Hz and effEditTop (retired, still sent),
    // before, during and after the editor's life.
    auto idleFor = [&](int milliseconds) {
        // Steps of 16 ms: idleFor(100) makes 7 rounds, at 0, 16 and so on up to 96.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 16) {
            plugin->dispatch(vst::effEditIdle);
            plugin->dispatch(vst::effEditTop);
            waitMs(16);
        }
    };
    idleFor(100);
    ASSERT_NE(session.open(), NativeWindow{});
    idleFor(200);
    expectWorkingEditor(*plugin, session, "with idle calls");
    session.close();
    idleFor(100);
    EXPECT_TRUE(host::gui::editorWindowsIn(session.frame()).empty());
}

TEST(HostCases, OpenWithoutAParentMakesNoWindow) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    // Lets messages already queued run first, so that late window changes do not shift the
    // baseline count.
    waitMs(20);
    const int windows = processWindowCount();
    EXPECT_EQ(session.openWithParent(nullptr), 0) << "effEditOpen(null) reports success";
    // A window made later, from a timer or a posted message, would be missed if the count were
    // taken right after the call.
    waitMs(kQuietMs);
    EXPECT_EQ(processWindowCount(), windows) << "a window appeared without a parent";
    EXPECT_EQ(topLevelEditorWindowCount(), 0) << "an editor window of its own appeared";
    expectFootprint(closed, "after effEditOpen(null)");
    // This close follows an open that was refused, and the next open must still work after it.
    session.close();
    ASSERT_NE(session.open(), NativeWindow{});
    expectWorkingEditor(*plugin, session, "after an open without parent");
}

TEST(HostCases, ParentDestroyedBeforeCloseThenReopenWorks) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), NativeWindow{});
    session.destroyFrame();  // the editor's windows go with their parent
    // The editor gets time to run with its windows gone and no effEditClose received; only then
    // does the close arrive.
    waitMs(kQuietMs);
    session.close();
    expectFootprint(closed, "effEditClose after the parent was destroyed");
    ASSERT_NE(session.open(), NativeWindow{}) << "no editor in a new frame";
    expectFootprint(withEditorsOpen(closed, 1), "reopened in a new frame");
    expectWorkingEditor(*plugin, session, "reopened in a new frame");
}

TEST(HostCases, EffCloseWithTheEditorOpenTakesItsWindowsAndClasses) {
    // A bare frame and direct dispatches replace EditorSession here, so no session is left to
    // close an editor whose instance is already closed. The frame exists before the windows are
    // counted and is part of both counts.
    host::gui::FrameWindow frame;
    ASSERT_TRUE(frame.exists());
    waitMs(20);
    const int windows = processWindowCount();
    // Before the instance: the last instance gone takes everything it made.
    const Footprint none = footprintNow();
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    plugin->dispatch(vst::effEditOpen, 0, 0, frame.parentPointer());
    ASSERT_TRUE(
        waitUntil([&] { return host::gui::findEditorWindow(frame.handle()) != NativeWindow{}; },
                  kSettleMs));
    ASSERT_EQ(host::gui::editorWindowsIn(frame.handle()).size(), 1u);
    expectFootprint(withEditorsOpen(none, 1), "the editor open");
    plugin->close();  // effClose, no effEditClose before it
    EXPECT_TRUE(host::gui::editorWindowsIn(frame.handle()).empty());
    int now = 0;
    // The condition stores each count in now, so after a timeout the check below reports the last
    // number seen.
    waitUntil([&] { return (now = processWindowCount()) == windows; }, kSettleMs);
    EXPECT_EQ(now, windows) << "windows survived effClose";
    expectFootprint(none, "after effClose");
}

TEST(HostCases, TwoInstancesWithBothEditorsOpenWorkApart) {
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_TRUE(first && second);
    // Both instances exist by now, so opening and closing their editors is all that can change the
    // footprint.
    const Footprint closed = footprintNow();
    auto firstSession = std::make_unique<host::gui::EditorSession>(*first);
    auto secondSession = std::make_unique<host::gui::EditorSession>(*second);
    ASSERT_NE(firstSession->open(), NativeWindow{});
    ASSERT_NE(secondSession->open(), NativeWindow{});
    expectFootprint(withEditorsOpen(closed, 2), "two editors open");
    expectWorkingEditor(*first, *firstSession, "the first of two editors");
    // Working the first editor may have logged automation of its own. With the log emptied, an
    // entry found below must have come while the second was in use.
    first->clearLog();
    expectWorkingEditor(*second, *secondSession, "the second of two editors");
    waitMs(kQuietMs);
    EXPECT_TRUE(first->automations().empty()) << "a click on the second editor reached the first";

    firstSession->close();
    // The control classes are shared by the open editors of the DLL, so the first close must leave
    // them registered for the second.
    expectFootprint(withEditorsOpen(closed, 1), "one of two editors closed");
    expectWorkingEditor(*second, *secondSession, "the second editor after the first closed");
    secondSession->close();
    expectFootprint(closed, "both editors closed");
}

TEST(HostCases, ParameterChangesFromAnotherThreadEndInTheLastValue) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    const NativeWindow editor = session.open();
    ASSERT_NE(editor, NativeWindow{});
    // An automation thread sweeps Drive while the editor polls it, then leaves 0.
    std::atomic<bool> done{false};
    std::thread automation([&] {
        for (int i = 0; i < 400; ++i) {
            // Sweeps from 0.00 to 1.00 in steps of 0.01 and starts over after 101 values. The last
            // round has i = 399, which gives 0.96, so the final 0 is a real change.
            plugin->setParameter(ambrix::kDrive, (i % 101) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        plugin->setParameter(ambrix::kDrive, 0.0f);
        // Set after the last setParameter, so whoever sees done as true also finds the parameter
        // at 0.
        done = true;
    });
    // The wait keeps dispatching messages, so the editor's timer polls during the sweep; going
    // straight to join would block it. The join is still needed after a timeout, because the
    // thread uses locals of this test.
    waitUntil([&] { return done.load(); }, 10000);
    automation.join();
    const int drive = 3;  // kDialPlaces index of the Drive dial
    const Rect r = dialRect(drive);
    // At 0 no LED is lit, so the expected picture is the knob body alone, composed at the dial's
    // place in the editor.
    const PixelImage unlit = composedLook(artwork(IDB_KNOB_BODY), 0, r.height(), r.left, r.top);
    const Comparison c = waitForLook(editor, r, unlit, 1);
    EXPECT_TRUE(c.equal()) << "the Drive dial does not show the last value 0: " << c.describe();
    EXPECT_TRUE(plugin->automations().empty()) << "host values are not sent back";
}

}  // namespace
}  // namespace editorcases
