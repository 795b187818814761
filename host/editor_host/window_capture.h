// What a window shows on the screen, read back through its device context
// (PrintWindow draws nothing under Wine). The Capture type and its BMP file
// are shared with the X11 test host (host/gui_common/capture.h).
#pragma once

#include <windows.h>

#include "host/gui_common/capture.h"

namespace host::gui {

// The whole client area of window; empty when the window is gone or the
// copy fails. Call it after the window had time to paint (pumpMessages).
Capture captureWindow(HWND window);

}  // namespace host::gui
