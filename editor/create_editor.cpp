// The editor hook of the builds with an editor: the effect's constructor
// calls it last.
#include <new>

#if defined(_WIN32)
#include "editor/win32/amp_editor.h"
#else
#include "editor/x11/amp_editor.h"
#endif

namespace ambrix {

void createEditor(vst::AudioEffect& effect, EditorLink& link) {
    // The editor attaches itself; without memory the effect plays without one.
    (void)new (std::nothrow) editor::AmpEditor(effect, link);
}

}  // namespace ambrix
