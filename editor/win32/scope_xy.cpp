/*
 * Keeps a working image that the owner draws into and a bitmap that holds what the window shows.
 * refresh() copies the first to the second, fades the first and asks for a repaint. Painting only
 * copies the bitmap to the screen, so uncovering the window does not advance the fade.
 */
#include "editor/win32/scope_xy.h"

#include <cstring>

namespace ambrix::editor {

int& CScopeXY::windowCounter() const {
    static int liveWindows = 0;
    return liveWindows;
}

void CScopeXY::create(HINSTANCE inst, HWND parentWindow, int imageId, int x, int y, int plotWidth,
                      int plotHeight, float scale, unsigned fade) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    releaseBuffers();
    const PixelImage background = loadImage(instance, imageId);
    width = background.width;
    height = background.height;
    if (width > 0 && height > 0) {
        HDC reference = GetDC(parent);
        if (surface.create(reference)) {
            surface.select(createPixelBitmap(reference, width, height, &surfaceBits));
        }
        ReleaseDC(parent, reference);
        // surfaceBits stays null when the surface or its bitmap could not be made; scope then
        // stays empty, and the check below releases what was built.
        if (surfaceBits) scope.create(background, plotWidth, plotHeight, scale, fade);
    }
    if (width <= 0 || height <= 0 || scope.empty()) {
        releaseBuffers();
        return;
    }
    if (createWindow(x, y)) {
        refresh();
    } else {
        releaseBuffers();
    }
}

void CScopeXY::releaseBuffers() {
    surface.release();
    // The pointer leads into the surface's bitmap, so it is cleared together with it; refresh()
    // tests it before writing.
    surfaceBits = nullptr;
    scope.release();
}

void CScopeXY::destroy() {
    destroyWindow();
    releaseBuffers();
}

void CScopeXY::refresh() {
    if (!scope.empty() && surfaceBits) {
        const PixelImage& image = scope.image();
        GdiFlush();  // GDI may still be reading the bitmap for the last paint
        std::memcpy(surfaceBits, image.pixels.data(), image.pixels.size() * sizeof(Pixel));
        scope.fade();
    }
    invalidate(true);
}

bool CScopeXY::handleMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc && surface.dc()) BitBlt(dc, 0, 0, width, height, surface.dc(), 0, 0, SRCCOPY);
    EndPaint(window, &ps);
    result = 1;
    return true;
}

}  // namespace ambrix::editor
