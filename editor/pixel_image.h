// A plain image of 32-bit pixel words (see pixels.h), rows top to bottom with
// no gap, and the decoder of the bitmaps the module carries as resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/pixels.h"

namespace ambrix::editor {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // width x height words

    PixelImage() = default;
    PixelImage(int w, int h, Pixel fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    bool empty() const { return width <= 0 || height <= 0; }
    Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // The w x h rectangle at (x, y); parts outside this image come out as 0.
    PixelImage crop(int x, int y, int w, int h) const;
};

// Composes a premultiplied image over dst at (x, y), source-over, clipped to dst.
void composeOver(PixelImage& dst, const PixelImage& src, int x = 0, int y = 0);

// Decodes a device-independent bitmap as a BITMAP resource holds it: an info
// header (40 bytes or a longer version) followed by the pixel rows, 24 or 32
// bits per pixel, uncompressed (32-bit also with the standard bit fields),
// bottom-up or top-down. 24-bit pixels get alpha 0. Anything else, or data
// shorter than its header promises, gives an empty image.
PixelImage decodeBitmap(const std::uint8_t* data, std::size_t size);

// The same for a whole .bmp file (a 14-byte file header, then the bitmap).
PixelImage decodeBitmapFile(const std::uint8_t* data, std::size_t size);

}  // namespace ambrix::editor
