// What real hosts do to an editor, each once: loose call order, unpaired
// open and close, a missing or vanished parent, the effect closed under an
// open editor, and several instances or copies of the DLL in one process.
#include "tests/editor_gui/editor_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "host/editor_host/pointer_input.h"
#include "host/editor_host/resource_probes.h"

namespace editortest {
namespace {

using ambrix::editor::kEditorHeight;
using ambrix::editor::kEditorWidth;

// Each call continues the search after the window found last, starting with the first child for
// null and ending when null comes back. Direct children of parent are counted, not deeper ones.
int editorWindowsIn(HWND parent) {
    int count = 0;
    for (HWND w = nullptr;
         (w = FindWindowExA(parent, w, host::gui::kEditorClassName, host::gui::kEditorWindowName));)
        ++count;
    return count;
}

// The control class names start with the DLL's file name, so the caller passes the name that
// belongs to module. True needs every class in kControlClassBases.
bool controlClassesRegistered(HMODULE module, const std::string& fileName) {
    for (const char* base : kControlClassBases)
        if (!host::gui::isWindowClassRegistered(module, fileName + base)) return false;
    return true;
}

// Not the opposite of controlClassesRegistered: with some classes left, that one is false and this
// one true. Checks for complete cleanup therefore expect false from this function.
bool anyControlClassRegistered(HMODULE module, const std::string& fileName) {
    for (const char* base : kControlClassBases)
        if (host::gui::isWindowClassRegistered(module, fileName + base)) return true;
    return false;
}

std::string pluginFileName() { return host::gui::moduleFileName(pluginModule()); }

// The editor in session's frame paints the panel and its Enable toggle works.
void expectWorkingEditor(host::PluginInstance& plugin, host::gui::EditorSession& session,
                         const char* when) {
    // The ASSERT below leaves this helper alone; the calling test records the failure and carries
    // on.
    HWND editor = session.editorWindow();
    ASSERT_NE(editor, nullptr) << when << ": no editor window in the frame";
    // Frames all stand at one place on the screen; the clicks must reach this one.
    SetWindowPos(session.frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(editorWindowsIn(session.frame()), 1) << when;
    const Rect whole = {0, 0, kEditorWidth, kEditorHeight};
    // Declared outside the lambda so that the last comparison made is still there for the failure
    // text when the wait runs out.
    Comparison c;
    host::gui::pumpUntil(
        [&] {
            c = compareArea(host::gui::captureWindow(editor), whole, background(), 0,
                            [](int x, int y) { return !insideAnyControl(x, y); });
            return c.equal();
        },
        kSettleMs);
    EXPECT_TRUE(c.equal()) << when << ": " << c.describe();
    const Rect enable = toggleRect(0);
    const PixelImage off =
        composedLook(moduleBitmap(IDB_TOGGLE_POWER), 0, enable.height(), enable.left, enable.top);
    // The click flips the toggle, so it has to start from a known 0 to end at 1. Waiting for the
    // off picture gives the editor time to take the host's value before the click.
    plugin.setParameter(ambrix::kEnable, 0.0f);
    host::gui::pumpUntil(
        [&] { return compareArea(host::gui::captureWindow(editor), enable, off, 1).equal(); },
        kSettleMs);
    host::gui::clickAt(editor, centreX(enable), centreY(enable));
    // Read with no further wait: the click must have been handled by the time clickAt returns.
    EXPECT_EQ(plugin.getParameter(ambrix::kEnable), 1.0f)
        << when << ": the Enable toggle does not react";
}

TEST(HostCases, GetRectRightAfterAnOpenThatCameFirst) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), nullptr);
    vst::ERect rect = {};
    ASSERT_NE(session.getRect(rect), nullptr);
    EXPECT_EQ(rect.bottom - rect.top, 251);
    EXPECT_EQ(rect.right - rect.left, 679);
}

TEST(HostCases, SecondOpenWithoutCloseLeavesOneWorkingEditor) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), nullptr);
    // Goes to the same frame as the first open, so a leftover first editor would make the count in
    // expectWorkingEditor 2 instead of 1.
    session.openWithParent(session.frame());
    host::gui::pumpMessages(100);
    expectWorkingEditor(*plugin, session, "after the second effEditOpen");
    // A single close has to clear up after both opens.
    session.close();
    EXPECT_EQ(editorWindowsIn(session.frame()), 0) << "a window survived effEditClose";
    EXPECT_FALSE(anyControlClassRegistered(pluginModule(), pluginFileName()));
}

TEST(HostCases, CloseWithoutOpenIsHarmless) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    // Two closes before any open and two after one: the surplus calls must neither break the next
    // open nor leave a window.
    session.close();
    session.close();
    ASSERT_NE(session.open(), nullptr);
    expectWorkingEditor(*plugin, session, "after two closes without open");
    session.close();
    session.close();
    EXPECT_EQ(editorWindowsIn(session.frame()), 0);
}

