/*
 * Sends the editor opcodes to the plug-in; the open flag is set before the opening call and
 * cleared after the closing one, so it holds during both.
 */
#include "host/gui_common/editor_calls.h"

namespace host::gui {

const vst::ERect* EditorCalls::getRect(vst::ERect& rect) {
    vst::ERect* pointer = nullptr;
    plugin.dispatch(vst::effEditGetRect, 0, 0, &pointer);
    if (pointer != nullptr) rect = *pointer;
    return pointer;
}

vst::intptr EditorCalls::sendOpen(void* parent) {
    opened = true;
    return plugin.dispatch(vst::effEditOpen, 0, 0, parent);
}

void EditorCalls::sendClose() {
    plugin.dispatch(vst::effEditClose);
    opened = false;
}

}  // namespace host::gui
