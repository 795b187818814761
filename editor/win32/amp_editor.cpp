#include "editor/win32/amp_editor.h"

#include "editor/panel_sync.h"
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
    : vst::AEffEditor(&owner), link(effectLink) {
    if (editorClassUsers == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &AmpEditor::windowProc;
        wc.hInstance = moduleHandle();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kEditorClassName;
        RegisterClassA(&wc);
    }
    ++editorClassUsers;

    background = loadImage(moduleHandle(), IDB_BACKGROUND);
    const PixelImage about = loadImage(moduleHandle(), IDB_ABOUT);
    HDC screen = GetDC(nullptr);
    backgroundBitmap = createPixelBitmap(screen, background);
    aboutBitmap = createPixelBitmap(screen, about);
    ReleaseDC(nullptr, screen);
    if (!background.empty()) {
        editorRect.bottom = static_cast<std::int16_t>(background.height);
        editorRect.right = static_cast<std::int16_t>(background.width);
    }

    link.attachScopeRings(&scopeRings);
    owner.setEditor(this);
}

AmpEditor::~AmpEditor() {
    // No feed may be in progress while the store is detached.
    scopeRings.waitForScopeRings();
    link.attachScopeRings(nullptr);
    if (effect) effect->setEditor(nullptr);
    close();
    scopeRings.unlockScopeRings();
    if (backgroundBitmap) DeleteObject(backgroundBitmap);
    if (aboutBitmap) DeleteObject(aboutBitmap);
    if (--editorClassUsers == 0) UnregisterClassA(kEditorClassName, moduleHandle());
    // The controls' own destructors free what is left.
}

bool AmpEditor::getRect(vst::ERect** rect) {
    if (!rect) return false;
    *rect = &editorRect;
    return true;
}

bool AmpEditor::open(void* parentWindow) {
    // A second open without a close (some hosts do it when they rebuild
    // their frame) would leave the first window and its timer behind.
    if (window) close();
    systemWindow = parentWindow;
    aboutShown = false;
    window = CreateWindowExA(0, kEditorClassName, kEditorWindowName, WS_CHILD, editorRect.left,
                             editorRect.top, editorRect.right - editorRect.left,
                             editorRect.bottom - editorRect.top,
                             static_cast<HWND>(parentWindow), nullptr, moduleHandle(), nullptr);
    if (!window) {
        close();
        return false;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    createControls();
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
        SetWindowLongPtrA(closing, GWLP_USERDATA, 0);
        DestroyWindow(closing);
    }
}

void AmpEditor::windowGone() {
    // The host destroyed its frame, and our window with it, before closing
    // the editor: no window may be left fed.
    window = nullptr;
    timerId = 0;
    link.stopScopeFeed();
}

void AmpEditor::createControls() {
    const HINSTANCE instance = moduleHandle();
    for (int i = 0; i < kDialCount; ++i) {
        dials[i].create(instance, window, kDialPlaces[i].x, background, kDialPlaces[i].litBitmap);
    }
    for (int i = 0; i < kDisplayCount; ++i) {
        const DisplayPlace& d = kDisplayPlaces[i];
        scopes[i].create(instance, window, d.bitmap, d.x, d.y, d.plotWidth, d.plotHeight, d.scale,
                         d.fade);
    }
    for (int i = 0; i < kSelectorCount; ++i) {
        for (int option = 0; option < 3; ++option) {
            selectors[i].buttons[option].create(instance, window, background, kSelectorPlaces[i].x,
                                                kOptionRows[option], IDB_ROUND_LED,
                                                kSelectorPlaces[i].firstControlId + option);
        }
    }
    for (int i = 0; i < kToggleCount; ++i) {
        toggles[i].create(instance, window, background, kTogglePlaces[i].x, kToggleTop,
                          kTogglePlaces[i].bitmap, kTogglePlaces[i].controlId);
    }
}

void AmpEditor::destroyControls() {
    for (CLedDial& dial : dials) dial.destroy();
    for (CLedButton& toggle : toggles) toggle.destroy();
    for (OptionSelector& selector : selectors) {
        for (CLedButton& button : selector.buttons) button.destroy();
    }
    for (CScopeXY& scope : scopes) scope.destroy();
}

