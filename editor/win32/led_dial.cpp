#include "editor/win32/led_dial.h"

namespace ambrix::editor {

int& CLedDial::windowCounter() const {
    static int liveWindows = 0;
    return liveWindows;
}

void CLedDial::create(HINSTANCE inst, HWND parentWindow, EditorPanel& editorPanel, int dialIndex) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    panel = &editorPanel;
    index = dialIndex;
    const PanelDial& dial = panel->dials[index];
    if (!dial.live()) return;
    width = dial.rect.width();
    height = dial.rect.height();
    createWindow(dial.rect.left, dial.rect.top);
}

void CLedDial::destroy() { destroyWindow(); }

void CLedDial::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const PixelImage& shown = panel->paintDial(index);
    copyPixels(dc, 0, 0, shown, 0, 0, shown.width, shown.height);
    EndPaint(window, &ps);
}

bool CLedDial::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The key flags come with the mouse message: the modifiers acted on are
    // the ones held when the event happened.
    const int row = static_cast<short>(HIWORD(lParam));
    DialState& state = panel->dials[index].state;
    switch (message) {
        case WM_PAINT: paint(); break;
        case WM_LBUTTONDOWN:
            if (state.press(row, (wParam & MK_CONTROL) != 0)) SetCapture(window);
            break;
        case WM_MOUSEMOVE: state.move(row, (wParam & MK_SHIFT) != 0); break;
        case WM_LBUTTONUP:
            state.release();
            if (GetCapture() == window) ReleaseCapture();
            break;
        case WM_CAPTURECHANGED:
            // Another window took the mouse (a host dialog, say): the drag
            // would otherwise go on with the next pass of the pointer.
            if (reinterpret_cast<HWND>(lParam) != window) state.release();
            break;
        default: return false;
    }
    result = 1;
    return true;
}

}  // namespace ambrix::editor
