/*
 * Makes pointer and key input through the XTEST extension, so it reaches windows by way of the X
 * server like a device's events. Clicks and drags are composed of movePointer and the button
 * calls, and every injected event is followed by settle, which paces the sequence. Without a
 * display connection these functions do nothing, and a HeldModifier reports that it is not held.
 */
#include "host/editor_host_x11/pointer_input.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "host/editor_host_x11/x_display.h"

namespace host::gui {

namespace {

constexpr unsigned kLeftButton = 1;

// Sends what XTEST was given and waits for the editor to take it.
void settle(Display* d) {
    // XSync returns once the server has processed the requests; the wait after it leaves time for
    // the receiving side.
    XSync(d, False);
    waitMs(kInputSettleMs);
}

KeySym keySymOf(HeldModifier::Key key) {
    return key == HeldModifier::Control ? XK_Control_L : XK_Shift_L;
}

bool fakeKey(KeySym symbol, bool down) {
    Display* d = hostDisplay();
    if (!d) return false;
    const KeyCode code = XKeysymToKeycode(d, symbol);
    // A symbol that no key of the current keyboard mapping produces has code 0, so there is
    // nothing to press.
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    settle(d);
    return true;
}

}  // namespace

void movePointer(Window window, int x, int y) {
    Display* d = hostDisplay();
    if (!d) return;
    const int screen = DefaultScreen(d);
    int screenX = x, screenY = y;
    Window child = 0;
    // XTEST moves the pointer in screen coordinates, so the window's position is looked up afresh
    // for each move.
    XTranslateCoordinates(d, window, RootWindow(d, screen), x, y, &screenX, &screenY, &child);
    XTestFakeMotionEvent(d, screen, screenX, screenY, CurrentTime);
    settle(d);
}

void pressLeftButton() {
    if (Display* d = hostDisplay()) {
        XTestFakeButtonEvent(d, kLeftButton, True, CurrentTime);
        settle(d);
    }
}

void releaseLeftButton() {
    if (Display* d = hostDisplay()) {
        XTestFakeButtonEvent(d, kLeftButton, False, CurrentTime);
        settle(d);
    }
}

void clickAt(Window window, int x, int y) {
    movePointer(window, x, y);
    pressLeftButton();
    releaseLeftButton();
}

void dragFrom(Window window, int x, int y, int dx, int dy, int steps) {
    if (steps < 1) steps = 1;
    movePointer(window, x, y);
    pressLeftButton();
    // Dividing last makes the final step hit the target exactly: dy = -10 in 4 steps gives -2, -5,
    // -7 and -10.
    for (int i = 1; i <= steps; ++i) movePointer(window, x + dx * i / steps, y + dy * i / steps);
    releaseLeftButton();
}

HeldModifier::HeldModifier(Key heldKey) : key(heldKey) { isHeld = fakeKey(keySymOf(key), true); }

HeldModifier::~HeldModifier() { release(); }

void HeldModifier::release() {
    if (!isHeld) return;
    fakeKey(keySymOf(key), false);
    isHeld = false;
}

void releaseHeldInput() {
    Display* d = hostDisplay();
    if (!d) return;
    // Both left and right keys are let go, though HeldModifier presses only the left ones. The
    // events go out together with the button release and share one settle.
    for (KeySym symbol : {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R}) {
        const KeyCode code = XKeysymToKeycode(d, symbol);
        if (code != 0) XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XTestFakeButtonEvent(d, kLeftButton, False, CurrentTime);
    settle(d);
}

}  // namespace host::gui
