/*
 * Owns one X connection and one window inside a given parent, reports the window's events through
 * PanelEvents and copies panel images into it. open connects, accepts only a parent whose pixel
 * layout matches the panel's, then creates the window unmapped; show maps it. put converts an area
 * of the image into staging and sends it in bands small enough for the server. Requests are
 * buffered, so the owner calls flush before it waits. close returns everything to the unopened
 * state and also serves open's failure paths.
 */
#include "editor/x11/panel_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ambrix::editor::x11 {

namespace {

constexpr char kWindowName[] = "AmbrixWnd";
// WM_CLASS holds the instance name and the class name, each terminated.
constexpr char kWindowClass[] = "AmbrixWnd\0AmbrixWndClass";

// put copies colour bits without rearranging them, so parentFits insists on a visual with exactly
// these masks.
constexpr std::uint32_t kRedMask = 0x00FF0000u;
constexpr std::uint32_t kGreenMask = 0x0000FF00u;
constexpr std::uint32_t kBlueMask = 0x000000FFu;
constexpr std::uint8_t kPanelBitsPerPixel = 32;
// A depth-32 visual reads the top byte as opacity; ours carries no meaning.
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kColourBits = 0x00FFFFFFu;
// The request header of a put image, in bytes.
constexpr int kPutImageHeader = 24;

// Structure notification brings the destroy event that tells us the window went with its parent.
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint8_t kLeftButton = 1;

// xcb hands out replies from malloc, so they must go back through free, not delete.
template <class Reply>
struct ReplyDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};

}  // namespace

bool PanelWindow::open(const XcbLibrary& library, std::uint32_t parent, int w, int h) {
    // A window left from an earlier open is dropped first; otherwise its connection would leak.
    close();
    xcb = &library;
    width = w;
    height = h;
    // Without DISPLAY this fails at once; it never waits for a server.
    connection = xcb->xcb_connect(nullptr, nullptr);
    if (!connection || xcb->xcb_connection_has_error(connection) || !parentFits(parent)) {
        close();
        return false;
    }

    window = xcb->xcb_generate_id(connection);
    // Copied from the parent: its depth and visual, and so its colormap and
    // border. No background: every exposure is painted from the panel.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, kEventMask};
    const xcb_void_cookie_t made = xcb->xcb_create_window_checked(
        connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<std::uint16_t>(w),
        static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // Checking waits for the server's answer, so a refused window is known here and not later as a
    // stray error event.
    if (xcb_generic_error_t* error = xcb->xcb_request_check(connection, made)) {
        std::free(error);
        // The id names no window on the server, so close() must not ask to destroy it.
        window = 0;
        close();
        return false;
    }
    xcb->xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                             XCB_ATOM_STRING, 8, sizeof(kWindowName) - 1, kWindowName);
    // The size counts both terminators, 9 + 1 + 14 + 1 = 25 bytes, while the plain name above
    // leaves its terminator out.
    xcb->xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                             XCB_ATOM_STRING, 8, sizeof(kWindowClass), kWindowClass);
    gc = xcb->xcb_generate_id(connection);
    const std::uint32_t gcValues[] = {0};
    xcb->xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    // Servers without big requests take about 256 KB per request, less than
    // the whole panel: the image goes in bands of rows.
    const long maxBytes = static_cast<long>(xcb->xcb_get_maximum_request_length(connection)) * 4;
    // The limit is in units of four bytes. With 65535 units and a 679-pixel width, (262140 - 24) /
    // 2716 gives 96 rows, so a height of 251 takes bands of 96, 96 and 59. The clamp keeps at
    // least one row, without which put's loop would not advance.
    rowsPerRequest = static_cast<int>(
        std::clamp((maxBytes - kPutImageHeader) / (static_cast<long>(w) * 4), 1L, long(h)));
    staging.assign(std::size_t(w) * rowsPerRequest, 0);
    return true;
}

// Checks that panel pixels can be sent to the parent's kind of window unchanged, and sets depth,
// which put needs later. Each query waits for its reply.
bool PanelWindow::parentFits(std::uint32_t parent) {
    const xcb_setup_t* setup = xcb->xcb_get_setup(connection);
    // put sends its 32-bit words as they lie in memory, which on a little-endian machine is least
    // significant byte first.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;

    std::unique_ptr<xcb_get_geometry_reply_t, ReplyDeleter<xcb_get_geometry_reply_t>> geometry(
        xcb->xcb_get_geometry_reply(connection, xcb->xcb_get_geometry(connection, parent),
                                    nullptr));
    std::unique_ptr<xcb_get_window_attributes_reply_t,
                    ReplyDeleter<xcb_get_window_attributes_reply_t>>
        attributes(xcb->xcb_get_window_attributes_reply(
            connection, xcb->xcb_get_window_attributes(connection, parent), nullptr));
    if (!geometry || !attributes) return false;  // no such window
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return false;
    depth = geometry->depth;
    if (depth != 24 && depth != 32) return false;

    bool pixelsFit = false;
    const xcb_format_t* formats = xcb->xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb->xcb_setup_pixmap_formats_length(setup); ++i) {
        // Depth counts the meaningful bits, not the storage: a depth of 24 may be stored in 24 or
        // 32 bits per pixel, and only 32 matches staging.
        if (formats[i].depth == depth) pixelsFit = formats[i].bits_per_pixel == kPanelBitsPerPixel;
    }
    if (!pixelsFit) return false;

    for (xcb_screen_iterator_t screen = xcb->xcb_setup_roots_iterator(setup); screen.rem;
         xcb->xcb_screen_next(&screen)) {
        // The attributes give only the visual's id; its class and masks are found by walking the
        // parent's own screen, then the depth, then the visuals.
        if (screen.data->root != geometry->root) continue;
        for (xcb_depth_iterator_t d = xcb->xcb_screen_allowed_depths_iterator(screen.data); d.rem;
             xcb->xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (xcb_visualtype_iterator_t v = xcb->xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb->xcb_visualtype_next(&v)) {
                if (v.data->visual_id != attributes->visual) continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       v.data->red_mask == kRedMask && v.data->green_mask == kGreenMask &&
                       v.data->blue_mask == kBlueMask;
            }
        }
    }
    return false;
}

