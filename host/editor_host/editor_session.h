// A host's editor frame for one plug-in instance: a top-level window of our
// own at a fixed place on the screen, the effEditGetRect / effEditOpen /
// effEditClose calls, and the lookup of the editor's child window. UI thread;
// the instance must outlive the session.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "host/gui_common/editor_calls.h"
#include "host/vst_host.h"
#include "vst/aeffect.h"

namespace host::gui {

// The class and window name the plug-in gives its editor window.
constexpr const char* kEditorClassName = "AmbrixWndClass";
constexpr const char* kEditorWindowName = "AmbrixWnd";

// Where the frame's client area starts on the screen, and its size: room for
// the 679 x 251 editor, and far enough from the top that a pointer dragged
// 200 pixels up from a control near the editor's top edge stays on screen
// (the virtual screen is 1280 x 1024).
constexpr POINT kFrameClientOrigin = {40, 300};
constexpr SIZE kFrameClientSize = {720, 300};

// Whether a frame is shown when it is made. Some hosts open the editor in a
// frame they keep hidden until the user asks for it.
enum class FrameShown { yes, never };

// A top-level window standing in for a host's plug-in frame (children
// clipped). Owned: destroyed with the object unless destroyed before.
class FrameWindow {
public:
    explicit FrameWindow(FrameShown shown = FrameShown::yes);
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    HWND handle() const { return window; }
    bool exists() const { return window != nullptr && IsWindow(window); }
    // The handle as effEditOpen takes it.
    void* parentPointer() const { return window; }
    // Puts the frame above every other top-level window: several frames
    // share one place on the screen, and input goes to the one on top.
    void raise();
    // Hides the frame, as a host that keeps its editor open behind a closed
    // panel does; the editor stays open in it.
    void hide();
    // DestroyWindow, as a host closing its frame does; children go with it.
    void destroy();

private:
    HWND window = nullptr;
};

// Empty when windows can be shown and read back: the screen has 32 bits per
// pixel and a fresh frame captures as its own background colour. Otherwise
// what is wrong and what usually helps, for a failure message.
std::string displayProblem();

class EditorSession : public EditorCalls {
public:
    explicit EditorSession(PluginInstance& plugin) : EditorCalls(plugin) {}
    // Sends effEditClose if the editor is open, then destroys the frame.
    ~EditorSession();

    // Makes the frame if there is none, sends effEditOpen with its handle and
    // lets the editor paint; returns the editor window, or null when none
    // appeared in the frame.
    HWND open(FrameShown shown = FrameShown::yes);
    // effEditOpen with any parent (null or a window of the caller's).
    vst::intptr openWithParent(void* parent);
    // effEditClose, whether or not the editor is open.
    void close();

    // The frame's handle; null when there is no frame.
    HWND frame() const;
    FrameWindow* frameWindow() const { return frameOwned.get(); }
    // Destroys the frame as a host closing it would, editor or not.
    void destroyFrame();
    // Looks the editor window up in the frame every time: null when closed.
    HWND editorWindow() const;

private:
    std::unique_ptr<FrameWindow> frameOwned;
};

// The editor windows (class kEditorClassName, name kEditorWindowName) that
// are children of parent; empty for null or a window that is gone.
std::vector<HWND> editorWindowsIn(HWND parent);
// The first of them, or null.
HWND findEditorWindow(HWND parent);

}  // namespace host::gui