void AmpEditor::showControls(bool visible) {
    for (CLedDial& dial : dials) dial.show(visible);
    for (CLedButton& toggle : toggles) toggle.show(visible);
    for (OptionSelector& selector : selectors) {
        for (CLedButton& button : selector.buttons) button.show(visible);
    }
    for (CScopeXY& scope : scopes) scope.show(visible);
}

void AmpEditor::paint(HDC given) {
    PAINTSTRUCT ps;
    HDC dc = given ? given : BeginPaint(window, &ps);
    if (dc) {
        RECT clip;
        GetClipBox(dc, &clip);
        MemorySurface image(dc);
        image.select(aboutShown ? aboutBitmap : backgroundBitmap);
        BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, image.dc(),
               clip.left, clip.top, SRCCOPY);
        image.restoreInitial();  // the image is only borrowed
    }
    if (!given) EndPaint(window, &ps);
}

void AmpEditor::onLeftButton(int x, int y) {
    if (aboutShown) {
        aboutShown = false;
        showControls(true);
        InvalidateRect(window, nullptr, FALSE);
    } else if (kAboutHotRect.contains(x, y)) {
        showControls(false);
        aboutShown = true;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void AmpEditor::onControlChanged(int controlId, int newState) {
    const ControlAction action = actionForControl(controlId, newState);
    if (action.selector >= 0) selectors[action.selector].select(action.option);
    if (action.param >= 0) effect->setParameterAutomated(action.param, action.value);
}

void AmpEditor::onTimer() {
    if (link.takeAnalyzerPairs(analyzerPairs)) {
        ScopeRings& rings = scopeRings.storage();
        for (int i = 0; i < kAnalyzerPairCount; ++i) {
            rings.cell[i][kAnalyzerDisplay] = {analyzerPairs[i].pre, analyzerPairs[i].post};
        }
        drawAnalyzerCurves(scopes[kAnalyzerDisplay].pixels(), rings);
        scopes[kAnalyzerDisplay].refresh();
    }

    for (int k = 0; k < kScopeRingsFed; ++k) {
        {
            // Waits at most for one block's feed on the audio side.
            platform::LockGuard ring(scopeRings.ringLock(k));
            drawScopeRing(scopes[k].pixels(), scopeRings.storage(), k);
        }
        scopes[k].refresh();
    }

    for (int i : kDialPollOrder) {
        DialState& dial = dials[i].state;
        const int param = kDialPlaces[i].param;
        if (dial.takeUserChange()) {
            effect->setParameterAutomated(param, parameterOfDial(dial.value));
        } else {
            dial.value = dialValueOf(effect->getParameter(param));
        }
        if (dial.paintedValue != dial.value) dials[i].invalidate(false);
    }

    for (int i : kSelectorPollOrder) {
        const int option = selectorOptionOf(effect->getParameter(kSelectorPlaces[i].param));
        if (option != selectors[i].selected) selectors[i].select(option);
    }

    for (int i : kTogglePollOrder) {
        CLedButton& toggle = toggles[i];
        const bool on = toggleOnOf(effect->getParameter(kTogglePlaces[i].param));
        if (on != (toggle.state() == 2)) toggle.setState(withOnBit(toggle.state(), on));
    }
}

LRESULT CALLBACK AmpEditor::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<AmpEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!editor) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: editor->paint(reinterpret_cast<HDC>(wParam)); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_TIMER:
            if (wParam == kTimerId && !editor->aboutShown) editor->onTimer();
            return 0;
        case WM_LBUTTONDOWN:
            editor->onLeftButton(static_cast<short>(LOWORD(lParam)),
                                 static_cast<short>(HIWORD(lParam)));
            return 1;
        case WM_CONTROL_CHANGED:
            editor->onControlChanged(static_cast<int>(wParam), static_cast<int>(lParam));
            return 1;
        case WM_NCDESTROY:
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            if (editor->window == hwnd) editor->windowGone();
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace ambrix::editor
