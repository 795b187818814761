// The X client library, loaded when the first editor opens rather than
// linked: the plug-in then loads and renders on a machine that has no X at
// all (a render farm), and costs a process without a display nothing. The
// protocol library (XCB) rather than Xlib: a connection of our own is safe
// from any thread without the process calling XInitThreads, and a failed
// request (a parent window the host has just destroyed) comes back as an
// event on that connection instead of reaching Xlib's process-wide error
// handler, whose default ends the process.
#pragma once

#include <xcb/xcb.h>

namespace ambrix::editor::x11 {

#define AMBRIX_XCB_FUNCTIONS(X)              \
    X(xcb_connect)                           \
    X(xcb_disconnect)                        \
    X(xcb_connection_has_error)              \
    X(xcb_get_setup)                         \
    X(xcb_get_file_descriptor)               \
    X(xcb_get_maximum_request_length)        \
    X(xcb_generate_id)                       \
    X(xcb_flush)                             \
    X(xcb_poll_for_event)                    \
    X(xcb_request_check)                     \
    X(xcb_setup_roots_iterator)              \
    X(xcb_screen_next)                       \
    X(xcb_screen_allowed_depths_iterator)    \
    X(xcb_depth_next)                        \
    X(xcb_depth_visuals_iterator)            \
    X(xcb_visualtype_next)                   \
    X(xcb_setup_pixmap_formats)              \
    X(xcb_setup_pixmap_formats_length)       \
    X(xcb_get_geometry)                      \
    X(xcb_get_geometry_reply)                \
    X(xcb_get_window_attributes)             \
    X(xcb_get_window_attributes_reply)       \
    X(xcb_get_input_focus)                   \
    X(xcb_get_input_focus_reply)             \
    X(xcb_create_window_checked)             \
    X(xcb_destroy_window)                    \
    X(xcb_map_window)                        \
    X(xcb_change_property)                   \
    X(xcb_create_gc)                         \
    X(xcb_free_gc)                           \
    X(xcb_put_image)

struct XcbLibrary {
#define AMBRIX_XCB_POINTER(name) decltype(&::name) name = nullptr;
    AMBRIX_XCB_FUNCTIONS(AMBRIX_XCB_POINTER)
#undef AMBRIX_XCB_POINTER

    // The library with every function found, or null when there is none
    // (loaded once per process and kept: unloading a library that may have
    // threads or keys of its own is never safe).
    static const XcbLibrary* load();
};

}  // namespace ambrix::editor::x11
