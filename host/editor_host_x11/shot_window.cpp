/*
 * Hands each step of the screenshot scenario to the session, pointer, capture and wait functions,
 * using the window that open() stored; while that is 0, captures come back empty.
 */
#include "host/editor_host_x11/shot_window.h"

#include "host/editor_host_x11/pointer_input.h"
#include "host/editor_host_x11/window_capture.h"
#include "host/editor_host_x11/x_display.h"

namespace host::gui {

bool X11ShotWindow::open(FrameDepth depth) { return (editor = session.open(depth)) != 0; }

Capture X11ShotWindow::capture() { return captureWindow(editor); }

void X11ShotWindow::click(int x, int y) { clickAt(editor, x, y); }

void X11ShotWindow::wait(int milliseconds) { waitMs(milliseconds); }

}  // namespace host::gui
