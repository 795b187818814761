// The LED button: a child window showing one of four frames (off, off
// pressed, on, on pressed) that switches on the press and tells its parent
// at once; and the option selector, three of them as one radio group whose
// lit option the editor sets. User-interface thread.
#pragma once

#include "editor/button_logic.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CLedButton : public CControlWindow {
public:
    ~CLedButton() override { destroy(); }

    // Composes the image's four frames over the background's crop at (x, y)
    // once and makes the window there; does nothing while a window exists.
    // The state survives a close and reopen.
    void create(HINSTANCE instance, HWND parent, const PixelImage& background, int x, int y,
                int imageId, int controlId);
    void destroy() override;

    int state() const { return button.state; }
    // The owner's write of the state (the selector, the editor's poll);
    // shown at once.
    void setState(int newState);

protected:
    const char* baseClassName() const override { return "CLedButtonWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CLedButton>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    ButtonState button;
    int frameCount = 0;
    PixelImage frameStrip;  // width x (height x frameCount), all frames over the background
};

class OptionSelector {
public:
    CLedButton buttons[3];
    int selected = -1;  // the lit option, -1 = none yet

    // Lights option index and puts out the previous one, each keeping its
    // pressed bit; selecting the lit option again leaves it lit.
    void select(int index);
};

}  // namespace ambrix::editor
