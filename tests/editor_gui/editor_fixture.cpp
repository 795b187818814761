/*
 * Prepares what an editor test runs on: a usable display, the plug-in library, a running instance
 * and the library's decoded bitmaps. The library and the bitmaps are loaded on first use and kept
 * in function statics for later tests. For each test the instance is made first, the subclass may
 * then set parameters, and the editor opens last; teardown goes the other way. The wait functions
 * pump messages until their condition holds or kSettleMs passes, then return the last state, so
 * callers must check the result.
 */
#include "tests/editor_gui/editor_fixture.h"

#include <cstdlib>
#include <map>

#include "host/editor_host/pointer_input.h"
#include "host/editor_host/resource_probes.h"

namespace editortest {

namespace {

// Every test needs windows that show and read back, and no modifier key left
// down by an earlier program on the display. Without a usable display the
// run stops at once with the reason instead of failing each test obscurely.
// Registered at load time, checked only when tests run (not when listed).
class DisplayReady : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string problem = host::gui::displayProblem();
        ASSERT_TRUE(problem.empty()) << "the display is not usable: " << problem;
        // Reached only on a usable display, since a failed ASSERT_TRUE leaves SetUp.
        host::gui::releaseHeldModifiers();
    }
};
::testing::Environment* const displayReady = ::testing::AddGlobalTestEnvironment(new DisplayReady);

}  // namespace

std::string pluginPath() {
    const char* fromEnv = std::getenv("AMBRIX_PLUGIN");
    // A variable that is set but empty counts as unset.
    return (fromEnv && *fromEnv) ? fromEnv : AMBRIX_PLUGIN_PATH;
}

host::PluginLibrary& library() {
    static std::unique_ptr<host::PluginLibrary> loaded = [] {
        std::string error;
        auto l = host::PluginLibrary::open(pluginPath(), error);
        if (!l) ADD_FAILURE() << "cannot load " << pluginPath() << ": " << error;
        return l;
    }();
    // The function returns a reference, so there is nothing to hand back after a failed load; the
    // reason has been reported by then.
    if (!loaded) std::abort();
    return *loaded;
}

HMODULE pluginModule() {
    return host::gui::moduleContaining(reinterpret_cast<const void*>(library().entry()));
}

std::unique_ptr<host::PluginInstance> makeInstance() { return makeInstance(library()); }

// Returns null after reporting a failure, so callers assert on the result. Sample rate and block
// size are set before resume, as VST hosts do while an effect is suspended.
std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& from) {
    std::string error;
    auto instance = host::PluginInstance::create(from, host::HostOptions(), error);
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

const PixelImage& moduleBitmap(int id) {
    static std::map<int, PixelImage> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const std::vector<std::uint8_t> data = host::gui::bitmapResource(pluginModule(), id);
    PixelImage image = ambrix::editor::decodeBitmap(data.data(), data.size());
    if (image.empty()) ADD_FAILURE() << "the DLL has no readable bitmap resource " << id;
    // References into a std::map survive later insertions, so callers may keep the result. An
    // unreadable bitmap is cached as an empty image and reported only once.
    return cache.emplace(id, std::move(image)).first->second;
}

void EditorTest::SetUp() {
    plugin = makeInstance();
    ASSERT_TRUE(plugin);
    prepare();
    session = std::make_unique<host::gui::EditorSession>(*plugin);
    editor = session->open();
    ASSERT_NE(editor, nullptr) << "effEditOpen put no " << host::gui::kEditorClassName
                               << " window into the host's frame";
}

void EditorTest::TearDown() {
    session.reset();
    plugin.reset();
}

Comparison EditorTest::waitForLook(const Rect& area, const PixelImage& expected, int tolerance,
                                   const std::function<bool(int, int)>& include) {
    Comparison last;
    host::gui::pumpUntil(
        [&] {
            // Each round captures afresh; after a timeout the caller gets the last mismatch to
            // describe.
            last = compareArea(capture(), area, expected, tolerance, include);
            return last.equal();
        },
        kSettleMs);
    return last;
}

float EditorTest::waitForParameter(int index, float value) {
    // Compares exactly, which suits values such as 0.5 or 1.0; a value reached by rounding needs a
    // tolerance.
    host::gui::pumpUntil([&] { return plugin->getParameter(index) == value; }, kSettleMs);
    return plugin->getParameter(index);
}

bool EditorTest::automated(int index, float value) const {
    for (const host::Automation& a : plugin->automations())
        if (a.index == index && a.value == value) return true;
    return false;
}

}  // namespace editortest
