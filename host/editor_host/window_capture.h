// What a window shows on the screen, read back through its device context
// (PrintWindow draws nothing under Wine), and written out as a BMP file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::gui {

// Pixels as 32-bit words 0x00RRGGBB, rows top to bottom with no gap. The top
// byte is always 0, as in a decoded 24-bit bitmap.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    }
};

// The whole client area of window; empty when the window is gone or the
// copy fails. Call it after the window had time to paint (pumpMessages).
Capture captureWindow(HWND window);

// Writes a 24-bit bottom-up BMP. Returns false with a reason in error.
bool saveBmp(const Capture& image, const std::string& path, std::string& error);

}  // namespace host::gui
