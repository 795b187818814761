// What the editor is on every platform before it has a window: the effect's
// editor (kit class AEffEditor) with the panel, the scope rings the audio
// thread fills while the editor is open, the rectangle hosts ask for, and the
// effect's parameters as the panel reaches them. Each platform's AmpEditor
// derives from it and adds the windows, the timer and the input.
#pragma once

#include "editor/editor_panel.h"
#include "shell/editor_link.h"
#include "vst/aeff_editor.h"
#include "vst/audio_effect.h"

namespace ambrix::editor {

class PanelEditor : public vst::AEffEditor, protected ParameterPort {
public:
    // Loads the panel's art, attaches the ring store and announces itself as
    // the effect's editor. Control thread.
    PanelEditor(vst::AudioEffect& effect, EditorLink& link);
    // Waits for a feed in progress and detaches from the effect. The derived
    // editor has closed its windows by then.
    ~PanelEditor() override;

    // {0, 0, panel height, panel width}, or all zero without a panel image.
    bool getRect(vst::ERect** rect) override;

protected:
    float getParameter(int index) override { return effect->getParameter(index); }
    void setParameterAutomated(int index, float value) override {
        effect->setParameterAutomated(index, value);
    }
    void tick() { panel.tick(*this, link, scopeRings); }

    EditorLink& link;
    EditorPanel panel;
    ScopeRingStore scopeRings;
    vst::ERect editorRect = {0, 0, 0, 0};
};

}  // namespace ambrix::editor
