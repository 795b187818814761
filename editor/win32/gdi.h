// The editor's GDI toolkit: one owner per device context and bitmap, images
// loaded from the module's resources, and plain copies of pixel images to a
// device. All pixel arithmetic happens in pixel images (editor/pixels.h);
// GDI only moves finished pixels. User-interface thread.
#pragma once

#include "editor/pixel_image.h"
#include "platform/windows_api.h"

namespace ambrix::editor {

// A bitmap resource of the module, decoded to pixel words (straight alpha,
// not yet premultiplied); empty when it is missing or unreadable.
PixelImage loadImage(HINSTANCE instance, int resourceId);

// A 32-bit top-down device-independent bitmap holding a copy of image, and
// the address of its pixel words (null on failure, as is the handle). The
// caller owns the bitmap (a MemorySurface, or DeleteObject).
HBITMAP createPixelBitmap(HDC reference, int width, int height, Pixel** bits);
HBITMAP createPixelBitmap(HDC reference, const PixelImage& image, Pixel** bits = nullptr);

// Copies the w x h block at (srcX, srcY) of image to (x, y) of the device,
// clipped to the image; nothing for an empty image.
void copyPixels(HDC target, int x, int y, const PixelImage& image, int srcX, int srcY, int w,
                int h);

// A memory device context that owns whatever bitmap is selected into it when
// it is released. Borrowers of a bitmap select it and give the initial one
// back (restoreInitial) before the release.
class MemorySurface {
public:
    MemorySurface() = default;
    explicit MemorySurface(HDC compatibleWith) { create(compatibleWith); }
    ~MemorySurface() { release(); }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    // Makes the device context (releasing any previous one) and records its
    // initial bitmap; false when it could not be made.
    bool create(HDC compatibleWith);
    // Selects bitmap, which from now on belongs to the surface unless the
    // caller calls restoreInitial before the release.
    void select(HBITMAP bitmap);
    void restoreInitial();
    // Deletes the selected bitmap if it is not the initial one, then the
    // device context. Harmless when already released.
    void release();

    HDC dc() const { return context; }

private:
    HDC context = nullptr;
    HGDIOBJ initialBitmap = nullptr;
};

// Flicker-free painting: an off-screen image that covers the window from its
// origin to the far corner of the target's clip box, so drawing uses window
// coordinates; the destructor copies the clip box to the target.
class BufferedPaint {
public:
    explicit BufferedPaint(HDC target);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;

    HDC dc() const { return surface.dc(); }
    // The back image's pixel words (width x height, top-down), or null.
    Pixel* pixels() const { return bits; }
    int width() const { return clip.right; }
    int height() const { return clip.bottom; }

private:
    MemorySurface surface;
    HBITMAP backBitmap = nullptr;
    Pixel* bits = nullptr;
    RECT clip = {0, 0, 0, 0};
    HDC target;
};

}  // namespace ambrix::editor
