#include "tests/editor_x11/x11_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "host/editor_host_x11/pointer_input.h"

namespace x11test {

namespace {

// Every test needs a display that serves the tests and no key or button
// left down by an earlier program on it. Without one the run stops at once
// with the reason instead of failing each test obscurely. Registered at load
// time, checked only when tests run (not when listed).
class DisplayReady : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string problem = host::gui::displayProblem();
        ASSERT_TRUE(problem.empty()) << "the display is not usable: " << problem;
        host::gui::releaseHeldInput();
    }
};
::testing::Environment* const displayReady = ::testing::AddGlobalTestEnvironment(new DisplayReady);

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
    return (fromEnv && *fromEnv) ? fromEnv : AMBRIX_PLUGIN_PATH;
}

host::PluginLibrary& library() {
    static std::unique_ptr<host::PluginLibrary> loaded = [] {
        std::string error;
        auto l = host::PluginLibrary::open(pluginPath(), error);
        if (!l) ADD_FAILURE() << "cannot load " << pluginPath() << ": " << error;
        return l;
    }();
    if (!loaded) std::abort();
    return *loaded;
}

std::unique_ptr<host::PluginInstance> makeInstance() {
    std::string error;
    auto instance = host::PluginInstance::create(library(), host::HostOptions(), error);
    if (!instance) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    instance->open();
    instance->setSampleRate(kSampleRate);
    instance->setBlockSize(kBlockSize);
    instance->resume();
    return instance;
}

Comparison waitForLook(Window editor, const Rect& area, const PixelImage& expected, int tolerance,
                       const std::function<bool(int, int)>& include) {
    Comparison last;
    host::gui::waitUntil(
        [&] {
            last =
                compareArea(host::gui::captureWindow(editor), area, expected, tolerance, include);
            return last.equal();
        },
        kSettleMs);
    return last;
}

Comparison waitForPanel(Window editor) {
    return waitForLook(editor, kWholeEditor, background(), 0,
                       [](int x, int y) { return !insideAnyControl(x, y); });
}

Capture waitForStillPicture(Window editor, const Rect& area) {
    using Clock = std::chrono::steady_clock;
    Capture last = host::gui::captureWindow(editor);
    Clock::time_point since = Clock::now();
    host::gui::waitUntil(
        [&] {
            Capture now = host::gui::captureWindow(editor);
            const bool still = sameInArea(now, last, area);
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

float waitForParameter(host::PluginInstance& plugin, int index, float value) {
    host::gui::waitUntil([&] { return std::fabs(plugin.getParameter(index) - value) < 1e-6f; },
                         kSettleMs);
    return plugin.getParameter(index);
}

bool automated(const host::PluginInstance& plugin, int index, float value) {
    for (const host::Automation& a : plugin.automations())
        if (a.index == index && std::fabs(a.value - value) < 1e-6f) return true;
    return false;
}

void EditorTest::SetUp() {
    plugin = makeInstance();
    ASSERT_TRUE(plugin);
    prepare();
    session = std::make_unique<host::gui::EditorSession>(*plugin);
    editor = session->open(depth());
    ASSERT_NE(editor, 0u) << "effEditOpen put no " << host::gui::kEditorWindowName
                          << " window into the host's frame";
}

void EditorTest::TearDown() {
    session.reset();
    plugin.reset();
}

void EditorTest::settle(int index, float value) {
    plugin->setParameter(index, value);
    waitForStillPicture(editor);
    plugin->clearLog();
}

}  // namespace x11test
