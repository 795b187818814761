#include "host/editor_host_x11/window_capture.h"

#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>

#include "host/editor_host_x11/x_display.h"

namespace host::gui {

namespace {

// The 8-bit channel a visual's mask selects (masks of 8 contiguous bits, as
// every TrueColor visual of the test display has).
std::uint32_t channelOf(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    return static_cast<std::uint32_t>((pixel & mask) >> shift) & 0xFFu;
}

}  // namespace

Capture captureWindow(Window window) {
    Capture result;
    Display* d = hostDisplay();
    XWindowAttributes attributes;
    if (!d || !window || !XGetWindowAttributes(d, window, &attributes)) return result;
    if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return result;
    // A window that vanishes between the two requests gives a BadMatch, which
    // the host's error handler takes, and a null image.
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return result;
    const unsigned long red = attributes.visual->red_mask;
    const unsigned long green = attributes.visual->green_mask;
    const unsigned long blue = attributes.visual->blue_mask;
    result.width = image->width;
    result.height = image->height;
    result.pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    // Waits poll captures every few milliseconds: 32-bit words in the
    // machine's order with the usual masks are copied directly.
    const bool plainWords = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            red == 0xFF0000ul && green == 0xFF00ul && blue == 0xFFul;
    for (int y = 0; y < image->height; ++y) {
        if (plainWords) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
            std::uint32_t* out = &result.pixels[static_cast<std::size_t>(y) * image->width];
            for (int x = 0; x < image->width; ++x) out[x] = row[x] & 0x00FFFFFFu;
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            result.pixels[static_cast<std::size_t>(y) * image->width + x] =
                (channelOf(p, red) << 16) | (channelOf(p, green) << 8) | channelOf(p, blue);
        }
    }
    XDestroyImage(image);
    return result;
}

}  // namespace host::gui
