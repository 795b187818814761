/*
 * Puts a child window over one panel button, draws the frame for its state and turns left-button
 * presses into messages to the parent. The state lives in the PanelButton given to create, so the
 * window reads it afresh at each paint and needs no copy of its own. Registration, attachment and
 * teardown are left to CControlWindow.
 */
#include "editor/win32/led_button.h"

namespace ambrix::editor {

int& CLedButton::windowCounter() const {
    static int liveWindows = 0;
    return liveWindows;
}

void CLedButton::create(HINSTANCE inst, HWND parentWindow, PanelButton& panelButton) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    button = &panelButton;
    // button is already set here because messages reach handleMessage, which dereferences it, once
    // createWindow has attached the control.
    if (!button->live()) return;
    width = button->rect.width();
    height = button->rect.height();
    createWindow(button->rect.left, button->rect.top);
}

void CLedButton::destroy() { destroyWindow(); }

bool CLedButton::handleMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    ButtonState& state = button->state;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            copyPixels(dc, 0, 0, button->frames, 0, button->frameTop(), width, height);
            EndPaint(window, &ps);
            break;
        }
        case WM_LBUTTONDOWN:
            if (state.controlId == 0) break;
            // The parent handles the change before the capture and may change
            // the state meanwhile (a selector does); the release works from there.
            if (state.press()) {
                SendMessageA(parent, WM_CONTROL_CHANGED, static_cast<WPARAM>(state.controlId),
                             static_cast<LPARAM>(state.state));
            }
            // The parent's handling may have destroyed this window, in which case windowGone has
            // cleared the handle.
            if (window) {
                SetCapture(window);
                InvalidateRect(window, nullptr, FALSE);
            }
            break;
        case WM_LBUTTONUP:
            if (state.controlId == 0) break;
            state.release();
            if (GetCapture() == window) ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            break;
        default: return false;
    }
    result = 1;
    return true;
}

}  // namespace ambrix::editor
