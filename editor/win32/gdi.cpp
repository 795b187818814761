/*
 * Moves finished pixel images between the module's resources, GDI bitmaps and device contexts.
 * loadImage decodes a resource, createPixelBitmap turns pixels into a bitmap with directly
 * writable words, and copyPixels sends a block to a device without a bitmap in between.
 * MemorySurface holds the bitmap being drawn on, and BufferedPaint combines the two for off-screen
 * painting. Failures come back as empty images, null handles or false, and the drawing calls skip
 * null arguments.
 */
#include "editor/win32/gdi.h"

#include <algorithm>
#include <cstring>

namespace ambrix::editor {

PixelImage loadImage(HINSTANCE instance, int resourceId) {
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(2));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return decodeBitmap(static_cast<const std::uint8_t*>(data), SizeofResource(instance, found));
}

namespace {

BITMAPINFO topDownInfo(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so that row 0 is the top one as in
    // PixelImage.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

HBITMAP createPixelBitmap(HDC reference, int width, int height, Pixel** bits) {
    if (bits) *bits = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    BITMAPINFO info = topDownInfo(width, height);
    void* words = nullptr;
    HBITMAP bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &words, nullptr, 0);
    if (!bitmap || !words) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    // The words belong to the bitmap and vanish with it, so this pointer must not be used after
    // DeleteObject.
    if (bits) *bits = static_cast<Pixel*>(words);
    return bitmap;
}

HBITMAP createPixelBitmap(HDC reference, const PixelImage& image, Pixel** bits) {
    Pixel* words = nullptr;
    HBITMAP bitmap = createPixelBitmap(reference, image.width, image.height, &words);
    // Rows of 32-bit pixels need no padding, so one copy does: 679 x 251 pixels are 170429 words.
    // An empty image never gets here, since its zero size yields no bitmap.
    if (bitmap) std::memcpy(words, image.pixels.data(), image.pixels.size() * sizeof(Pixel));
    if (bits) *bits = words;
    return bitmap;
}

void copyPixels(HDC target, int x, int y, const PixelImage& image, int srcX, int srcY, int w,
                int h) {
    if (!target || image.empty()) return;
    // What is cut off on the left or top also shifts the target: srcX = -3 with w = 10 copies
    // columns 0 to 6 to x + 3.
    const int left = std::max(srcX, 0), top = std::max(srcY, 0);
    const int right = std::min(srcX + w, image.width), bottom = std::min(srcY + h, image.height);
    if (left >= right || top >= bottom) return;
    // Handing the device only the rows wanted keeps the top-down addressing
    // simple: the block's first row becomes the bitmap's row 0.
    BITMAPINFO info = topDownInfo(image.width, bottom - top);
    SetDIBitsToDevice(target, x + (left - srcX), y + (top - srcY), right - left, bottom - top,
                      left, 0, 0, bottom - top, &image.pixels[std::size_t(top) * image.width],
                      &info, DIB_RGB_COLORS);
}

bool MemorySurface::create(HDC compatibleWith) {
    release();
    context = CreateCompatibleDC(compatibleWith);
    if (!context) return false;
    initialBitmap = GetCurrentObject(context, OBJ_BITMAP);
    return true;
}

void MemorySurface::select(HBITMAP bitmap) {
    // Only the bitmap selected at release time is deleted; one replaced by a later select()
    // remains the caller's to free.
    if (context && bitmap) SelectObject(context, bitmap);
}

void MemorySurface::restoreInitial() {
    if (context && initialBitmap) SelectObject(context, initialBitmap);
}

void MemorySurface::release() {
    if (!context) return;
    HGDIOBJ current = GetCurrentObject(context, OBJ_BITMAP);
    if (current && current != initialBitmap) {
        // GDI does not delete a bitmap while it is selected into a device context, so the initial
        // one goes back in first.
        SelectObject(context, initialBitmap);
        DeleteObject(current);
    }
    DeleteDC(context);
    context = nullptr;
    initialBitmap = nullptr;
}

BufferedPaint::BufferedPaint(HDC target) : target(target) {
    if (!target || !surface.create(target)) return;
    GetClipBox(target, &clip);
    // Sized from the origin, not from the clip's corner: a clip box of (10, 20) to (110, 70) gives
    // a 110 x 70 image, of which the destructor copies 100 x 50. If this fails, pixels() is null
    // and nothing is copied.
    backBitmap = createPixelBitmap(target, clip.right, clip.bottom, &bits);
    surface.select(backBitmap);
}

BufferedPaint::~BufferedPaint() {
    if (backBitmap && target) {
        BitBlt(target, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top,
               surface.dc(), clip.left, clip.top, SRCCOPY);
    }
    surface.release();  // deletes the back bitmap
}

}  // namespace ambrix::editor
