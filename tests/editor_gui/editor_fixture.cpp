/*
 * Loads the plug-in, builds running instances of it, opens the editor in a frame and compares what
 * the window shows with pictures computed from the artwork. For an EditorTest, SetUp makes the
 * instance, calls prepare() and then opens the editor; the test changes parameters or clicks, then
 * waits in waitForLook or waitForParameter, which pump messages until the result appears or time
 * runs out. Expected pictures come from cached bitmaps through composedLook or backgroundCrop and
 * meet the captures in compareArea. The library and the bitmap caches are function-local statics
 * that outlive single tests, while instance and session are rebuilt for each one.
 */
#include "tests/editor_gui/editor_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/editor_host/pointer_input.h"
#include "host/editor_host/resource_probes.h"

namespace editortest {

namespace {

// Isolates one byte of a pixel: channel(0x00123456, 8) is 0x34.
std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// Every test needs windows that show and read back, and no modifier key left
// down by an earlier program on the display. Without a usable display the
// run stops at once with the reason instead of failing each test obscurely.
// Registered at load time, checked only when tests run (not when listed).
class DisplayReady : public ::testing::Environment {
public:
    // The assertion returns from SetUp on failure, so the modifiers are released only on a usable
    // display. GoogleTest runs no tests after a fatal failure in a global environment.
    void SetUp() override {
        const std::string problem = host::gui::displayProblem();
        ASSERT_TRUE(problem.empty()) << "the display is not usable: " << problem;
        host::gui::releaseHeldModifiers();
    }
};
::testing::Environment* const displayReady = ::testing::AddGlobalTestEnvironment(new DisplayReady);

}  // namespace

std::string pluginPath() {
    // A variable that is set but empty counts as unset, so the compiled-in path is used.
    const char* fromEnv = std::getenv("AMBRIX_PLUGIN");
    return (fromEnv && *fromEnv) ? fromEnv : AMBRIX_PLUGIN_PATH;
}

host::PluginLibrary& library() {
    // The lambda runs on the first call only, so later callers share one loaded DLL.
    static std::unique_ptr<host::PluginLibrary> loaded = [] {
        std::string error;
        auto l = host::PluginLibrary::open(pluginPath(), error);
        if (!l) ADD_FAILURE() << "cannot load " << pluginPath() << ": " << error;
        return l;
    }();
    // The function returns a reference and has none to give after a failed load. The reason was
    // already reported above, and the whole run ends here.
    if (!loaded) std::abort();
    return *loaded;
}

HMODULE pluginModule() {
    // Finds the module by the address of its entry function, so the result does not depend on the
    // path or name it was loaded under.
    return host::gui::moduleContaining(reinterpret_cast<const void*>(library().entry()));
}

std::unique_ptr<host::PluginInstance> makeInstance() { return makeInstance(library()); }

// Returns null after recording a failure, so callers must test the result before using it.
std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& from) {
    std::string error;
    auto instance = host::PluginInstance::create(from, host::HostOptions(), error);
    if (!instance) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    // The order matters: sample rate and block size are set after opening and before resume, so
    // the instance starts running with its final settings.
    instance->open();
    instance->setSampleRate(kSampleRate);
    instance->setBlockSize(kBlockSize);
    instance->resume();
    return instance;
}

// The reference stays valid for the rest of the run because std::map does not move its elements
// when others are added. An unreadable file is cached as an empty image too, so its failure is
// recorded once, in the first test that asks for it.
const PixelImage& committedBitmap(const std::string& fileName) {
    static std::map<std::string, PixelImage> cache;
    auto found = cache.find(fileName);
    if (found != cache.end()) return found->second;
    const std::string path = std::string(AMBRIX_SOURCE_DIR) + "/resources/bitmaps/" + fileName;
    const std::vector<std::uint8_t> data = host::gui::readWholeFile(path);
    PixelImage image = ambrix::editor::decodeBitmapFile(data.data(), data.size());
    if (image.empty()) ADD_FAILURE() << "cannot read the committed bitmap " << path;
    return cache.emplace(fileName, std::move(image)).first->second;
}

