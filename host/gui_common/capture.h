// What an editor window showed, as both test hosts read it back (GDI under
// Wine, XGetImage on X11), and the files it is saved as and read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::gui {

// Pixels as 32-bit words 0x00RRGGBB, rows top to bottom with no gap. The top
// byte is always 0, as in a decoded 24-bit bitmap, whatever the window's depth.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    }
};

// Writes a 24-bit bottom-up BMP. Returns false with a reason in error.
bool saveBmp(const Capture& image, const std::string& path, std::string& error);

// A whole file; empty when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace host::gui
