/*
 * Gives a plug-in editor a real top-level Win32 window to live in and keeps its messages moving.
 * The constructor registers the class, creates and shows the window, then pumps once; a failure
 * leaves the handle null and a reason in whyNone. Messages are dispatched only while pump() runs,
 * so callers have to pump between editor calls, on the thread that made the frame.
 */
#include <windows.h>

#include "host/validate/editor_frame.h"

namespace host::validate {

namespace {

constexpr const char* kFrameClass = "AmbrixValidateFrame";
// Room for editors up to 1200 x 900 pixels without scrolling.
constexpr int kFrameWidth = 1240;
constexpr int kFrameHeight = 960;

LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registered once per process with the executable's own module, which is
// what a host's frame is: the plug-in registers its classes with its own.
bool registerFrameClass() {
    // The result is kept, failure included: registering the same class name a second time in the
    // process would fail.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = frameProcedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // Win32 takes a system colour in place of a brush as its index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kFrameClass;
        return RegisterClassExA(&wc) != 0;
    }();
    return registered;
}

BOOL CALLBACK countWindow(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    // TRUE keeps the enumeration going; FALSE would end it at the first window.
    return TRUE;
}

}  // namespace

std::string windowSystemProblem() { return ""; }

EditorFrame::EditorFrame() {
    if (!registerFrameClass()) {
        whyNone = "the frame's window class could not be registered (error " +
                  std::to_string(GetLastError()) + ")";
        return;
    }
    // WS_CLIPCHILDREN keeps the frame's own background painting off the editor's child window.
    HWND frame = CreateWindowExA(0, kFrameClass, "validate", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 0, 0, kFrameWidth, kFrameHeight, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (!frame) {
        whyNone = "no window could be made (error " + std::to_string(GetLastError()) +
                  "; under Wine, is there an X display?)";
        return;
    }
    // Shown without being activated, so a run does not take the focus from the user's window.
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    UpdateWindow(frame);
    window = frame;
    pump(0);
}

EditorFrame::~EditorFrame() {
    // The window may be gone already: DefWindowProcA destroys it on WM_CLOSE.
    if (window && IsWindow(static_cast<HWND>(window))) DestroyWindow(static_cast<HWND>(window));
    window = nullptr;
    pump(0);
}

void EditorFrame::pump(int milliseconds) {
    // Elapsed time is an unsigned difference, which stays right when the tick count wraps: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // Bounded by the time too: a window whose painting fails every time
        // is sent WM_PAINT for ever.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (GetTickCount() - start > static_cast<DWORD>(milliseconds)) break;
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(milliseconds)) return;
        // Sleeps until new input arrives or the rest of the time is up: 10 ms into a 16 ms pump,
        // at most 6 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds) - elapsed,
                                  QS_ALLINPUT);
    }
}

void EditorFrame::repaint() {
    if (window)
        RedrawWindow(static_cast<HWND>(window), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

int EditorFrame::descendantCount() const {
    int count = 0;
    // EnumChildWindows also visits children of children, so nested editor windows count too.
    if (window)
        EnumChildWindows(static_cast<HWND>(window), countWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace host::validate
