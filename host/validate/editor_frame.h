// A host's frame for a plug-in editor: on Windows a visible top-level window
// of the validator's own, with a message pump; elsewhere there is no window
// system the interface defines, so no frame can be made. UI thread only.
#pragma once

#include <string>

namespace host::validate {

class EditorFrame {
public:
    EditorFrame();
    ~EditorFrame();  // destroys the window, and any child left in it
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    // The window handle to pass to effEditOpen; null when none could be made.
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
    std::string whyNone;
};

}  // namespace host::validate
