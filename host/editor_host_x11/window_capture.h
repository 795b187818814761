// What a window shows on the screen, read back with XGetImage (the server's
// framebuffer: parts covered by another top-level window are not the
// window's own, so frames are kept on top).
#pragma once

#include <X11/Xlib.h>

#include "host/gui_common/capture.h"

namespace host::gui {

// The whole window, any depth, as 0x00RRGGBB words (alpha dropped); empty
// when the window is gone or not viewable.
Capture captureWindow(Window window);

}  // namespace host::gui
