// What real hosts do to an editor, each once: loose call order, unpaired
// open and close, a missing or vanished parent, the effect closed under an
// open editor, two instances side by side, values from another thread. The
// editor's own X connection and thread are counted as well as its window:
// each open editor has exactly one of each, and a closed one none.
#include "tests/editor_x11/x11_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "host/editor_host_x11/pointer_input.h"
#include "host/editor_host_x11/resource_probes.h"

namespace x11test {
namespace {

// The process's X clients and threads, for comparing before and after.
struct Footprint {
    int clients;
    int threads;
};

Footprint footprintNow() {
    return {host::gui::ownXClientUse().clients, host::gui::processThreadCount()};
}

// Waits until the footprint is `expected` (a closed connection reaches the
// server a moment after the client let go); returns the last one seen.
Footprint waitForFootprint(const Footprint& expected) {
    Footprint now = footprintNow();
    host::gui::waitUntil(
        [&] {
            now = footprintNow();
            return now.clients == expected.clients && now.threads == expected.threads;
        },
        kSettleMs);
    return now;
}

void expectFootprint(const Footprint& expected, const char* when) {
    const Footprint now = waitForFootprint(expected);
    EXPECT_EQ(now.clients, expected.clients) << when << ": X connections of this process";
    EXPECT_EQ(now.threads, expected.threads) << when << ": threads of this process";
}

// The editor in session's frame paints the panel and its Enable toggle works.
void expectWorkingEditor(host::PluginInstance& plugin, host::gui::EditorSession& session,
                         const char* when) {
    ASSERT_NE(session.frame(), 0u) << when << ": no frame";
    // Frames all stand at one place on the screen; the clicks must reach this one.
    session.frameWindow()->raise();
    EXPECT_EQ(host::gui::editorWindowsIn(session.frame()).size(), 1u) << when;
    const Window editor = session.editorWindow();
    ASSERT_NE(editor, 0u) << when << ": no editor window in the frame";
    const Comparison c = waitForPanel(editor);
    EXPECT_TRUE(c.equal()) << when << ": " << c.describe();
    const Rect enable = toggleRect(0);
    const PixelImage off = composedLook(committedBitmapOf(IDB_TOGGLE_POWER), 0, enable.height(),
                                        enable.left, enable.top);
    plugin.setParameter(ambrix::kEnable, 0.0f);
    EXPECT_TRUE(waitForLook(editor, enable, off, 1).equal()) << when << ": Enable does not show 0";
    host::gui::clickAt(editor, centreX(enable), centreY(enable));
    EXPECT_EQ(waitForParameter(plugin, ambrix::kEnable, 1.0f), 1.0f)
        << when << ": the Enable toggle does not react";
}

void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

TEST(HostCases, SecondOpenWithoutCloseLeavesOneWorkingEditor) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), 0u);
    const Footprint open = waitForFootprint({closed.clients + 1, closed.threads + 1});
    EXPECT_EQ(open.clients, closed.clients + 1) << "an open editor has one connection";
    EXPECT_EQ(open.threads, closed.threads + 1) << "an open editor has one thread";
    session.openWithParent(asParent(session.frame()));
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
    session.close();
    session.close();
    expectFootprint(closed, "after two closes without open");
    ASSERT_NE(session.open(), 0u);
    expectWorkingEditor(*plugin, session, "after two closes without open");
    session.close();
    session.close();
    EXPECT_TRUE(host::gui::editorWindowsIn(session.frame()).empty());
    expectFootprint(closed, "after closing twice");
}

TEST(HostCases, IdleCallsAtAnyTimeAreHarmless) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    // A host's idle calls at up to 60 Hz and effEditTop (retired, still sent),
    // before, during and after the editor's life.
    auto idleFor = [&](int milliseconds) {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 16) {
            plugin->dispatch(vst::effEditIdle);
            plugin->dispatch(vst::effEditTop);
            host::gui::waitMs(16);
        }
    };
    idleFor(50);
    ASSERT_NE(session.open(), 0u);
    idleFor(100);
    expectWorkingEditor(*plugin, session, "with idle calls");
    session.close();
    idleFor(50);
    EXPECT_TRUE(host::gui::editorWindowsIn(session.frame()).empty());
}

