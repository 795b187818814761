#include "editor/win32/gdi.h"

#include <algorithm>

#include "editor/panel_art.h"
#include "platform/module_instance.h"

namespace ambrix::editor {

PixelImage loadPanelImage(int resourceId) {
    // The DLL's own resources: the host executable's handle would find nothing.
    auto instance = static_cast<HINSTANCE>(platform::moduleInstance);
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(2));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return decodeBitmap(static_cast<const std::uint8_t*>(data), SizeofResource(instance, found));
}

void copyPixels(HDC target, int x, int y, const PixelImage& image, int srcX, int srcY, int w,
                int h) {
    if (!target || image.empty()) return;
    const int left = std::max(srcX, 0), top = std::max(srcY, 0);
    const int right = std::min(srcX + w, image.width), bottom = std::min(srcY + h, image.height);
    if (left >= right || top >= bottom) return;
    // Handing the device only the rows wanted keeps the top-down addressing
    // simple: the block's first row becomes the bitmap's row 0.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -(bottom - top);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(target, x + (left - srcX), y + (top - srcY), right - left, bottom - top,
                      left, 0, 0, bottom - top, &image.pixels[std::size_t(top) * image.width],
                      &info, DIB_RGB_COLORS);
}

}  // namespace ambrix::editor
