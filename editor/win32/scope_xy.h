// An X-Y scope's or the analyzer's window: shows the image the panel's last
// refresh left for the display. Output only. User-interface thread.
#pragma once

#include "editor/editor_panel.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CScopeXY : public CControlWindow {
public:
    ~CScopeXY() override { destroy(); }

    // The window over display; does nothing while a window exists or when the
    // panel could not build the display.
    void create(HINSTANCE instance, HWND parent, PanelDisplay& display);
    void destroy() override;

protected:
    const char* baseClassName() const override { return "CScopeXYWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CScopeXY>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    PanelDisplay* display = nullptr;
};

}  // namespace ambrix::editor
