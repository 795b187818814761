// The Win32 side of the editor cases: waits that pump, the DLL's own bitmap
// resources, and its window classes as the footprint of open editors.
#include "tests/editor_cases/editor_fixture.h"

#include <map>

namespace editorcases {

bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    return host::gui::pumpUntil(done, timeoutMilliseconds);
}

void waitMs(int milliseconds) { host::gui::pumpMessages(milliseconds); }

// Evaluates the condition once, without waiting or pumping, so it holds only if the effect is
// already there at the call.
bool handled(const std::function<bool()>& done) { return done(); }

// Finds the module from the address of its entry function, so a copy loaded under another name
// cannot be mistaken for it.
HMODULE pluginModule() {
    return host::gui::moduleContaining(reinterpret_cast<const void*>(library().entry()));
}

// Decodes each bitmap once. References into a std::map survive later insertions, so callers may
// keep the result while other ids are loaded. An empty image is cached too, so its failure is
// reported only on the first request.
const PixelImage& artwork(int id) {
    static std::map<int, PixelImage> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const std::vector<std::uint8_t> data = host::gui::bitmapResource(pluginModule(), id);
    PixelImage image = ambrix::editor::decodeBitmap(data.data(), data.size());
    if (image.empty()) ADD_FAILURE() << "the DLL has no readable bitmap resource " << id;
    return cache.emplace(id, std::move(image)).first->second;
}

int controlClassCount(HMODULE module, const std::string& fileName) {
    int count = 0;
    // A class name is the DLL's file name followed by the base, so the same bases count separately
    // for a renamed copy.
    for (const char* base : kControlClassBases)
        count += host::gui::isWindowClassRegistered(module, fileName + base);
    return count;
}

Footprint footprintNow() {
    const HMODULE module = pluginModule();
    return {controlClassCount(module, host::gui::moduleFileName(module)),
            host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName)};
}

// The classes are shared, so two editors give the same footprint as one. With none open, the
// caller's baseline is returned, whatever it says of the editor class.
Footprint withEditorsOpen(const Footprint& none, int editors) {
    if (editors == 0) return none;
    return {static_cast<int>(std::size(kControlClassBases)), true};
}

void expectFootprint(const Footprint& expected, const std::string& when) {
    Footprint now;
    // The wait's result is not needed: now keeps the last reading, and the checks below report
    // whichever part still differs after kSettleMs.
    waitUntil(
        [&] {
            now = footprintNow();
            return now.controlClasses == expected.controlClasses &&
                   now.editorClass == expected.editorClass;
        },
        kSettleMs);
    EXPECT_EQ(now.controlClasses, expected.controlClasses)
        << when << ": control classes registered for the DLL";
    EXPECT_EQ(now.editorClass, expected.editorClass)
        << when << ": whether " << host::gui::kEditorClassName << " is registered";
}

int processWindowCount() {
    waitMs(0);
    return host::gui::countProcessWindows();
}

int topLevelEditorWindowCount() {
    int count = 0;
    // Each search resumes after the window found last and ends on null. A null parent means
    // children of the desktop, so editors inside a frame are not counted.
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, host::gui::kEditorClassName, nullptr));)
        ++count;
    return count;
}

// IsWindowVisible also requires every ancestor to be visible, so an editor in a hidden frame
// counts as not shown.
bool isShown(NativeWindow window) { return IsWindowVisible(window) != FALSE; }

std::vector<HiddenFrame> hiddenFrames() {
    return {{"NeverShown", host::gui::FrameShown::never, false},
            {"HiddenAfterShowing", host::gui::FrameShown::yes, true}};
}

}  // namespace editorcases
