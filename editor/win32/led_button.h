// The LED button's window: over one of the panel's buttons (a selector
// option or a toggle), showing the frame of its state, switching it on the
// press and telling the editor at once, which lights the selector's option
// and sets the parameter. User-interface thread.
#pragma once

#include "editor/editor_panel.h"
#include "editor/win32/control_window.h"

namespace ambrix::editor {

class CLedButton : public CControlWindow {
public:
    ~CLedButton() override { destroy(); }

    // The window over button; does nothing while a window exists or when the
    // panel could not build the button.
    void create(HINSTANCE instance, HWND parent, PanelButton& button);
    void destroy() override;

protected:
    const char* baseClassName() const override { return "CLedButtonWindowClass"; }
    int& windowCounter() const override;
    WNDPROC windowProc() const override { return &dispatch<CLedButton>; }

private:
    friend class CControlWindow;
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    PanelButton* button = nullptr;
};

}  // namespace ambrix::editor
