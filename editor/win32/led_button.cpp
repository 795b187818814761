/*
 * Draws a button from a strip of ready-made frames, one per state, and reports presses to the
 * parent window. create() builds the strip once by laying the button's artwork over a crop of the
 * panel, so a paint is a plain copy of the frame that button.state picks. Changes come from the
 * mouse through handleMessage or from the owner through setState, and only a press sends
 * WM_CONTROL_CHANGED. OptionSelector ties three buttons together so that one is lit.
 */
#include "editor/win32/led_button.h"

#include <algorithm>

namespace ambrix::editor {

int& CLedButton::windowCounter() const {
    // One count for all buttons, toggles and selector options alike, since they share a window
    // class that goes with the last of them.
    static int liveWindows = 0;
    return liveWindows;
}

void CLedButton::create(HINSTANCE inst, HWND parentWindow, const PixelImage& background, int x,
                        int y, int imageId, int controlId) {
    if (window) return;
    instance = inst;
    parent = parentWindow;
    button.controlId = controlId;
    frameCount = kButtonFrames;
    button.setupTransitions();

    frameStrip = PixelImage();
    PixelImage image = loadImage(instance, imageId);
    if (!image.empty()) {
        width = image.width;
        // The image stacks its frames vertically, so a 100-row image with 4 frames gives a button
        // 25 rows high.
        height = image.height / frameCount;
        if (width > 0 && height > 0) {
            // loadImage delivers straight alpha, so the colours are premultiplied before they are
            // composed over the panel.
            premultiplyAlpha(image.pixels.data(), image.pixels.size());
            frameStrip = PixelImage(width, height * frameCount);
            const PixelImage crop = background.crop(x, y, width, height);
            for (int frame = 0; frame < frameCount; ++frame) {
                std::copy(crop.pixels.begin(), crop.pixels.end(),
                          frameStrip.pixels.begin() + std::size_t(frame) * crop.pixels.size());
            }
            composeOver(frameStrip, image);
        }
    }
    // Without artwork no window is made, but the object stays usable: setState still records the
    // state and invalidate does nothing.
    if (width <= 0 || height <= 0 || frameStrip.empty()) return;
    if (createWindow(x, y)) {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    } else {
        frameStrip = PixelImage();
    }
}

void CLedButton::destroy() {
    destroyWindow();
    frameStrip = PixelImage();
}

void CLedButton::setState(int newState) {
    // The mask keeps the state within 0 to 3, as it selects the row to paint from: state 2 at
    // height 25 starts at row 50.
    button.state = newState & 3;
    invalidate(true);
}

bool CLedButton::handleMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            copyPixels(dc, 0, 0, frameStrip, 0, button.state * height, width, height);
            EndPaint(window, &ps);
            break;
        }
        case WM_LBUTTONDOWN:
            // A button with id 0 takes clicks without reacting to them.
            if (button.controlId == 0) break;
            // The parent handles the change before the capture and may change
            // the state meanwhile (a selector does); the release works from there.
            if (button.press()) {
                SendMessageA(parent, WM_CONTROL_CHANGED, static_cast<WPARAM>(button.controlId),
                             static_cast<LPARAM>(button.state));
            }
            // The parent's handling may have closed the editor, which destroys this window and
            // sets it to null. The capture makes the button-up arrive here even when the mouse has
            // left the button.
            if (window) {
                SetCapture(window);
                InvalidateRect(window, nullptr, FALSE);
            }
            break;
        case WM_LBUTTONUP:
            if (button.controlId == 0) break;
            button.release();
            if (GetCapture() == window) ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            break;
        default: return false;
    }
    result = 1;
    return true;
}

void OptionSelector::select(int index) {
    if (index < 0 || index > 2) return;
    // Off comes before on so that choosing the current option again leaves it lit; the other order
    // would end with it dark. Neither call notifies the parent, so polling can use this without
    // echoing a parameter change.
    if (selected >= 0) buttons[selected].setState(withOnBit(buttons[selected].state(), false));
    buttons[index].setState(withOnBit(buttons[index].state(), true));
    selected = index;
}

}  // namespace ambrix::editor
