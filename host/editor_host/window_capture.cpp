/*
 * Copies a window's client area into a 32-bit memory bitmap and hands the pixels back as a
 * Capture, top row first. Any failure on the way leaves the Capture as it was constructed, because
 * its size and pixels are filled in only after the copy succeeded.
 */
#include "host/editor_host/window_capture.h"

namespace host::gui {

Capture captureWindow(HWND window) {
    Capture result;
    RECT client;
    if (!IsWindow(window) || !GetClientRect(window, &client)) return result;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return result;

    HDC windowDc = GetDC(window);
    if (windowDc == nullptr) return result;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memoryDc = section != nullptr ? CreateCompatibleDC(windowDc) : nullptr;
    if (memoryDc != nullptr) {
        HGDIOBJ initial = SelectObject(memoryDc, section);
        if (BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY)) {
            // GDI may batch drawing calls, so the copy must be flushed before the bitmap's memory
            // is read directly.
            GdiFlush();
            const auto* words = static_cast<const std::uint32_t*>(bits);
            result.width = width;
            result.height = height;
            result.pixels.assign(words, words + static_cast<std::size_t>(width) * height);
            // The top byte of a BI_RGB pixel carries no colour; clearing it lets pixels be
            // compared as 0x00RRGGBB.
            for (std::uint32_t& p : result.pixels) p &= 0x00FFFFFFu;
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the initial
        // one goes back first.
        SelectObject(memoryDc, initial);
        DeleteDC(memoryDc);
    }
    if (section != nullptr) DeleteObject(section);
    ReleaseDC(window, windowDc);
    return result;
}

}  // namespace host::gui