TEST(HostCases, IdleAndTopArriveAtAnyTime) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    // A host's idle calls at up to 60 Hz and effEditTop (retired, still sent),
    // before, during and after the editor's life.
    auto idleFor = [&](int milliseconds) {
        // Counts in steps of 16 ms, so a request for 100 runs 7 rounds and one for 200 runs 13.
        // Messages are pumped between the calls, letting the editor's own tick run alongside them.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 16) {
            plugin->dispatch(vst::effEditIdle);
            plugin->dispatch(vst::effEditTop);
            host::gui::pumpMessages(16);
        }
    };
    idleFor(100);
    ASSERT_NE(session.open(), nullptr);
    idleFor(200);
    expectWorkingEditor(*plugin, session, "with idle calls");
    session.close();
    idleFor(100);
    EXPECT_EQ(editorWindowsIn(session.frame()), 0);
}

TEST(HostCases, OpenWithoutAParentMakesNoWindow) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    // The baseline is taken after the session exists and pending messages are handled, so windows
    // that come with either are not mistaken for an editor.
    host::gui::pumpMessages(20);
    const int windows = host::gui::countProcessWindows();
    session.openWithParent(nullptr);
    host::gui::pumpMessages(100);
    EXPECT_EQ(host::gui::countProcessWindows(), windows) << "a window appeared without a parent";
    // FindWindowA searches top-level windows, which is where an editor made without a parent would
    // end up.
    EXPECT_EQ(FindWindowA(host::gui::kEditorClassName, nullptr), nullptr);
    // Pairs the open that made no window; a normal open afterwards must still work.
    session.close();
    ASSERT_NE(session.open(), nullptr);
    expectWorkingEditor(*plugin, session, "after an open without parent");
}

TEST(HostCases, ParentDestroyedBeforeCloseThenReopenWorks) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    ASSERT_NE(session.open(), nullptr);
    session.destroyFrame();  // the editor's windows go with their parent
    host::gui::pumpMessages(100);
    // The close arrives when the editor's windows are already gone, so the class cleanup cannot
    // depend on them still existing.
    session.close();
    host::gui::pumpMessages(50);
    // The two kinds of class live for different spans: control classes until the last editor
    // closes, the editor class until the last instance goes.
    EXPECT_FALSE(anyControlClassRegistered(pluginModule(), pluginFileName()))
        << "control classes stay registered after their windows died with the parent";
    EXPECT_TRUE(host::gui::isWindowClassRegistered(pluginModule(), host::gui::kEditorClassName))
        << "the editor class belongs to the live instance";
    ASSERT_NE(session.open(), nullptr) << "no editor in a new frame";
    EXPECT_TRUE(controlClassesRegistered(pluginModule(), pluginFileName()));
    expectWorkingEditor(*plugin, session, "reopened in a new frame");
}

TEST(HostCases, EffCloseWithTheEditorOpenTakesItsWindowsAndClasses) {
    host::gui::FrameWindow frame;
    host::gui::pumpMessages(20);
    const int windows = host::gui::countProcessWindows();
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    // Dispatched directly into a plain frame, so the effect sees exactly effEditOpen followed by
    // effClose.
    plugin->dispatch(vst::effEditOpen, 0, 0, frame.handle());
    host::gui::pumpMessages(100);
    ASSERT_EQ(editorWindowsIn(frame.handle()), 1);
    // Shows that the classes were there, without which the check after effClose would prove
    // nothing.
    ASSERT_TRUE(controlClassesRegistered(pluginModule(), pluginFileName()));
    plugin->close();  // effClose, no effEditClose before it
    host::gui::pumpMessages(100);
    EXPECT_EQ(editorWindowsIn(frame.handle()), 0);
    EXPECT_EQ(host::gui::countProcessWindows(), windows) << "windows survived effClose";
    EXPECT_FALSE(anyControlClassRegistered(pluginModule(), pluginFileName()));
    // Holds only while no other instance from this module is alive in the process, so tests must
    // not leave one behind.
    EXPECT_FALSE(host::gui::isWindowClassRegistered(pluginModule(), host::gui::kEditorClassName))
        << "the last instance is gone, so is the editor class";
}

