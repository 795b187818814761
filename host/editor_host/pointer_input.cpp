/*
 * Turns pointer gestures into real system input for a window under test. Each gesture is built
 * from movePointer and the two button calls, and these all go through sendMouse, which injects one
 * event and then pumps messages so that it is handled before the next. Modifier keys take another
 * path: HeldModifier and releaseHeldInput run xdotool on the Unix side, then pump as well.
 */
#include "host/editor_host/pointer_input.h"

#include <string>

#include "host/editor_host/message_pump.h"
#include "host/editor_host/unix_command.h"

namespace host::gui {

namespace {

void sendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
    pumpMessages(kInputSettleMs);
}

// Absolute SendInput coordinates run 0..65535 across the primary screen.
LONG normalised(int pixel, int screenSize) {
    if (screenSize <= 1) return 0;
    // Adding half the divisor rounds to the nearest step. With 1280 pixels across, pixel 0 gives 0
    // and pixel 1279 gives exactly 65535.
    return static_cast<LONG>((static_cast<long long>(pixel) * 65535 + (screenSize - 1) / 2) /
                             (screenSize - 1));
}

const char* xdotoolName(HeldModifier::Key key) {
    return key == HeldModifier::Control ? "ctrl" : "shift";
}

}  // namespace

void movePointer(HWND window, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(window, &point);
    SetCursorPos(point.x, point.y);
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
              normalised(point.x, GetSystemMetrics(SM_CXSCREEN)),
              normalised(point.y, GetSystemMetrics(SM_CYSCREEN)));
}

void pressLeftButton() { sendMouse(MOUSEEVENTF_LEFTDOWN); }

void releaseLeftButton() { sendMouse(MOUSEEVENTF_LEFTUP); }

void clickAt(HWND window, int x, int y) {
    movePointer(window, x, y);
    pressLeftButton();
    releaseLeftButton();
}

void dragFrom(HWND window, int x, int y, int dx, int dy, int steps) {
    if (steps < 1) steps = 1;
    movePointer(window, x, y);
    pressLeftButton();
    // Multiplying before dividing keeps rounding from adding up, so the last step lands exactly on
    // the target: dx = 10 in 4 steps visits offsets 2, 5, 7 and 10.
    for (int i = 1; i <= steps; ++i) movePointer(window, x + dx * i / steps, y + dy * i / steps);
    releaseLeftButton();
}

HeldModifier::HeldModifier(Key heldKey) : key(heldKey) {
    isHeld = runUnixCommand(std::string("/usr/bin/xdotool keydown ") + xdotoolName(key)) == 0;
    // The X server's key event reaches Wine asynchronously.
    pumpMessages(kInputSettleMs);
}

HeldModifier::~HeldModifier() { release(); }

void HeldModifier::release() {
    if (!isHeld) return;
    // Runs only for a key whose keydown succeeded, and once at most, so the destructor may follow
    // an explicit release.
    runUnixCommand(std::string("/usr/bin/xdotool keyup ") + xdotoolName(key));
    isHeld = false;
    pumpMessages(kInputSettleMs);
}

void releaseHeldInput() {
    runUnixCommand("/usr/bin/xdotool keyup ctrl shift");
    pumpMessages(kInputSettleMs);
}

}  // namespace host::gui
