// The plug-in's editor: a fixed 679 x 251 child window in the host's frame
// with four dials, four three-way selectors, four toggles, three X-Y scopes
// and the analyzer, kept in step with the effect by a 20 ms timer that polls
// its parameters; clicks go to the effect at once. It owns the scope rings
// that the audio thread fills while the window is open.
//
// Everything here runs on the host's user-interface thread; the audio thread
// touches only the ring store, and only by trying its locks.
#pragma once

#include "editor/layout.h"
#include "editor/win32/led_button.h"
#include "editor/win32/led_dial.h"
#include "editor/win32/scope_xy.h"
#include "shell/editor_link.h"
#include "vst/aeff_editor.h"
#include "vst/audio_effect.h"

namespace ambrix::editor {

class AmpEditor : public vst::AEffEditor {
public:
    // Loads the panel images from the module, attaches the ring store and
    // announces itself as the effect's editor.
    AmpEditor(vst::AudioEffect& effect, EditorLink& link);
    // Waits for a feed in progress, detaches from the effect, closes.
    ~AmpEditor() override;

    bool getRect(vst::ERect** rect) override;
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
    void showControls(bool visible);
    void createControls();
    void destroyControls();
    void windowGone();

    EditorLink& link;
    vst::ERect editorRect = {0, 0, 0, 0};
    HBITMAP backgroundBitmap = nullptr;
    HBITMAP aboutBitmap = nullptr;
    PixelImage background;  // the panel, every control's crop comes from here
    bool aboutShown = false;
    // Controls, in the order of the layout tables.
    CLedButton toggles[kToggleCount];
    CLedDial dials[kDialCount];
    OptionSelector selectors[kSelectorCount];
    CScopeXY scopes[kDisplayCount];
    UINT_PTR timerId = 0;
    HWND window = nullptr;
    ScopeRingStore scopeRings;
    AnalyzerPair analyzerPairs[kAnalyzerPairCount] = {};
};

}  // namespace ambrix::editor