// The focus itself is of no interest; the request merely forces a round trip.
void PanelWindow::sync() {
    // A reply comes only after everything asked before it is done.
    std::free(xcb->xcb_get_input_focus_reply(connection, xcb->xcb_get_input_focus(connection),
                                             nullptr));
}

// Returns only after the server has handled the map request, so the editor reports itself shown
// after that.
void PanelWindow::show() {
    if (!window) return;
    xcb->xcb_map_window(connection, window);
    sync();
}

// Safe on a window never opened or only partly opened: each id is released only if it was set. The
// connection goes last, since the other requests travel over it.
void PanelWindow::close() {
    if (connection) {
        if (gc) xcb->xcb_free_gc(connection, gc);
        if (window) xcb->xcb_destroy_window(connection, window);
        // Disconnecting frees whatever the server still holds for us anyway;
        // the explicit requests keep the order clean for other clients.
        xcb->xcb_flush(connection);
        xcb->xcb_disconnect(connection);
    }
    connection = nullptr;
    window = 0;
    gc = 0;
    staging.clear();
    staging.shrink_to_fit();
}

int PanelWindow::descriptor() const {
    // poll ignores a negative descriptor, so -1 is harmless there.
    return connection ? xcb->xcb_get_file_descriptor(connection) : -1;
}

bool PanelWindow::connected() const {
    return connection && xcb->xcb_connection_has_error(connection) == 0;
}

// Drains the queue without blocking and calls the handlers on the caller's thread. The type is
// masked with 0x7F because the top bit only marks events another client sent.
void PanelWindow::dispatch(PanelEvents& events) {
    if (!connection) return;
    while (xcb_generic_event_t* event = xcb->xcb_poll_for_event(connection)) {
        // Errors (response type 0) are answers to requests on a window that
        // has just gone with its parent: nothing to do but stop drawing, which
        // its destroy notification tells us.
        switch (event->response_type & 0x7F) {
            case XCB_EXPOSE: {
                const auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
                // The event has a corner and a size, Rect has edges: x 10 and width 20 become left
                // 10 and right 30.
                events.exposed({e->x, e->y, e->x + e->width, e->y + e->height});
                break;
            }
            case XCB_BUTTON_PRESS: {
                const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
                // The modifiers held when the press happened come with it.
                if (e->detail == kLeftButton)
                    events.pressed(e->event_x, e->event_y, (e->state & XCB_MOD_MASK_CONTROL) != 0);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                events.moved(e->event_x, e->event_y, (e->state & XCB_MOD_MASK_SHIFT) != 0);
                break;
            }
            case XCB_BUTTON_RELEASE: {
                const auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
                if (e->detail == kLeftButton) events.released();
                break;
            }
            case XCB_LEAVE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
                // An ordinary leave is ignored, so a drag may run past the window's edge; only a
                // grab taking the pointer away ends it.
                if (e->mode == XCB_NOTIFY_MODE_GRAB) events.pointerLost();
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                if (e->window == window) {
                    // With the id cleared, put and show do nothing and close() does not destroy
                    // the window a second time.
                    window = 0;
                    events.destroyed();
                }
                break;
            }
            default: break;
        }
        std::free(event);
    }
}

// Clips area to the window and sends it; right and bottom are exclusive.
void PanelWindow::put(const PixelImage& image, const Rect& area) {
    // An image of another size, such as an empty frame, is refused because the row offsets below
    // rely on the window's width.
    if (!window || image.width != width || image.height != height) return;
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = std::min(area.right, width), bottom = std::min(area.bottom, height);
    if (left >= right || top >= bottom) return;
    const int w = right - left;
    const std::uint32_t opacity = depth == 32 ? kOpaque : 0u;
    for (int band = top; band < bottom; band += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, bottom - band);
        for (int row = 0; row < rows; ++row) {
            const Pixel* from = &image.pixels[std::size_t(band + row) * width + left];
            // Rows are packed at the clipped width w, not the window's, as the request expects.
            // Since w never exceeds width and rows never exceeds rowsPerRequest, they fit in
            // staging.
            std::uint32_t* to = &staging[std::size_t(row) * w];
            // At depth 32 a pixel 0x00123456 goes out as 0xFF123456; at depth 24 the top byte
            // stays zero.
            for (int i = 0; i < w; ++i) to[i] = (from[i] & kColourBits) | opacity;
        }
        xcb->xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                           static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(rows),
                           static_cast<std::int16_t>(left), static_cast<std::int16_t>(band), 0,
                           depth, static_cast<std::uint32_t>(std::size_t(w) * rows * 4),
                           reinterpret_cast<const std::uint8_t*>(staging.data()));
    }
}

void PanelWindow::flush() {
    if (connection) xcb->xcb_flush(connection);
}

}  // namespace ambrix::editor::x11
