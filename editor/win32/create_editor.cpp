// The Windows build's editor hook: the effect's constructor calls it last.
#include <new>

#include "editor/win32/amp_editor.h"

namespace ambrix {

void createEditor(vst::AudioEffect& effect, EditorLink& link) {
    // The editor attaches itself; without memory the effect plays without one.
    (void)new (std::nothrow) editor::AmpEditor(effect, link);
}

}  // namespace ambrix
