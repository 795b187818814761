// Pointer and keyboard input as a user makes it: XTEST moves the server's
// pointer and presses its buttons and keys, so the editor gets ordinary
// pointer events on its own connection (the server picks the window under
// the pointer, grabs it for the pressed button, and puts the held modifiers
// in each event's state). Coordinates are pixels of the window given, which
// may lie outside it. Each call waits a moment afterwards, so that the
// editor's thread has handled the event before the next one is made.
#pragma once

#include <X11/Xlib.h>

namespace host::gui {

// How long each input event is given to arrive and be handled.
constexpr int kInputSettleMs = 15;

void movePointer(Window window, int x, int y);
void pressLeftButton();
void releaseLeftButton();
// Move, press, release.
void clickAt(Window window, int x, int y);
// Presses at (x, y), moves to (x + dx, y + dy) in the given number of equal
// steps (at least one), releases there.
void dragFrom(Window window, int x, int y, int dx, int dy, int steps);

// Ctrl or Shift held down on the X server for the lifetime of the object.
class HeldModifier {
public:
    enum Key { Control, Shift };
    explicit HeldModifier(Key key);
    ~HeldModifier();
    HeldModifier(const HeldModifier&) = delete;
    HeldModifier& operator=(const HeldModifier&) = delete;

    // False when the key could not be pressed (no display, no keycode).
    bool held() const { return isHeld; }
    void release();

private:
    Key key;
    bool isHeld = false;
};

// Lets go of Ctrl, Shift and the left button on the X server: a program that
// died while holding one would leave it down for every later program on that
// display.
void releaseHeldInput();

}  // namespace host::gui
