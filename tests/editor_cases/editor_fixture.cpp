/*
 * Brings up a plug-in with its editor open and judges the editor by captured pictures and by the
 * parameter values it changes. The plug-in library is loaded once and shared, while each test gets
 * its own instance and session, made in SetUp and dropped in reverse order in TearDown. Nearly all
 * waits hand waitUntil a condition that captures or reads afresh on each poll, and they return the
 * last result even when time runs out. Callers therefore have to check that result themselves.
 */
#include "tests/editor_cases/editor_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace editorcases {

namespace {

// Every test needs a display that serves the tests and no key or button
// left down by an earlier program on it. Without one the run stops at once
// with the reason instead of failing each test obscurely. Registered at load
// time, checked only when tests run (not when listed).
class DisplayReady : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string problem = host::gui::displayProblem();
        if (!problem.empty()) {
            // A failed assertion here would leave every test "skipped", which
            // CTest counts as passed: a broken display must fail the run.
            std::fprintf(stderr, "the display is not usable: %s\n", problem.c_str());
            // _Exit runs no destructors or exit handlers and need not flush streams, so the reason
            // is pushed out first.
            std::fflush(stderr);
            std::_Exit(1);
        }
        host::gui::releaseHeldInput();
    }
};
::testing::Environment* const displayReady = ::testing::AddGlobalTestEnvironment(new DisplayReady);

// An empty first capture or a change of size counts as different, so failed captures cannot pass
// for a still picture. The area is cut to the capture's size.
bool sameInArea(const Capture& a, const Capture& b, const Rect& area) {
    if (a.empty() || a.width != b.width || a.height != b.height) return false;
    for (int y = area.top; y < area.bottom && y < a.height; ++y)
        for (int x = area.left; x < area.right && x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

}  // namespace

std::string pluginPath() {
    const char* fromEnv = std::getenv("AMBRIX_PLUGIN");
    // A variable that is set but empty counts as not set.
    return (fromEnv && *fromEnv) ? fromEnv : AMBRIX_PLUGIN_PATH;
}

host::PluginLibrary& library() {
    static std::unique_ptr<host::PluginLibrary> loaded = [] {
        std::string error;
        auto l = host::PluginLibrary::open(pluginPath(), error);
        if (!l) ADD_FAILURE() << "cannot load " << pluginPath() << ": " << error;
        return l;
    }();
    // A reference has to be returned, so without a library the process ends here, after the load
    // error has been reported.
    if (!loaded) std::abort();
    return *loaded;
}

std::unique_ptr<host::PluginInstance> makeInstance() { return makeInstance(library()); }

std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& from) {
    std::string error;
    auto instance = host::PluginInstance::create(from, host::HostOptions(), error);
    if (!instance) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    instance->open();
    // Rate and block size are set before resume, as a VST 2 plug-in expects them to change only
    // while it is suspended.
    instance->setSampleRate(kSampleRate);
    instance->setBlockSize(kBlockSize);
    instance->resume();
    return instance;
}

Comparison waitForLook(NativeWindow editor, const Rect& area, const PixelImage& expected,
                       int tolerance, const std::function<bool(int, int)>& include) {
    // Kept outside the condition so that after a timeout the caller can still describe the last
    // mismatch.
    Comparison last;
    waitUntil(
        [&] {
            last =
                compareArea(host::gui::captureWindow(editor), area, expected, tolerance, include);
            return last.equal();
        },
        kSettleMs);
    return last;
}

Comparison waitForPanel(NativeWindow editor) {
    return waitForLook(editor, kWholeEditor, background(), 0,
                       [](int x, int y) { return !insideAnyControl(x, y); });
}

Capture waitForStillPicture(NativeWindow editor, const Rect& area) {
    using Clock = std::chrono::steady_clock;
    Capture last = host::gui::captureWindow(editor);
    Clock::time_point since = Clock::now();
    waitUntil(
        [&] {
            Capture now = host::gui::captureWindow(editor);
            const bool still = sameInArea(now, last, area);
            // Each picture is compared with the one just before it, and any difference restarts
            // the clock. A last change seen at 40 ms means a return at 100 ms at the earliest,
            // with kStillMs at 60. After a timeout the latest picture is returned although it was
            // still changing.
            last = std::move(now);
            if (!still) {
                since = Clock::now();
                return false;
            }
            return Clock::now() - since >= std::chrono::milliseconds(kStillMs);
        },
        kSettleMs);
    return last;
}

std::vector<std::uint32_t> pixelsIn(const Capture& whole, const Rect& area) {
    std::vector<std::uint32_t> part;
    if (whole.empty()) return part;
    // Unlike sameInArea this does not cut the area to the capture, so the area must lie within it.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) part.push_back(whole.at(x, y));
    return part;
}

float waitForParameter(host::PluginInstance& plugin, int index, float value) {
    waitUntil([&] { return std::fabs(plugin.getParameter(index) - value) < 1e-6f; }, kSettleMs);
    return plugin.getParameter(index);
}

bool automated(const host::PluginInstance& plugin, int index, float value) {
    for (const host::Automation& a : plugin.automations())
        if (a.index == index && a.value == value) return true;
    return false;
}

void expectWorkingEditor(host::PluginInstance& plugin, host::gui::EditorSession& session,
                         const char* when) {
    ASSERT_NE(session.frame(), NativeWindow{}) << when << ": no frame";
    // Frames all stand at one place on the screen; the clicks must reach this one.
    session.frameWindow()->raise();
    EXPECT_EQ(host::gui::editorWindowsIn(session.frame()).size(), 1u) << when;
    const NativeWindow editor = session.editorWindow();
    ASSERT_NE(editor, NativeWindow{}) << when << ": no editor window in the frame";
    const Comparison c = waitForPanel(editor);
    EXPECT_TRUE(c.equal()) << when << ": " << c.describe();
    const Rect enable = toggleRect(0);
    const PixelImage off =
        composedLook(artwork(IDB_TOGGLE_POWER), 0, enable.height(), enable.left, enable.top);
    // Enable is set to 0 and must be seen as 0 before the click, so that the click can only turn
    // it on.
    plugin.setParameter(ambrix::kEnable, 0.0f);
    EXPECT_TRUE(waitForLook(editor, enable, off, 1).equal()) << when << ": Enable does not show 0";
    host::gui::clickAt(editor, centreX(enable), centreY(enable));
    // The answer is not used here because the next line reads the parameter again and reports it.
    handled([&] { return plugin.getParameter(ambrix::kEnable) == 1.0f; });
    EXPECT_EQ(plugin.getParameter(ambrix::kEnable), 1.0f)
        << when << ": the Enable toggle does not react";
}

void EditorTest::SetUp() {
    plugin = makeInstance();
    ASSERT_TRUE(plugin);
    // Runs while there is an instance but no editor yet, so values set in it are there when the
    // editor opens.
    prepare();
    session = std::make_unique<host::gui::EditorSession>(*plugin);
    editor = session->open(frame());
    ASSERT_NE(editor, NativeWindow{}) << "effEditOpen put no " << host::gui::kEditorWindowName
                                      << " window into the host's frame";
}

void EditorTest::TearDown() {
    // The session was made on *plugin, so it has to go before the instance does.
    session.reset();
    plugin.reset();
}

void EditorTest::settle(int index, float value) {
    plugin->setParameter(index, value);
    waitForStillPicture(editor);
    // Cleared only after the picture is still, so nothing logged while the editor took the value
    // reaches the test.
    plugin->clearLog();
}

}  // namespace editorcases