TEST(HostCases, OpenWithANullParentMakesNothing) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    EXPECT_EQ(session.openWithParent(nullptr), 0) << "effEditOpen(null) reports success";
    host::gui::waitMs(kQuietMs);
    expectFootprint(closed, "after effEditOpen(null)");
    session.close();
    ASSERT_NE(session.open(), 0u);
    expectWorkingEditor(*plugin, session, "after an open without parent");
}

TEST(HostCases, ParentDestroyedBeforeCloseThenReopenWorks) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), 0u);
    session.destroyFrame();  // the editor's window goes with its parent
    host::gui::waitMs(kQuietMs);
    session.close();
    expectFootprint(closed, "effEditClose after the parent was destroyed");
    ASSERT_NE(session.open(), 0u) << "no editor in a new frame";
    expectWorkingEditor(*plugin, session, "reopened in a new frame");
}

TEST(HostCases, EffCloseWithTheEditorOpenTakesItsWindowConnectionAndThread) {
    host::gui::FrameWindow frame;
    ASSERT_TRUE(frame.exists());
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    const Footprint closed = footprintNow();
    plugin->dispatch(vst::effEditOpen, 0, 0, frame.parentPointer());
    ASSERT_TRUE(host::gui::waitUntil([&] { return host::gui::findEditorWindow(frame.handle()); },
                                     kSettleMs));
    plugin->close();  // effClose, no effEditClose before it
    EXPECT_TRUE(host::gui::editorWindowsIn(frame.handle()).empty());
    expectFootprint(closed, "after effClose");
}

TEST(HostCases, TwoInstancesWithBothEditorsOpenWorkApart) {
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_TRUE(first && second);
    const Footprint closed = footprintNow();
    auto firstSession = std::make_unique<host::gui::EditorSession>(*first);
    auto secondSession = std::make_unique<host::gui::EditorSession>(*second);
    ASSERT_NE(firstSession->open(), 0u);
    ASSERT_NE(secondSession->open(), 0u);
    expectFootprint({closed.clients + 2, closed.threads + 2}, "two editors open");
    expectWorkingEditor(*first, *firstSession, "the first of two editors");
    first->clearLog();
    expectWorkingEditor(*second, *secondSession, "the second of two editors");
    host::gui::waitMs(kQuietMs);
    EXPECT_TRUE(first->automations().empty()) << "a click on the second editor reached the first";

    firstSession->close();
    expectFootprint({closed.clients + 1, closed.threads + 1}, "one of two editors closed");
    expectWorkingEditor(*second, *secondSession, "the second editor after the first closed");
    secondSession->close();
    expectFootprint(closed, "both editors closed");
}

TEST(HostCases, ParameterChangesFromAnotherThreadEndInTheLastValue) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    const Window editor = session.open();
    ASSERT_NE(editor, 0u);
    // An automation thread sweeps Drive while the editor polls it, then leaves 0.
    std::thread automation([&] {
        for (int i = 0; i < 400; ++i) {
            plugin->setParameter(ambrix::kDrive, (i % 101) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        plugin->setParameter(ambrix::kDrive, 0.0f);
    });
    automation.join();
    const int drive = 3;  // kDialPlaces index of the Drive dial
    const Rect r = dialRect(drive);
    const PixelImage unlit =
        composedLook(committedBitmapOf(IDB_KNOB_BODY), 0, r.height(), r.left, r.top);
    const Comparison c = waitForLook(editor, r, unlit, 1);
    EXPECT_TRUE(c.equal()) << "the Drive dial does not show the last value 0: " << c.describe();
    EXPECT_TRUE(plugin->automations().empty()) << "host values are not sent back";
}

}  // namespace
}  // namespace x11test