TEST(HostCases, ParameterChangesFromAnotherThreadEndInTheLastValue) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    HWND editor = session.open();
    ASSERT_NE(editor, nullptr);
    // An automation thread sweeps Drive while the editor polls it, then leaves 0.
    std::atomic<bool> done{false};
    // The value runs from 0 to 1 in steps of 0.01 and starts over after 101 steps. The last sweep
    // step, i = 399, gives 0.96, so the closing 0 is a real change the dial has to pick up.
    std::thread automation([&] {
        for (int i = 0; i < 400; ++i) {
            plugin->setParameter(ambrix::kDrive, (i % 101) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        plugin->setParameter(ambrix::kDrive, 0.0f);
        // Set after the final value, so whoever sees done also finds that value written.
        done = true;
    });
    // This thread has to keep pumping during the sweep, since the editor's tick arrives as a
    // message. No ASSERT may stand between starting the thread and join: returning early would
    // destroy a joinable thread and end the process.
    host::gui::pumpUntil([&] { return done.load(); }, 10000);
    automation.join();
    const int drive = 3;  // kDialPlaces index of the Drive dial
    const Rect r = dialRect(drive);
    // At 0 no LED is lit, so the knob body alone is the expected picture.
    const PixelImage unlit =
        composedLook(moduleBitmap(IDB_KNOB_BODY), 0, r.height(), r.left, r.top);
    Comparison c;
    host::gui::pumpUntil(
        [&] { return (c = compareArea(host::gui::captureWindow(editor), r, unlit, 1)).equal(); },
        kSettleMs);
    EXPECT_TRUE(c.equal()) << "the Drive dial does not show the last value 0: " << c.describe();
    EXPECT_TRUE(plugin->automations().empty()) << "host values are not sent back";
}

TEST(HostCases, TwoInstancesShareTheClassesUntilTheLastGoes) {
    const HMODULE module = pluginModule();
    const std::string file = pluginFileName();
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_TRUE(first && second);
    // Held by pointer so that the sessions can be ended before their instances are closed further
    // down.
    auto firstSession = std::make_unique<host::gui::EditorSession>(*first);
    auto secondSession = std::make_unique<host::gui::EditorSession>(*second);
    ASSERT_NE(firstSession->open(), nullptr);
    ASSERT_NE(secondSession->open(), nullptr);
    EXPECT_TRUE(controlClassesRegistered(module, file));

    // Editors open: two, now one. The control classes must stay until the second close brings that
    // to none.
    firstSession->close();
    EXPECT_TRUE(controlClassesRegistered(module, file))
        << "closing one editor took the other's classes";
    expectWorkingEditor(*second, *secondSession, "the second editor after the first closed");

    secondSession->close();
    EXPECT_FALSE(anyControlClassRegistered(module, file)) << "the last editor closed";
    EXPECT_TRUE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName));
    // Each session refers to its instance, so both go before the effects are closed.
    firstSession.reset();
    secondSession.reset();

    // The same count for instances: the editor class survives this close and goes with the next
    // one.
    first->close();
    EXPECT_TRUE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName))
        << "one instance is still alive";
    second->close();
    EXPECT_FALSE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName));
}

TEST(HostCases, TwoCopiesUnderDifferentNamesKeepTheirOwnClasses) {
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string copyFile = "AmbrixCopy.dll";
    const std::string copyPath = std::string(folder) + copyFile;
    // FALSE lets the copy overwrite a file left by an earlier run.
    ASSERT_TRUE(CopyFileA(pluginPath().c_str(), copyPath.c_str(), FALSE)) << copyPath;
    {
        std::string error;
        auto copyLibrary = host::PluginLibrary::open(copyPath, error);
        ASSERT_TRUE(copyLibrary) << error;
        // The entry point's address leads to the copy's own module handle. It must differ from the
        // original's, or the checks below would compare one module with itself.
        const HMODULE copyModule =
            host::gui::moduleContaining(reinterpret_cast<const void*>(copyLibrary->entry()));
        ASSERT_NE(copyModule, pluginModule());

        auto original = makeInstance();
        // Declared after copyLibrary and so destroyed before it: the DLL's code is still loaded
        // when the instance goes.
        auto copy = makeInstance(*copyLibrary);
        ASSERT_TRUE(original && copy);
        host::gui::EditorSession originalSession(*original);
        host::gui::EditorSession copySession(*copy);
        ASSERT_NE(originalSession.open(), nullptr);
        ASSERT_NE(copySession.open(), nullptr);

        EXPECT_TRUE(controlClassesRegistered(pluginModule(), pluginFileName()));
        EXPECT_TRUE(controlClassesRegistered(copyModule, copyFile));
        // The crossed pairs show that each module registers under its own file name and not under
        // the other's.
        EXPECT_FALSE(anyControlClassRegistered(copyModule, pluginFileName()));
        EXPECT_FALSE(anyControlClassRegistered(pluginModule(), copyFile));
        // The editor class has the same name in both copies; Windows keeps them apart by module.
        EXPECT_TRUE(host::gui::isWindowClassRegistered(copyModule, host::gui::kEditorClassName));

        copySession.close();
        EXPECT_FALSE(anyControlClassRegistered(copyModule, copyFile));
        // With both DLLs in one process, closing the copy must leave the original's classes and
        // controls working.
        expectWorkingEditor(*original, originalSession, "the original beside a closed copy");
        copySession.destroyFrame();
        copy->close();
        EXPECT_FALSE(host::gui::isWindowClassRegistered(copyModule, host::gui::kEditorClassName));
    }
    // Stands outside the block because Windows does not delete a DLL that is still loaded; the
    // library is released at the block's end.
    DeleteFileA(copyPath.c_str());
}

}  // namespace
}  // namespace editortest
