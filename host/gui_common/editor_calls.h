// The host's side of the editor opcodes, the same whatever window system
// gives the parent: effEditGetRect, effEditOpen and effEditClose on one
// instance, and whether the editor is open as far as the host's own calls
// go. Each test host's EditorSession adds its frame and its waits.
#pragma once

#include "host/vst_host.h"
#include "vst/aeffect.h"

namespace host::gui {

class EditorCalls {
public:
    explicit EditorCalls(PluginInstance& instance) : plugin(instance) {}
    EditorCalls(const EditorCalls&) = delete;
    EditorCalls& operator=(const EditorCalls&) = delete;

    // effEditGetRect. Returns the pointer the plug-in handed back (null when
    // it gave none); the rectangle it points at is copied into rect when
    // there is one.
    const vst::ERect* getRect(vst::ERect& rect);
    bool isOpen() const { return opened; }

protected:
    ~EditorCalls() = default;
    // effEditOpen with parent as the pointer; the editor counts as open from
    // here on, whatever the plug-in answers.
    vst::intptr sendOpen(void* parent);
    void sendClose();

    PluginInstance& plugin;

private:
    bool opened = false;
};

}  // namespace host::gui
