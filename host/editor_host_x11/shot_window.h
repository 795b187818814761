// The X11 half of the editor screenshot scenario (host/gui_common/editor_shot.h):
// the plug-in's editor in a frame of the test host, clicked with XTEST and
// read back with XGetImage. Used by ambrix-editor-shot-x11 and the tests.
#pragma once

#include "host/editor_host_x11/editor_session.h"
#include "host/gui_common/editor_shot.h"

namespace host::gui {

class X11ShotWindow : public ShotWindow {
public:
    explicit X11ShotWindow(PluginInstance& plugin) : session(plugin) {}
    // Opens the editor in a frame of that depth; false when no editor window
    // appeared.
    bool open(FrameDepth depth = FrameDepth::screenDefault);

    Capture capture() override;
    void click(int x, int y) override;
    void wait(int milliseconds) override;

private:
    EditorSession session;
    Window editor = 0;
};

}  // namespace host::gui
