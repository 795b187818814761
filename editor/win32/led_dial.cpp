/*
 * Draws a knob with a lit ring and turns vertical mouse drags into its value. Creation composes
 * two surfaces over the same background crop, one with the knob body and one with the lit image.
 * Each paint mixes them into a third according to the value and copies that to the window. Mouse
 * messages change only the drag state and the capture; they request no repaint, so a new value
 * shows once something else invalidates the window.
 */
#include "editor/win32/led_dial.h"

#include <algorithm>
#include <cstring>

#include "editor/layout.h"

namespace ambrix::editor {

int& CLedDial::windowCounter() const {
    static int liveWindows = 0;
    return liveWindows;
}

void CLedDial::create(HINSTANCE inst, HWND parentWindow, int x, const PixelImage& background,
                      int litImageId) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    arc = LedArc::editorArc();
    if (!buildSurfaces(background, litImageId, x)) return;
    if (width <= 0 || height <= 0) return;
    if (!createWindow(x, kDialTop)) releaseSurfaces();
}

bool CLedDial::buildSurfaces(const PixelImage& background, int litImageId, int x) {
    releaseSurfaces();
    PixelImage body = loadImage(instance, IDB_KNOB_BODY);
    if (body.empty()) return false;
    PixelImage lit = loadImage(instance, litImageId);
    width = body.width;
    height = body.height;
    premultiplyAlpha(body.pixels.data(), body.pixels.size());
    premultiplyAlpha(lit.pixels.data(), lit.pixels.size());
    bodySurface = background.crop(x, kDialTop, width, height);
    // The copy is taken while the surface is still bare background, so both images are composed
    // over the same crop and the surfaces differ only where the images do.
    litSurface = bodySurface;
    composeOver(bodySurface, body);
    composeOver(litSurface, lit);
    paintImage = bodySurface;
    return true;
}

void CLedDial::releaseSurfaces() {
    bodySurface = PixelImage();
    litSurface = PixelImage();
    paintImage = PixelImage();
}

void CLedDial::destroy() {
    destroyWindow();
    arc.tangents.clear();
    arc.tangents.shrink_to_fit();
    releaseSurfaces();
}

void CLedDial::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc) {
        BufferedPaint buffer(dc);
        if (buffer.pixels() && !bodySurface.empty()) {
            paintDial(arc, bodySurface, litSurface, state.value, paintImage);
            const int w = std::min(buffer.width(), paintImage.width);
            const int h = std::min(buffer.height(), paintImage.height);
            for (int row = 0; row < h; ++row) {
                // Rows are copied one by one because the widths may differ: with a buffer 90 wide
                // and an image 101 wide, row 2 is read from pixel 202, written at pixel 180 and
                // cut to 90 pixels.
                std::memcpy(buffer.pixels() + std::size_t(row) * buffer.width(),
                            &paintImage.pixels[std::size_t(row) * paintImage.width],
                            std::size_t(w) * sizeof(Pixel));
            }
        }
    }
    EndPaint(window, &ps);
    state.paintedValue = state.value;
}

bool CLedDial::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The key flags come with the mouse message: the modifiers acted on are
    // the ones held when the event happened.
    const int row = static_cast<short>(HIWORD(lParam));
    switch (message) {
        case WM_PAINT: paint(); break;
        case WM_LBUTTONDOWN:
            if (state.press(row, (wParam & MK_CONTROL) != 0)) SetCapture(window);
            break;
        case WM_MOUSEMOVE: state.move(row, (wParam & MK_SHIFT) != 0); break;
        case WM_LBUTTONUP:
            state.release();
            // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so state.release() runs a
            // second time; the test leaves another window's capture alone.
            if (GetCapture() == window) ReleaseCapture();
            break;
        case WM_CAPTURECHANGED:
            // Another window took the mouse (a host dialog, say): the drag
            // would otherwise go on with the next pass of the pointer.
            if (reinterpret_cast<HWND>(lParam) != window) state.release();
            break;
        default: return false;
    }
    result = 1;
    return true;
}

}  // namespace ambrix::editor
