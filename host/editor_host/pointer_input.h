// Pointer input as a user makes it: the real cursor moves and the button
// events go through the system's input queue, so the editor gets ordinary
// mouse messages (hit testing, capture, key state in wParam). Coordinates are
// client pixels of the window given, which may lie outside it. Every call
// dispatches messages for a moment afterwards, so that the target has handled
// the event before the next one is made. UI thread.
#pragma once

#include <windows.h>

namespace host::gui {

// How long each input event is given to arrive and be handled.
constexpr int kInputSettleMs = 15;

void movePointer(HWND window, int x, int y);
void pressLeftButton();
void releaseLeftButton();
// Move, press, release.
void clickAt(HWND window, int x, int y);
// Presses at (x, y), moves to (x + dx, y + dy) in the given number of equal
// steps (at least one), releases there.
void dragFrom(HWND window, int x, int y, int dx, int dy, int steps);

// Ctrl or Shift held down for the lifetime of the object. Wine forgets
// modifiers injected through SendInput at the next pointer move, because it
// takes the key state from the X server's pointer events; so the key is
// pressed on the X server itself (xdotool), where every later pointer event
// carries it and the mouse messages show MK_CONTROL / MK_SHIFT.
class HeldModifier {
public:
    enum Key { Control, Shift };
    explicit HeldModifier(Key key);
    ~HeldModifier();
    HeldModifier(const HeldModifier&) = delete;
    HeldModifier& operator=(const HeldModifier&) = delete;

    // False when the key could not be pressed (no xdotool, no X display, not
    // under Wine).
    bool held() const { return isHeld; }
    void release();

private:
    Key key;
    bool isHeld = false;
};

// Lets go of Ctrl and Shift on the X server: a program that died while
// holding one would leave it down for every later program on that display.
void releaseHeldInput();

}  // namespace host::gui
