/*
 * Ties the window-independent part of the editor to its effect for the object's whole lifetime.
 * Construction hands out the ring store and the editor pointer; destruction withdraws both between
 * waiting for the store and unlocking it.
 */
#include "editor/panel_editor.h"

#include <cstdint>

namespace ambrix::editor {

PanelEditor::PanelEditor(vst::AudioEffect& owner, EditorLink& effectLink)
    : vst::AEffEditor(&owner), link(effectLink) {
    panel.loadArt();
    if (panel.width() > 0 && panel.height() > 0) {
        editorRect.bottom = static_cast<std::int16_t>(panel.height());
        editorRect.right = static_cast<std::int16_t>(panel.width());
    }
    // The store is a member, so it is fully constructed before its address is handed out.
    link.attachScopeRings(&scopeRings);
    owner.setEditor(this);
}

PanelEditor::~PanelEditor() {
    // No feed may be in progress while the store is detached.
    scopeRings.waitForScopeRings();
    link.attachScopeRings(nullptr);
    if (effect) effect->setEditor(nullptr);
    scopeRings.unlockScopeRings();
}

bool PanelEditor::getRect(vst::ERect** rect) {
    if (!rect) return false;
    *rect = &editorRect;
    return true;
}

}  // namespace ambrix::editor
