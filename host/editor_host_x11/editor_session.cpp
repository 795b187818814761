/*
 * Plays the host's side of a plug-in editor on X11. FrameWindow makes and owns the top-level
 * window, and EditorSession passes its id to the plug-in and then finds the editor by looking for
 * a named child in that frame. No editor id is stored: each lookup asks the server again, so a
 * closed or vanished editor is noticed. displayProblem checks beforehand that the display can
 * support all this, ending with a trial frame that is captured. Everything here shares the one
 * connection that hostDisplay returns.
 */
#include "host/editor_host_x11/editor_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "host/editor_host_x11/window_capture.h"
#include "host/editor_host_x11/x_display.h"

namespace host::gui {

namespace {

// Upper bound for a frame to be mapped and for an editor window that was
// not there when effEditOpen returned to turn up after all.
constexpr int kAppearLimitMs = 1500;

bool viewable(Display* d, Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Asks the server for the direct children, which XQueryTree lists from the bottom of the stack to
// the top. The list belongs to Xlib, so it is copied and freed here.
std::vector<Window> childrenOf(Display* d, Window parent) {
    Window root = 0, itsParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &itsParent, &children, &count)) return {};
    std::vector<Window> result(children, children + count);
    if (children) XFree(children);
    return result;
}

std::string nameOf(Display* d, Window w) {
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name) return {};
    std::string result = name;
    XFree(name);
    return result;
}

}  // namespace

// A failure at any step returns early with window still 0, which is what exists() reports; callers
// must check it, as the constructor has no other way to tell them.
FrameWindow::FrameWindow(FrameDepth depth) {
    Display* d = hostDisplay();
    if (!d) return;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    Visual* visual = DefaultVisual(d, screen);
    int wantedDepth = DefaultDepth(d, screen);
    XSetWindowAttributes attributes = {};
    // The server reads only the attributes named in this mask, so a field set below without its
    // bit would have no effect.
    unsigned long mask = CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask;
    // Placed and stacked by us alone: a window manager, where there is one,
    // would move the frame and the points the input goes to.
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    attributes.border_pixel = 0;
    attributes.background_pixel = kFrameColour;
    if (depth == FrameDepth::argb32) {
        XVisualInfo info;
        if (!XMatchVisualInfo(d, screen, 32, TrueColor, &info)) return;
        visual = info.visual;
        wantedDepth = 32;
        // A visual other than the root's needs a colormap (and a border
        // pixel) of its own, or the window cannot be made.
        colormap = XCreateColormap(d, root, visual, AllocNone);
        attributes.colormap = colormap;
        attributes.background_pixel = 0xFF000000ul | kFrameColour;  // opaque
        mask |= CWColormap;
    }
    window = XCreateWindow(d, root, kFrameOriginX, kFrameOriginY, kFrameWidth, kFrameHeight, 0,
                           wantedDepth, InputOutput, visual, mask, &attributes);
    if (!window) return;
    windowDepth = wantedDepth;
    visualId = XVisualIDFromVisual(visual);
    XStoreName(d, window, "Ambrix test host");
    XMapRaised(d, window);
    XSync(d, False);
    // Mapping takes effect asynchronously, hence the wait. Its result is not kept: exists() says
    // that the window was made, not that it became viewable in time.
    waitUntil([&] { return viewable(d, window); }, kAppearLimitMs);
}

FrameWindow::~FrameWindow() { destroy(); }

void* FrameWindow::parentPointer() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

void FrameWindow::raise() {
    Display* d = hostDisplay();
    if (!d || !window) return;
    XRaiseWindow(d, window);
    XSync(d, False);
}

void FrameWindow::hide() {
    Display* d = hostDisplay();
    if (!d || !window) return;
    XUnmapWindow(d, window);
    XSync(d, False);
}

// Zeroing both ids makes a second call harmless, so the destructor can run after an explicit
// destroy. It also turns raise and hide into no-ops and makes exists() false. The depth and visual
// id keep their last values.
void FrameWindow::destroy() {
    Display* d = hostDisplay();
    if (!d) return;
    if (window) XDestroyWindow(d, window);
    if (colormap) XFreeColormap(d, colormap);
    window = 0;
    colormap = 0;
    XSync(d, False);
}

