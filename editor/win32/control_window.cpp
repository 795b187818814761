#include "editor/win32/control_window.h"

#include <cstring>
#include <string>

#include "editor/class_name.h"

namespace ambrix::editor {

namespace {

std::string moduleFileName(HINSTANCE instance) {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : MAX_PATH);
}

}  // namespace

bool CControlWindow::registerClass() {
    const std::string name = controlClassName(moduleFileName(instance), baseClassName());
    std::memcpy(className, name.c_str(), name.size() + 1);

    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExA(instance, className, &existing)) return true;

    windowCounter() = 0;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc();
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    return RegisterClassExA(&wc) != 0;
}

bool CControlWindow::createWindow(int x, int y) {
    if (!registerClass()) return false;
    window = CreateWindowExA(0, className, className, WS_CHILD | WS_VISIBLE, x, y, width, height,
                             parent, nullptr, instance, nullptr);
    if (!window) return false;
    ++windowCounter();
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void CControlWindow::windowGone() {
    if (!window) return;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    window = nullptr;
    int& count = windowCounter();
    if (count > 0) --count;
}

void CControlWindow::destroyWindow() {
    if (window) {
        // WM_NCDESTROY detaches the control; if the handle had gone stale the
        // bookkeeping is done here instead.
        DestroyWindow(window);
        windowGone();
    }
    // Only here, with the window wholly gone: a class cannot be unregistered
    // from inside its last window's WM_NCDESTROY. A window that died with its
    // parent leaves the class to this call.
    if (windowCounter() == 0 && className[0]) UnregisterClassA(className, instance);
}

}  // namespace ambrix::editor
