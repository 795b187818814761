// The plug-in's editor on Windows: a fixed 679 x 251 child window in the
// host's frame with a child window per control, kept in step with the effect
// by a 20 ms timer. The panel (editor_panel.h) holds every state and pixel;
// the windows here only hand it their messages and show what it reports as
// changed.
//
// Everything here runs on the host's user-interface thread; the audio thread
// touches only the ring store, and only by trying its locks.
#pragma once

#include "editor/panel_editor.h"
#include "editor/win32/led_button.h"
#include "editor/win32/led_dial.h"
#include "editor/win32/scope_xy.h"

namespace ambrix::editor {

class AmpEditor : public PanelEditor {
public:
    // Registers the editor's window class with the first live editor.
    AmpEditor(vst::AudioEffect& effect, EditorLink& link);
    ~AmpEditor() override;

    // Always false, as on success: hosts take the size from getRect.
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() const override { return window != nullptr; }

    HWND getWindow() const { return window; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC given);
    void onLeftButton(int x, int y);
    void onControlChanged(int controlId, int newState);
    void onTimer();
    // Repaints the windows of the parts the panel changed.
    void showChanges();
    void showControls(bool visible);
    void createControls();
    void destroyControls();
    void windowGone();

    // Controls, in the order of the layout tables.
    CLedButton toggles[kToggleCount];
    CLedDial dials[kDialCount];
    CLedButton options[kSelectorCount][kOptionsPerSelector];
    CScopeXY scopes[kDisplayCount];
    UINT_PTR timerId = 0;
    HWND window = nullptr;
};

}  // namespace ambrix::editor