// Caches like committedBitmap, keyed by resource number. A Windows bitmap resource has no file
// header in front of it, which is why this calls decodeBitmap and not decodeBitmapFile.
const PixelImage& moduleBitmap(int id) {
    static std::map<int, PixelImage> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const std::vector<std::uint8_t> data = host::gui::bitmapResource(pluginModule(), id);
    PixelImage image = ambrix::editor::decodeBitmap(data.data(), data.size());
    if (image.empty()) ADD_FAILURE() << "the DLL has no readable bitmap resource " << id;
    return cache.emplace(id, std::move(image)).first->second;
}

const PixelImage& background() { return committedBitmap("background.bmp"); }

// Example for one channel: 200 with alpha 128 over 50 gives (200 * 128) >> 8 = 100, plus 50 * 127
// / 255 = 24.9, which rounds to 125. Alpha 0 leaves the background as it is, and opaque 255 comes
// out as 254 because the first step divides by 256.
PixelImage composedLook(const PixelImage& image, int frame, int frameHeight, int x, int y) {
    const PixelImage& panel = background();
    PixelImage look(image.width, frameHeight);
    // Without artwork there is nothing to compose; the failure was already recorded when the
    // bitmap was loaded.
    if (panel.empty() || image.empty()) return look;
    for (int j = 0; j < frameHeight; ++j) {
        for (int i = 0; i < image.width; ++i) {
            const std::uint32_t under = panel.at(x + i, y + j);
            // Frames are stacked from top to bottom, so frame 2 of height 20 starts at row 40.
            const std::uint32_t over = image.at(i, frame * frameHeight + j);
            const std::uint32_t alpha = over >> 24;
            std::uint32_t out = 0;
            for (int shift : {0, 8, 16}) {
                // The shift is integer arithmetic and drops the fraction before the background
                // share is added; rounding happens once, on the sum.
                const double premultiplied = (channel(over, shift) * alpha) >> 8;
                const double v = premultiplied + channel(under, shift) * (255.0 - alpha) / 255.0;
                const auto rounded = static_cast<std::uint32_t>(std::lround(v > 255.0 ? 255.0 : v));
                out |= rounded << shift;
            }
            look.at(i, j) = out;
        }
    }
    return look;
}

PixelImage backgroundCrop(const Rect& area) {
    return background().crop(area.left, area.top, area.width(), area.height());
}

// Like the other rectangle helpers, this sets right and bottom to position plus size, one past the
// last pixel. The index must lie within the layout table.
Rect dialRect(int dialIndex) {
    const int x = ambrix::editor::kDialPlaces[dialIndex].x;
    return {x, ambrix::editor::kDialTop, x + ambrix::editor::kDialSize,
            ambrix::editor::kDialTop + ambrix::editor::kDialSize};
}

Rect optionRect(int selectorIndex, int option) {
    const int x = ambrix::editor::kSelectorPlaces[selectorIndex].x;
    const int y = ambrix::editor::kOptionRows[option];
    return {x, y, x + ambrix::editor::kLedSize, y + ambrix::editor::kLedSize};
}

Rect toggleRect(int toggleIndex) {
    const int x = ambrix::editor::kTogglePlaces[toggleIndex].x;
    return {x, ambrix::editor::kToggleTop, x + ambrix::editor::kToggleWidth,
            ambrix::editor::kToggleTop + ambrix::editor::kToggleHeight};
}

Rect displayRect(int displayIndex) {
    const auto& d = ambrix::editor::kDisplayPlaces[displayIndex];
    return {d.x, d.y, d.x + d.width, d.y + d.height};
}

std::vector<Rect> controlRects() {
    std::vector<Rect> rects;
    for (int i = 0; i < ambrix::editor::kDialCount; ++i) rects.push_back(dialRect(i));
    for (int s = 0; s < ambrix::editor::kSelectorCount; ++s)
        for (int o = 0; o < 3; ++o) rects.push_back(optionRect(s, o));
    for (int i = 0; i < ambrix::editor::kToggleCount; ++i) rects.push_back(toggleRect(i));
    for (int i = 0; i < ambrix::editor::kDisplayCount; ++i) rects.push_back(displayRect(i));
    return rects;
}

// The list is built once because this runs for each pixel when the whole editor is compared.
bool insideAnyControl(int x, int y) {
    static const std::vector<Rect> rects = controlRects();
    for (const Rect& r : rects)
        if (r.contains(x, y)) return true;
    return false;
}

