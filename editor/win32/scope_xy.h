// An X-Y scope or the analyzer display: a child window that shows a working
// image drawn into by its owner, and fades it toward the background after
// each showing so that old points leave an afterglow. Output only; the pixel
// work is ScopeImage's. User-interface thread.
#pragma once

#include "editor/scope_image.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CScopeXY : public CControlWindow {
public:
    ~CScopeXY() override { destroy(); }

    // Fresh copies of background image imageId and the window at (x, y),
    // showing the bare background; does nothing while a window exists.
    void create(HINSTANCE instance, HWND parent, int imageId, int x, int y, int plotWidth,
                int plotHeight, float scale, unsigned fade);
    void destroy() override;

    // Where the owner draws between refreshes (empty without a background).
    ScopeImage& pixels() { return scope; }
    // Shows the working image at full strength, then fades it for the next drawing.
    void refresh();

protected:
    const char* baseClassName() const override { return "CScopeXYWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CScopeXY>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void releaseBuffers();

    MemorySurface surface;  // holds the shown image
    Pixel* surfaceBits = nullptr;
    ScopeImage scope;
};

}  // namespace ambrix::editor
