// A host's editor frame on X11 for one plug-in instance: a top-level window
// of our own at a fixed place on the screen, the effEditGetRect /
// effEditOpen / effEditClose calls with its window id, and the lookup of the
// editor's child window. Test thread; the instance must outlive the session.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "host/gui_common/editor_calls.h"
#include "host/vst_host.h"
#include "vst/aeffect.h"

namespace host::gui {

// The names the plug-in gives its editor window (WM_NAME, and the class of
// WM_CLASS).
constexpr const char* kEditorWindowName = "AmbrixWnd";
constexpr const char* kEditorClassName = "AmbrixWndClass";

// Where the frame's top-left corner sits on the screen, and its size: room
// for the 679 x 251 editor, and far enough from the top that a pointer
// dragged 200 pixels up from a control near the editor's top edge stays on
// screen (the virtual screen is 1280 x 1024). The same as the Wine host's.
constexpr int kFrameOriginX = 40;
constexpr int kFrameOriginY = 300;
constexpr unsigned kFrameWidth = 720;
constexpr unsigned kFrameHeight = 300;
// The frame's own colour where no editor covers it, 0x00RRGGBB.
constexpr unsigned long kFrameColour = 0x00405060;

// The frame's visual: the screen's default (24-bit TrueColor on the test
// display) or a 32-bit one with alpha, as compositing hosts give their
// plug-in frames, so the editor must draw into a window of depth 32.
enum class FrameDepth { screenDefault = 24, argb32 = 32 };

// A top-level window standing in for a host's plug-in frame. Owned:
// destroyed with the object unless destroyed before.
class FrameWindow {
public:
    explicit FrameWindow(FrameDepth depth = FrameDepth::screenDefault);
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    Window handle() const { return window; }
    bool exists() const { return window != 0; }
    int depth() const { return windowDepth; }
    VisualID visual() const { return visualId; }
    // The window id as effEditOpen takes it.
    void* parentPointer() const;
    // Puts the frame above every other top-level window: several frames
    // share one place on the screen, and input goes to the one on top.
    void raise();
    // Unmaps the frame, as a host that keeps its editor open behind a closed
    // panel does; the editor stays open in it, no longer viewable.
    void hide();
    // XDestroyWindow, as a host closing its frame does; children go with it.
    void destroy();

private:
    Window window = 0;
    Colormap colormap = 0;  // made for the 32-bit visual only
    int windowDepth = 0;
    VisualID visualId = 0;
};

// Empty when the display serves the tests: it can be reached, has a 24-bit
// default visual and a 32-bit TrueColor one, the XTEST and X-Resource
// extensions, reports the process behind each client, and a fresh frame
// reads back as its own colour. Otherwise what is wrong, for a failure
// message.
std::string displayProblem();

class EditorSession : public EditorCalls {
public:
    explicit EditorSession(PluginInstance& plugin) : EditorCalls(plugin) {}
    // Sends effEditClose if the editor is open, then destroys the frame.
    ~EditorSession();

    // Makes the frame if there is none, sends effEditOpen with its id and
    // returns the editor window, or 0 when none appeared in the frame.
    Window open(FrameDepth depth = FrameDepth::screenDefault);
    // effEditOpen with any parent pointer (null, or a window id of the caller's).
    vst::intptr openWithParent(void* parent);
    // effEditClose, whether or not the editor is open.
    void close();

    // The frame; 0 when there is none.
    Window frame() const;
    FrameWindow* frameWindow() const { return frameOwned.get(); }
    // Destroys the frame as a host closing it would, editor or not.
    void destroyFrame();
    // Looks the editor window up in the frame every time: 0 when closed.
    Window editorWindow() const;

private:
    std::unique_ptr<FrameWindow> frameOwned;
};

// The children of parent named kEditorWindowName, in stacking order; empty
// for 0 or a window that is gone.
std::vector<Window> editorWindowsIn(Window parent);
// The first of them, or 0.
Window findEditorWindow(Window parent);

// What the server says about a window; all zero for one that is gone.
struct WindowFacts {
    bool exists = false;
    Window parent = 0;
    int x = 0, y = 0;  // in the parent
    int width = 0, height = 0;
    int depth = 0;
    VisualID visual = 0;
    bool viewable = false;                // mapped, and every ancestor too
    std::string name;                     // WM_NAME
    std::string instanceName, className;  // WM_CLASS
};
WindowFacts windowFacts(Window window);

}  // namespace host::gui
