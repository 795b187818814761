// The test host's one connection to the X display, opened on first use and
// kept for the process. Every window, input event, capture and probe of the
// host goes through it, from the test thread only; the editor under test has
// a connection of its own on its own thread.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace host::gui {

// The connection; null when there is no usable display (DISPLAY unset or no
// server behind it). Opened with a few retries: an X server refuses
// connections for a moment while it resets after its last client left.
Display* hostDisplay();

// X errors caused by the host's own requests (about the editor's windows,
// which the editor's thread may destroy at any moment, or a capture of a
// window that is not viewable) are counted and otherwise ignored. An error on
// any other connection, the editor's included, goes to the handler that was
// in place before, by default Xlib's, which ends the process with a report:
// the plug-in's X errors are never hidden.
int hostXErrorCount();

// Handles the host connection's pending events (frames get Expose and
// MapNotify), then sleeps for the given time doing the same; nothing needs
// dispatching for the editor, which runs on its own thread.
void waitMs(int milliseconds);

// Calls done() every few milliseconds until it returns true or the timeout has
// passed; returns done()'s last answer. Returns at once when done() is true.
bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds);

}  // namespace host::gui
