/*
 * Shows the panel in a child window of the host's frame and turns window messages into calls on
 * the shared panel. Timer ticks, clicks and control notifications change the panel first;
 * showChanges() then refreshes only the windows whose parts changed. open() creates the window,
 * controls, scope feed and timer in that order, and close() takes them down, coping with an editor
 * that is only partly open. If the host destroys the frame first, the window procedure drops the
 * handle and a later close() releases the rest.
 */
#include "editor/win32/amp_editor.h"

#include "platform/module_instance.h"

namespace ambrix::editor {

namespace {

constexpr char kEditorClassName[] = "AmbrixWndClass";
constexpr char kEditorWindowName[] = "AmbrixWnd";

// Live editors in the process; the editor window class lives while one does.
int editorClassUsers = 0;

HINSTANCE moduleHandle() { return static_cast<HINSTANCE>(platform::moduleInstance); }

}  // namespace

AmpEditor::AmpEditor(vst::AudioEffect& owner, EditorLink& effectLink)
    : PanelEditor(owner, effectLink) {
    // The first live editor registers the class and later ones share it. The count is a plain int
    // without a lock, so editors must be created and destroyed on one thread.
    if (editorClassUsers == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &AmpEditor::windowProc;
        wc.hInstance = moduleHandle();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kEditorClassName;
        RegisterClassA(&wc);
    }
    ++editorClassUsers;
}

AmpEditor::~AmpEditor() {
    // Windows refuses to unregister a class that still has windows, so this editor's window goes
    // first. With two editors alive, destroying one leaves the count at 1 and the class
    // registered.
    close();
    if (--editorClassUsers == 0) UnregisterClassA(kEditorClassName, moduleHandle());
}

bool AmpEditor::open(void* parentWindow) {
    // A second open without a close (some hosts do it when they rebuild
    // their frame) would leave the first window and its timer behind.
    if (window) close();
    systemWindow = parentWindow;
    panel.aboutShown = false;
    window = CreateWindowExA(0, kEditorClassName, kEditorWindowName, WS_CHILD, editorRect.left,
                             editorRect.top, editorRect.right - editorRect.left,
                             editorRect.bottom - editorRect.top,
                             static_cast<HWND>(parentWindow), nullptr, moduleHandle(), nullptr);
    if (!window) {
        close();
        return false;
    }
    // Until this pointer is stored, windowProc passes everything to the default handler, so
    // messages sent during creation never reach an editor without controls.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    createControls();
    // One tick by hand before the window is shown, so the controls start from the current
    // parameters instead of waiting a timer period.
    onTimer();
    link.startScopeFeed();
    timerId = SetTimer(window, kTimerId, kTimerPeriodMs, nullptr);
    ShowWindow(window, SW_SHOW);
    showControls(true);
    InvalidateRect(window, nullptr, FALSE);
    return false;
}

void AmpEditor::close() {
    if (window && timerId) KillTimer(window, timerId);
    timerId = 0;
    link.stopScopeFeed();
    destroyControls();
    if (window) {
        HWND closing = window;
        window = nullptr;  // WM_NCDESTROY finds nothing left to do
        // DestroyWindow sends messages synchronously; with the pointer cleared they get default
        // handling and cannot re-enter this editor.
        SetWindowLongPtrA(closing, GWLP_USERDATA, 0);
        DestroyWindow(closing);
    }
}

void AmpEditor::windowGone() {
    // The host destroyed its frame, and our window with it, before closing
    // the editor: no window may be left fed.
    window = nullptr;
    // No KillTimer here: the timer belongs to the window and ends with it. The control objects
    // stay until close() runs.
    timerId = 0;
    link.stopScopeFeed();
}

void AmpEditor::createControls() {
    // Must come first, because the windows created below are given parts of the panel.
    // destroyControls() keeps the reverse order and releases those parts last.
    panel.buildControls();
    (void)panel.takeChanges();  // every window paints when it is shown
    const HINSTANCE instance = moduleHandle();
    for (int i = 0; i < kDialCount; ++i) dials[i].create(instance, window, panel, i);
    for (int i = 0; i < kDisplayCount; ++i) scopes[i].create(instance, window, panel.displays[i]);
    for (int s = 0; s < kSelectorCount; ++s) {
        for (int option = 0; option < kOptionsPerSelector; ++option) {
            options[s][option].create(instance, window, panel.selectors[s].options[option]);
        }
    }
    for (int i = 0; i < kToggleCount; ++i) toggles[i].create(instance, window, panel.toggles[i]);
}

void AmpEditor::destroyControls() {
    for (CLedDial& dial : dials) dial.destroy();
    for (CLedButton& toggle : toggles) toggle.destroy();
    for (auto& selector : options) {
        for (CLedButton& button : selector) button.destroy();
    }
    for (CScopeXY& scope : scopes) scope.destroy();
    panel.releaseControls();
}

void AmpEditor::showControls(bool visible) {
    for (CLedDial& dial : dials) dial.show(visible);
    for (CLedButton& toggle : toggles) toggle.show(visible);
    for (auto& selector : options) {
        for (CLedButton& button : selector) button.show(visible);
    }
    for (CScopeXY& scope : scopes) scope.show(visible);
}

void AmpEditor::showChanges() {
    const PanelChanges changes = panel.takeChanges();
    // Part numbers run through dials, options, toggles, displays and finally the whole panel, so
    // each upper bound below is also the base of the next group.
    for (int part = 0; part < kPanelParts; ++part) {
        if ((changes & partBit(part)) == 0) continue;
        if (part < kFirstOptionPart) {
            dials[part].invalidate(false);  // repaints from the message loop
        } else if (part < kFirstTogglePart) {
            const int option = part - kFirstOptionPart;
            // Options are numbered selector by selector: with three per selector, offset 7 is
            // selector 2, option 1.
            options[option / kOptionsPerSelector][option % kOptionsPerSelector].invalidate(true);
        } else if (part < kFirstDisplayPart) {
            toggles[part - kFirstTogglePart].invalidate(true);
        } else if (part < kWholePanelPart) {
            scopes[part - kFirstDisplayPart].invalidate(true);
        } else if (window) {
            // The controls are child windows and would cover the about picture, so they are hidden
            // while it is shown.
            showControls(!panel.aboutShown);
            InvalidateRect(window, nullptr, FALSE);
        }
    }
}

void AmpEditor::paint(HDC given) {
    PAINTSTRUCT ps;
    // A device context passed in belongs to the caller, so BeginPaint and EndPaint are used only
    // when none was given.
    HDC dc = given ? given : BeginPaint(window, &ps);
    if (dc) {
        RECT clip;
        GetClipBox(dc, &clip);
        // Source and destination share the clip's corner, so only the part needing paint is
        // copied, each pixel to its own position.
        copyPixels(dc, clip.left, clip.top, panel.aboutShown ? panel.aboutImage() : panel.background(),
                   clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    }
    if (!given) EndPaint(window, &ps);
}

void AmpEditor::onLeftButton(int x, int y) {
    panel.panelClicked(x, y);
    showChanges();
}

void AmpEditor::onControlChanged(int controlId, int newState) {
    // The editor passes itself as the parameter port, through which the panel can set the effect's
    // parameters with automation.
    panel.controlChanged(controlId, newState, *this);
    showChanges();
}

void AmpEditor::onTimer() {
    tick();
    showChanges();
}

LRESULT CALLBACK AmpEditor::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<AmpEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!editor) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: editor->paint(reinterpret_cast<HDC>(wParam)); return 0;
        // Claims the background as erased, which avoids flicker because paint() covers the clip
        // area itself.
        case WM_ERASEBKGND: return 1;
        case WM_TIMER:
            if (wParam == kTimerId) editor->onTimer();
            return 0;
        case WM_LBUTTONDOWN:
            // The cast to short keeps the sign of each coordinate: 0xFFFF becomes -1, not 65535.
            editor->onLeftButton(static_cast<short>(LOWORD(lParam)),
                                 static_cast<short>(HIWORD(lParam)));
            return 1;
        case WM_CONTROL_CHANGED:
            editor->onControlChanged(static_cast<int>(wParam), static_cast<int>(lParam));
            return 1;
        case WM_NCDESTROY:
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            // Reached only when the window dies from outside, since close() clears the pointer
            // before destroying it.
            if (editor->window == hwnd) editor->windowGone();
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace ambrix::editor
