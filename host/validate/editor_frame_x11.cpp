// The X11 frame, through libX11 loaded when first needed: the validator links
// no window system, so that on a machine without X every check but the
// editor ones still runs. The few Xlib entry points it calls are declared
// here, as the protocol library exports them.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/validate/editor_frame.h"

namespace host::validate {

namespace {

struct Display;
using Window = unsigned long;
// Xlib's XEvent is a union of 24 longs; the frame reads none of it.
struct Event {
    long storage[24];
};
using ErrorHandler = int (*)(Display*, void*);

// Room for editors up to 1200 x 900 pixels, as on Windows.
constexpr unsigned kFrameWidth = 1240;
constexpr unsigned kFrameHeight = 960;

struct Xlib {
    std::string problem;  // "" when every entry point below was found
    Display* (*openDisplay)(const char*);
    int (*closeDisplay)(Display*);
    Window (*defaultRootWindow)(Display*);
    Window (*createSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                 unsigned long, unsigned long);
    int (*mapWindow)(Display*, Window);
    int (*destroyWindow)(Display*, Window);
    int (*storeName)(Display*, Window, const char*);
    int (*pending)(Display*);
    int (*nextEvent)(Display*, Event*);
    int (*sync)(Display*, int);
    int (*flush)(Display*);
    int (*clearArea)(Display*, Window, int, int, unsigned, unsigned, int);
    int (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned*);
    int (*free)(void*);
    ErrorHandler (*setErrorHandler)(ErrorHandler);
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Xlib loadXlib() {
    Xlib x{};
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        x.problem = "no X library (libX11.so.6 cannot be loaded)";
        return x;
    }
    const bool all =
        resolve(library, "XOpenDisplay", x.openDisplay) &&
        resolve(library, "XCloseDisplay", x.closeDisplay) &&
        resolve(library, "XDefaultRootWindow", x.defaultRootWindow) &&
        resolve(library, "XCreateSimpleWindow", x.createSimpleWindow) &&
        resolve(library, "XMapWindow", x.mapWindow) &&
        resolve(library, "XDestroyWindow", x.destroyWindow) &&
        resolve(library, "XStoreName", x.storeName) && resolve(library, "XPending", x.pending) &&
        resolve(library, "XNextEvent", x.nextEvent) && resolve(library, "XSync", x.sync) &&
        resolve(library, "XFlush", x.flush) && resolve(library, "XClearArea", x.clearArea) &&
        resolve(library, "XQueryTree", x.queryTree) && resolve(library, "XFree", x.free) &&
        resolve(library, "XSetErrorHandler", x.setErrorHandler);
    if (!all) x.problem = "the X library (libX11.so.6) lacks an Xlib function";
    return x;  // the library stays loaded: plug-ins use it too
}

const Xlib& xlib() {
    static const Xlib x = loadXlib();
    return x;
}

Display* display(void* connection) { return static_cast<Display*>(connection); }
Window windowId(void* window) {
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
}

// Xlib's default error handler ends the process. The frame's own requests
// about the plug-in's windows (which its threads may destroy at any moment)
// run with this one instead; the handler is the process's, so it is put back
// at once.
int ignoreError(Display*, void*) { return 0; }

void collectDescendants(const Xlib& x, Display* d, Window parent, std::vector<Window>& out) {
    Window root = 0, itsParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!x.queryTree(d, parent, &root, &itsParent, &children, &count)) return;
    const std::vector<Window> these(children, children + count);
    if (children) x.free(children);
    for (Window child : these) {
        out.push_back(child);
        collectDescendants(x, d, child, out);
    }
}

std::vector<Window> descendants(const Xlib& x, Display* d, Window frame) {
    std::vector<Window> out;
    x.sync(d, 0);
    const ErrorHandler previous = x.setErrorHandler(ignoreError);
    collectDescendants(x, d, frame, out);
    x.sync(d, 0);
    x.setErrorHandler(previous);
    return out;
}

// An X server refuses connections for a moment while it resets, as it does
// when its last client leaves: a few tries, a tenth of a second apart.
Display* connect(const Xlib& x) {
    constexpr int kTries = 10;
    for (int i = 0;; ++i) {
        if (Display* d = x.openDisplay(nullptr)) return d;
        if (i + 1 == kTries) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

std::string windowSystemProblem() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "no X display (DISPLAY is not set)";
    const Xlib& x = xlib();
    if (!x.problem.empty()) return x.problem;
    Display* d = connect(x);
    if (!d) return std::string("cannot connect to the X display '") + name + "'";
    x.closeDisplay(d);
    return "";
}

EditorFrame::EditorFrame() {
    whyNone = windowSystemProblem();
    if (!whyNone.empty()) return;
    const Xlib& x = xlib();
    Display* d = connect(x);
    if (!d) {
        whyNone = "cannot connect to the X display";
        return;
    }
    const Window frame =
        x.createSimpleWindow(d, x.defaultRootWindow(d), 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0);
    x.storeName(d, frame, "validate");
    x.mapWindow(d, frame);
    x.sync(d, 0);
    connection = d;
    window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame));
    pump(0);
}

EditorFrame::~EditorFrame() {
    if (!connection) return;
    const Xlib& x = xlib();
    x.destroyWindow(display(connection), windowId(window));
    x.sync(display(connection), 0);
    x.closeDisplay(display(connection));
}

void EditorFrame::pump(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (connection) {
            const Xlib& x = xlib();
            Event event;
            while (x.pending(display(connection)) > 0) x.nextEvent(display(connection), &event);
        }
        if (Clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EditorFrame::repaint() {
    if (!connection) return;
    const Xlib& x = xlib();
    Display* d = display(connection);
    const ErrorHandler previous = x.setErrorHandler(ignoreError);
    x.clearArea(d, windowId(window), 0, 0, 0, 0, 1);
    for (Window w : descendants(x, d, windowId(window))) x.clearArea(d, w, 0, 0, 0, 0, 1);
    x.sync(d, 0);
    x.setErrorHandler(previous);
}

int EditorFrame::descendantCount() const {
    if (!connection) return 0;
    return static_cast<int>(descendants(xlib(), display(connection), windowId(window)).size());
}

}  // namespace host::validate
