#include "host/editor_host/editor_session.h"

#include "host/editor_host/message_pump.h"
#include "host/editor_host/window_capture.h"

namespace host::gui {

namespace {

constexpr const wchar_t* kFrameClassName = L"AmbrixTestHostFrame";
// A borderless popup shown without activation: Wine hands a captioned or
// activated top-level window to the window manager and then waits two
// seconds for one (there is none on the virtual display) every time such a
// window is hidden or destroyed. The popup stays Wine's own.
constexpr DWORD kFrameStyle = WS_POPUP | WS_CLIPCHILDREN;
// Time for a newly shown window (or a newly opened editor) to paint.
constexpr int kFirstPaintMs = 60;

// Registered once per process for the executable; never unregistered.
bool frameClassRegistered() {
    static const bool registered = [] {
        WNDCLASSEXW frameClass = {};
        frameClass.cbSize = sizeof(frameClass);
        frameClass.lpfnWndProc = DefWindowProcW;
        frameClass.hInstance = GetModuleHandleW(nullptr);
        frameClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        frameClass.lpszClassName = kFrameClassName;
        return RegisterClassExW(&frameClass) != 0;
    }();
    return registered;
}

}  // namespace

FrameWindow::FrameWindow(FrameShown shown) {
    if (!frameClassRegistered()) return;
    RECT outer = {kFrameClientOrigin.x, kFrameClientOrigin.y,
                  kFrameClientOrigin.x + kFrameClientSize.cx,
                  kFrameClientOrigin.y + kFrameClientSize.cy};
    AdjustWindowRectEx(&outer, kFrameStyle, FALSE, 0);
    window = CreateWindowExW(0, kFrameClassName, L"Ambrix test host", kFrameStyle, outer.left,
                             outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr || shown == FrameShown::never) return;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    pumpMessages(kFirstPaintMs);
}

FrameWindow::~FrameWindow() { destroy(); }

void FrameWindow::raise() {
    if (exists())
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void FrameWindow::hide() {
    if (exists()) ShowWindow(window, SW_HIDE);
}

void FrameWindow::destroy() {
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    pumpMessages(0);
}

std::string displayProblem() {
    // Wine's desktop keeps the display its server started with: a server left
    // from a run without one makes every window fail.
    const std::string hint =
        " (run on an X display with 24-bit colour; under Wine stop a server left from a run "
        "without display first: WINEPREFIX=... wineserver -k)";
    HDC screen = GetDC(nullptr);
    const int bits = screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    if (bits != 32)
        return "the screen has " + std::to_string(bits) + " bits per pixel, not 32" + hint;
    FrameWindow frame;
    if (!frame.exists()) return "no top-level window can be created" + hint;
    const Capture shot = captureWindow(frame.handle());
    if (shot.empty()) return "a window's pixels cannot be read back" + hint;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t expected = (static_cast<std::uint32_t>(GetRValue(face)) << 16) |
                                   (static_cast<std::uint32_t>(GetGValue(face)) << 8) |
                                   GetBValue(face);
    if (shot.at(shot.width / 2, shot.height / 2) != expected)
        return "a fresh window does not show its background colour" + hint;
    return {};
}

std::vector<HWND> editorWindowsIn(HWND parent) {
    std::vector<HWND> found;
    if (parent == nullptr || !IsWindow(parent)) return found;
    for (HWND w = nullptr;
         (w = FindWindowExA(parent, w, kEditorClassName, kEditorWindowName)) != nullptr;)
        found.push_back(w);
    return found;
}

HWND findEditorWindow(HWND parent) {
    if (parent == nullptr) return nullptr;
    return FindWindowExA(parent, nullptr, kEditorClassName, kEditorWindowName);
}

EditorSession::~EditorSession() {
    if (isOpen()) close();
    destroyFrame();
}

HWND EditorSession::open(FrameShown shown) {
    if (frame() == nullptr) frameOwned = std::make_unique<FrameWindow>(shown);
    openWithParent(frame());
    pumpMessages(kFirstPaintMs);
    return editorWindow();
}

vst::intptr EditorSession::openWithParent(void* parent) {
    return sendOpen(parent);
}

void EditorSession::close() {
    sendClose();
    pumpMessages(0);
}

HWND EditorSession::frame() const {
    return frameOwned && frameOwned->exists() ? frameOwned->handle() : nullptr;
}

void EditorSession::destroyFrame() { frameOwned.reset(); }

HWND EditorSession::editorWindow() const { return findEditorWindow(frame()); }

}  // namespace host::gui