// Returns the first problem found. The order matters: the later checks need the connection, and
// the trial frame at the end comes after the visuals and extensions have been confirmed.
std::string displayProblem() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "DISPLAY is not set (run under xvfb-run -a -s \"-screen 0 1280x1024x24\")";
    Display* d = hostDisplay();
    if (!d) return std::string("cannot connect to the X display '") + name + "'";
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    // These masks mean that a pixel is laid out as 0x00RRGGBB, the form in which kFrameColour is
    // written and compared below.
    if (DefaultDepth(d, screen) != 24 || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return "the default visual is not 24-bit TrueColor (start the server with -screen 0 "
               "1280x1024x24)";
    XVisualInfo info;
    if (!XMatchVisualInfo(d, screen, 32, TrueColor, &info))
        return "the display has no 32-bit TrueColor visual (the Composite extension adds one)";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        return "the display has no XTEST extension (no input can be made)";
    if (!XResQueryExtension(d, &event, &error)) return "the display has no X-Resource extension";
    // A client of 0 in the query stands for all clients, so the loop looks for this process's own
    // id among the answers.
    XResClientIdSpec query = {0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    bool pidKnown = false;
    if (XResQueryClientIds(d, 1, &query, &count, &ids) == Success) {
        for (long i = 0; i < count; ++i)
            pidKnown = pidKnown || XResGetClientPid(&ids[i]) == getpid();
        XResClientIdsDestroy(count, ids);
    }
    if (!pidKnown)
        return "the X server does not tell which process a client is (connect through a local "
               "socket)";
    FrameWindow frame;
    if (!frame.exists()) return "no top-level window can be made";
    Capture shot;
    waitUntil(
        [&] {
            // The background may not be painted yet at the first try, so the capture is repeated
            // until the centre pixel matches. The last shot outlives the wait, which lets the
            // checks below tell an unreadable window from a wrong colour.
            shot = captureWindow(frame.handle());
            return !shot.empty() && shot.at(shot.width / 2, shot.height / 2) == kFrameColour;
        },
        kAppearLimitMs);
    if (shot.empty()) return "a window's pixels cannot be read back";
    if (shot.at(shot.width / 2, shot.height / 2) != kFrameColour)
        return "a fresh window does not show its background colour";
    return {};
}

// The editor is closed before its parent goes, since destroying the frame would destroy the
// editor's window with it.
EditorSession::~EditorSession() {
    if (isOpen()) close();
    destroyFrame();
}

Window EditorSession::open(FrameDepth depth) {
    // An existing frame is reused, and depth is then ignored. A frame that was destroyed through
    // frameWindow() counts as none, so a new object replaces it.
    if (!frame()) frameOwned = std::make_unique<FrameWindow>(depth);
    if (!frame()) return 0;
    openWithParent(frameOwned->parentPointer());
    Window editor = 0;
    // The plug-in's own result is not consulted; success means that a child with the expected name
    // turns up within the limit. The assignment inside the condition keeps the id that was found.
    waitUntil([&] { return (editor = editorWindow()) != 0; }, kAppearLimitMs);
    return editor;
}

vst::intptr EditorSession::openWithParent(void* parent) {
    const vst::intptr result = sendOpen(parent);
    if (Display* d = hostDisplay()) XSync(d, False);
    return result;
}

void EditorSession::close() {
    sendClose();
    if (Display* d = hostDisplay()) XSync(d, False);
}

// Checks the window as well as the object, because a FrameWindow can outlive its X window after
// destroy().
Window EditorSession::frame() const {
    return frameOwned && frameOwned->exists() ? frameOwned->handle() : 0;
}

void EditorSession::destroyFrame() { frameOwned.reset(); }

Window EditorSession::editorWindow() const { return findEditorWindow(frame()); }

std::vector<Window> editorWindowsIn(Window parent) {
    Display* d = hostDisplay();
    std::vector<Window> found;
    if (!d || !parent) return found;
    // Only direct children are examined, so a window of that name nested deeper is not found.
    for (Window child : childrenOf(d, parent))
        if (nameOf(d, child) == kEditorWindowName) found.push_back(child);
    return found;
}

Window findEditorWindow(Window parent) {
    const std::vector<Window> found = editorWindowsIn(parent);
    // With several matches this is the lowest in the stacking order, not the one on top.
    return found.empty() ? 0 : found.front();
}

WindowFacts windowFacts(Window window) {
    WindowFacts facts;
    Display* d = hostDisplay();
    XWindowAttributes attributes;
    // Failing here returns the untouched defaults, so exists stays false and every number stays 0.
    if (!d || !window || !XGetWindowAttributes(d, window, &attributes)) return facts;
    facts.exists = true;
    facts.x = attributes.x;
    facts.y = attributes.y;
    facts.width = attributes.width;
    facts.height = attributes.height;
    facts.depth = attributes.depth;
    facts.visual = XVisualIDFromVisual(attributes.visual);
    facts.viewable = attributes.map_state == IsViewable;
    Window root = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The call is made for the parent id alone, but it also allocates the child list, which has to
    // be freed.
    if (XQueryTree(d, window, &root, &facts.parent, &children, &count) && children) XFree(children);
    facts.name = nameOf(d, window);
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(d, window, &hint)) {
        if (hint.res_name) facts.instanceName = hint.res_name;
        if (hint.res_class) facts.className = hint.res_class;
        // Xlib allocated both strings; they have been copied into facts by now.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return facts;
}

}  // namespace host::gui
