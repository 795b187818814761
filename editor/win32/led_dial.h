// The LED-ring knob's window: 101 x 101 over the panel's dial, showing what
// the panel paints for the dial's value and handing it the vertical drag. It
// notifies nobody: the editor's timer sees the value move, sends it and
// invalidates the dial. User-interface thread.
#pragma once

#include "editor/editor_panel.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CLedDial : public CControlWindow {
public:
    ~CLedDial() override { destroy(); }

    // The window over dial index of panel; does nothing while a window exists
    // or when the panel could not build the dial (it stays inert).
    void create(HINSTANCE instance, HWND parent, EditorPanel& panel, int index);
    void destroy() override;

protected:
    const char* baseClassName() const override { return "CLedDialWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CLedDial>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void paint();

    EditorPanel* panel = nullptr;
    int index = 0;
};

}  // namespace ambrix::editor
