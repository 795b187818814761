/*
 * Puts a child window over one panel display and copies the display's finished image to the screen
 * at each paint.
 */
#include "editor/win32/scope_xy.h"

namespace ambrix::editor {

int& CScopeXY::windowCounter() const {
    // Shared by all scope windows, so the class goes with the last of them.
    static int liveWindows = 0;
    return liveWindows;
}

void CScopeXY::create(HINSTANCE inst, HWND parentWindow, PanelDisplay& panelDisplay) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    display = &panelDisplay;
    if (!display->live()) return;
    width = display->rect.width();
    height = display->rect.height();
    createWindow(display->rect.left, display->rect.top);
}

void CScopeXY::destroy() { destroyWindow(); }

bool CScopeXY::handleMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    // Mouse messages also take the default handling, as the window has no input.
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    copyPixels(dc, 0, 0, display->shown, 0, 0, width, height);
    EndPaint(window, &ps);
    result = 1;
    return true;
}

}  // namespace ambrix::editor
