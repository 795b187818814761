// The base of the editor's custom controls: a child window of the editor
// with a window class of its own per control kind, registered on first use
// under a name that starts with the module's file name (two differently named
// copies of the plug-in in one host keep their classes apart) and
// unregistered with the last window of its kind. User-interface thread.
#pragma once

#include "editor/win32/gdi.h"

namespace ambrix::editor {

// Sent by a button to its parent, synchronously: wParam = control id,
// lParam = the button's new state.
constexpr UINT WM_CONTROL_CHANGED = WM_USER + 1;

class CControlWindow {
public:
    CControlWindow() = default;
    virtual ~CControlWindow() = default;
    CControlWindow(const CControlWindow&) = delete;
    CControlWindow& operator=(const CControlWindow&) = delete;

    // Destroys the window and frees the drawing resources.
    virtual void destroy() = 0;

    HWND getWindow() const { return window; }
    const char* getClassName() const { return className; }
    void show(bool visible) {
        if (window) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    }
    // Repaints now (the owner's way of showing a changed state).
    void invalidate(bool updateNow) {
        if (!window) return;
        InvalidateRect(window, nullptr, FALSE);
        if (updateNow) UpdateWindow(window);
    }

protected:
    virtual const char* baseClassName() const = 0;
    // Live windows of this control kind in the process.
    virtual int& windowCounter() const = 0;
    virtual WNDPROC windowProc() const = 0;

    bool registerClass();
    // Registers the class and makes the visible child window at (x, y) of
    // parent, width x height, with this control as its user data.
    bool createWindow(int x, int y);
    // First half of every destroy: the window, and the class with the last
    // window of its kind.
    void destroyWindow();

    // The control attached to a window, or null (messages before the attach
    // or after the detach get the default handling).
    static CControlWindow* attachedTo(HWND hwnd) {
        return reinterpret_cast<CControlWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    // A window destroyed with its parent (a host that destroys its frame
    // before closing the editor) still leaves its count and class in order.
    void windowGone();

    // The window procedure of control kind Control: erase-background is
    // answered without painting (every paint covers the whole window),
    // WM_NCDESTROY detaches, and Control::handleMessage(message, wParam,
    // lParam, result) gets the rest, returning false for default handling.
    template <class Control>
    static LRESULT CALLBACK dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* control = static_cast<Control*>(attachedTo(hwnd));
        if (!control) return DefWindowProcA(hwnd, message, wParam, lParam);
        if (message == WM_ERASEBKGND) return 1;
        if (message == WM_NCDESTROY) {
            control->windowGone();
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        LRESULT result = 0;
        if (control->handleMessage(message, wParam, lParam, result)) return result;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    HINSTANCE instance = nullptr;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    HWND parent = nullptr;
    char className[128] = {};
};

}  // namespace ambrix::editor
