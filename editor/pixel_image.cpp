/*
 * Decodes bitmap bytes into top-down pixel words, and crops and layers such images.
 * decodeBitmapFile strips the file header and hands the rest to decodeBitmap, which checks format
 * and length before it allocates the image. Decoded colours are not yet multiplied by alpha, so an
 * image with alpha has to go through premultiplyAlpha before composeOver takes it as a source.
 */
#include "editor/pixel_image.h"


namespace ambrix::editor {

namespace {

std::uint32_t readU32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first, because 128 or more shifted by 24 does not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint32_t kRgb = 0;        // uncompressed
constexpr std::uint32_t kBitFields = 3;  // uncompressed with colour masks
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;
// Anything larger would be a mistake in our own resources, not an image.
constexpr std::int64_t kMaxSide = 16384;

}  // namespace

PixelImage PixelImage::crop(int x, int y, int w, int h) const {
    PixelImage out(w, h);
    for (int row = 0; row < h; ++row) {
        // The origin may be negative: with x = -2 the first two columns keep the constructor's 0
        // and the third takes source column 0.
        const int sy = y + row;
        if (sy < 0 || sy >= height) continue;
        for (int col = 0; col < w; ++col) {
            const int sx = x + col;
            if (sx >= 0 && sx < width) out.at(col, row) = at(sx, sy);
        }
    }
    return out;
}

void composeOver(PixelImage& dst, const PixelImage& src, int x, int y) {
    for (int row = 0; row < src.height; ++row) {
        const int dy = y + row;
        if (dy < 0 || dy >= dst.height) continue;
        for (int col = 0; col < src.width; ++col) {
            const int dx = x + col;
            if (dx < 0 || dx >= dst.width) continue;
            // The source colour is added in full, so it must be premultiplied: 100 at alpha 128
            // over 200 gives 100 + (200 x 127 + 127) / 255 = 200.
            dst.at(dx, dy) = composedOver(src.at(col, row), dst.at(dx, dy));
        }
    }
}

PixelImage decodeBitmap(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kInfoHeaderSize) return {};
    const std::uint32_t headerSize = readU32(data);
    if (headerSize < kInfoHeaderSize || headerSize > size) return {};
    const std::int32_t width = static_cast<std::int32_t>(readU32(data + 4));
    const std::int32_t rawHeight = static_cast<std::int32_t>(readU32(data + 8));
    const unsigned bits = readU16(data + 14);
    const std::uint32_t compression = readU32(data + 16);
    const std::uint32_t usedColours = readU32(data + 32);
    if (width <= 0 || width > kMaxSide || rawHeight == 0) return {};
    const bool topDown = rawHeight < 0;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart; it
    // becomes 2147483648 and fails the limit below.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (height > kMaxSide) return {};
    if (!((bits == 24 && compression == kRgb) ||
          (bits == 32 && (compression == kRgb || compression == kBitFields))))
        return {};

    std::size_t offset = headerSize;
    if (compression == kBitFields) {
        // Masks follow a 40-byte header; longer headers hold them inside.
        if (headerSize == kInfoHeaderSize) {
            if (size < offset + 12) return {};
            offset += 12;
        }
        const std::uint8_t* masks = data + kInfoHeaderSize;
        // Only the channel order of Pixel itself is accepted, because 32-bit rows are copied as
        // whole words without rearranging.
        if (readU32(masks) != 0x00FF0000u || readU32(masks + 4) != 0x0000FF00u ||
            readU32(masks + 8) != 0x000000FFu)
            return {};
    }
    offset += static_cast<std::size_t>(usedColours) * 4;  // a palette, pointless here but legal

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31)
    // / 32 x 4 = 16.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // The first test keeps the subtraction from wrapping. Every row needs its full stride, so data
    // lacking just the last row's padding is rejected too.
    if (offset > size || (size - offset) / stride < static_cast<std::size_t>(height)) return {};

    PixelImage image(width, static_cast<int>(height));
    for (int y = 0; y < image.height; ++y) {
        // Bottom-up data stores the lowest row first: with height 3, image row 0 comes from file
        // row 2.
        const int fileRow = topDown ? y : image.height - 1 - y;
        const std::uint8_t* row = data + offset + static_cast<std::size_t>(fileRow) * stride;
        for (int x = 0; x < width; ++x) {
            if (bits == 32) {
                image.at(x, y) = readU32(row + 4 * x);
            } else {
                const std::uint8_t* p = row + 3 * x;
                // The file stores blue, green, red, so p[2] is red.
                image.at(x, y) = makePixel(0, p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

PixelImage decodeBitmapFile(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') return {};
    // The file header's own pixel offset is not consulted; rows must directly follow the info
    // header and any masks or palette.
    return decodeBitmap(data + kFileHeaderSize, size - kFileHeaderSize);
}

}  // namespace ambrix::editor