std::string Comparison::describe() const {
    char text[200];
    // Zero differences out of zero pixels would read like a match, so this case gets its own text.
    if (compared == 0) return "no pixels compared (empty capture or expectation)";
    std::snprintf(text, sizeof(text),
                  "%d of %d pixels differ; first at (%d, %d): 0x%06X, wanted 0x%06X", differing,
                  compared, firstX, firstY, static_cast<unsigned>(got),
                  static_cast<unsigned>(wanted & 0xFFFFFFu));
    return text;
}

// A missing capture or a size mismatch returns the default result, whose compared count of 0 makes
// equal() false.
Comparison compareArea(const Capture& shot, const Rect& area, const PixelImage& expected,
                       int tolerance, const std::function<bool(int, int)>& include) {
    Comparison result;
    if (shot.empty() || expected.width != area.width() || expected.height != area.height())
        return result;
    for (int j = 0; j < area.height(); ++j) {
        for (int i = 0; i < area.width(); ++i) {
            const int x = area.left + i, y = area.top + j;
            // Pixels outside the capture are skipped, not counted as different. If the whole area
            // lies outside, compared stays 0 and equal() fails.
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            if (include && !include(i, j)) continue;
            ++result.compared;
            const std::uint32_t got = shot.at(x, y), wanted = expected.at(i, j);
            bool same = true;
            for (int shift : {0, 8, 16}) {
                // Both sides become signed first, since an unsigned subtraction would wrap for a
                // darker pixel. With tolerance 1, 0x80 matches 0x81 but not 0x82. The top byte
                // takes no part.
                const int d = static_cast<int>(channel(got, shift)) -
                              static_cast<int>(channel(wanted, shift));
                if (d > tolerance || d < -tolerance) same = false;
            }
            if (!same) {
                if (result.differing == 0) {
                    result.firstX = x;
                    result.firstY = y;
                    result.got = got;
                    result.wanted = wanted;
                }
                ++result.differing;
            }
        }
    }
    return result;
}

// Wraps the first image as a capture so that compareArea can do the work. Both images must have
// the same size: otherwise nothing is compared and the count is 0.
int countDiffering(const PixelImage& a, const PixelImage& b, int tolerance,
                   const std::function<bool(int, int)>& include) {
    Capture asShot;
    asShot.width = a.width;
    asShot.height = a.height;
    asShot.pixels = a.pixels;
    for (std::uint32_t& p : asShot.pixels) p &= 0x00FFFFFFu;
    return compareArea(asShot, {0, 0, a.width, a.height}, b, tolerance, include).differing;
}

void EditorTest::SetUp() {
    plugin = makeInstance();
    ASSERT_TRUE(plugin);
    // Runs before the editor opens, so values set in prepare() are in place for its first picture.
    prepare();
    session = std::make_unique<host::gui::EditorSession>(*plugin);
    editor = session->open();
    ASSERT_NE(editor, nullptr) << "effEditOpen put no " << host::gui::kEditorClassName
                               << " window into the host's frame";
}

void EditorTest::TearDown() {
    // The session was built on a reference to the plug-in instance, so it has to go first.
    session.reset();
    plugin.reset();
}

Comparison EditorTest::waitForLook(const Rect& area, const PixelImage& expected, int tolerance,
                                   const std::function<bool(int, int)>& include) {
    // Declared outside the lambda so that after a timeout the caller still gets the last mismatch
    // to describe.
    Comparison last;
    host::gui::pumpUntil(
        [&] {
            last = compareArea(capture(), area, expected, tolerance, include);
            return last.equal();
        },
        kSettleMs);
    return last;
}

// Compares floats exactly, so value must be one that the parameter reads back unchanged.
float EditorTest::waitForParameter(int index, float value) {
    host::gui::pumpUntil([&] { return plugin->getParameter(index) == value; }, kSettleMs);
    return plugin->getParameter(index);
}

// Searches the whole log for an exact match, so a test has to call clearLog() first or an earlier
// entry could satisfy it.
bool EditorTest::automated(int index, float value) const {
    for (const host::Automation& a : plugin->automations())
        if (a.index == index && a.value == value) return true;
    return false;
}

}  // namespace editortest
