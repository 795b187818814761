// A host's frame for a plug-in editor: a visible top-level window of the
// validator's own, with a message pump: on Windows a Win32 window, on Linux
// an X11 window (the parent effEditOpen gets there, as its id). UI thread
// only.
#pragma once

#include <string>

namespace host::validate {

// Why no editor can be shown here, "" when one can: on Linux no X display
// (DISPLAY unset, no server behind it, no libX11). Under Wine there is always
// one, or Wine would not have started; a frame that cannot be made says why
// itself.
std::string windowSystemProblem();

class EditorFrame {
public:
    EditorFrame();
    ~EditorFrame();  // destroys the window, and any child left in it
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    // The window to pass to effEditOpen (an HWND, or an X11 window id); null
    // when none could be made.
    void* handle() const { return window; }
    // Why there is no frame ("" when there is one).
    const std::string& problem() const { return whyNone; }

    // Dispatches window messages for `milliseconds` (at least one pass), as a
    // host's UI thread does between its calls; sleeps when there is no frame.
    void pump(int milliseconds);
    // Invalidates the frame and everything in it and has it painted now, as
    // a host does when its window is uncovered.
    void repaint();
    // Windows inside the frame, at any depth.
    int descendantCount() const;

private:
    void* window = nullptr;
    void* connection = nullptr;  // the X11 display; unused on Windows
    std::string whyNone;
};

}  // namespace host::validate
