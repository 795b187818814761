// The X11 side of the editor cases: waits that poll, the committed artwork,
// and the process's X connections and threads as the footprint of open
// editors.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {

bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    return host::gui::waitUntil(done, timeoutMilliseconds);
}

void waitMs(int milliseconds) { host::gui::waitMs(milliseconds); }

bool handled(const std::function<bool()>& done) { return waitUntil(done, kSettleMs); }

const PixelImage& artwork(int id) {
    const PixelImage& image = host::gui::committedBitmapOf(id);
    if (image.empty()) ADD_FAILURE() << "no committed bitmap for resource " << id;
    return image;
}

Footprint footprintNow() {
    return {host::gui::ownXClientUse().clients, host::gui::processThreadCount()};
}

Footprint withEditorsOpen(const Footprint& none, int editors) {
    return {none.clients + editors, none.threads + editors};
}

void expectFootprint(const Footprint& expected, const std::string& when) {
    Footprint now;
    waitUntil(
        [&] {
            now = footprintNow();
            return now.clients == expected.clients && now.threads == expected.threads;
        },
        kSettleMs);
    EXPECT_EQ(now.clients, expected.clients) << when << ": X connections of this process";
    EXPECT_EQ(now.threads, expected.threads) << when << ": threads of this process";
}

int processWindowCount() {
    const host::gui::XClientUse use = host::gui::ownXClientUse();
    const auto found = use.byType.find("WINDOW");
    return found == use.byType.end() ? 0 : static_cast<int>(found->second);
}

int topLevelEditorWindowCount() {
    Display* d = host::gui::hostDisplay();
    if (!d) return 0;
    return static_cast<int>(host::gui::editorWindowsIn(DefaultRootWindow(d)).size());
}

bool isShown(NativeWindow window) { return host::gui::windowFacts(window).viewable; }

std::vector<HiddenFrame> hiddenFrames() {
    return {{"HiddenAfterShowing", host::gui::FrameDepth::screenDefault, true}};
}

}  // namespace editorcases
