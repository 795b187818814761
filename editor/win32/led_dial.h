// The LED-ring knob: a 101 x 101 child window showing the knob body and the
// first LEDs of its ring lit in proportion to the value, set by a vertical
// drag. It notifies nobody: the editor's timer sees the value move, sends it
// and invalidates the dial. User-interface thread.
#pragma once

#include "editor/dial_logic.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CLedDial : public CControlWindow {
public:
    ~CLedDial() override { destroy(); }

    // Builds the surfaces over the background's crop at (x, kDialTop) and the
    // window there; does nothing while a window exists. Without a readable
    // knob image the dial stays inert.
    void create(HINSTANCE instance, HWND parent, int x, const PixelImage& background,
                int litImageId);
    void destroy() override;

    // value, paintedValue and the drag; value survives a close and reopen.
    DialState state;

protected:
    const char* baseClassName() const override { return "CLedDialWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CLedDial>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool buildSurfaces(const PixelImage& background, int litImageId, int x);
    void releaseSurfaces();
    void paint();

    LedArc arc;
    PixelImage bodySurface;  // background crop with the knob body (all LEDs unlit) over it
    PixelImage litSurface;   // background crop with the lit ring over it
    PixelImage paintImage;   // what the last paint showed; kept to paint without allocating
};

}  // namespace ambrix::editor
