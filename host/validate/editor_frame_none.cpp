/*
 * Without an editor window to offer, leaves the reason in whyNone, so pump merely sleeps, repaint
 * does nothing and no descendants are counted.
 */
#include <chrono>
#include <thread>

#include "host/validate/editor_frame.h"

namespace host::validate {

EditorFrame::EditorFrame() : whyNone("no editor window on this platform (Windows only)") {}

EditorFrame::~EditorFrame() = default;

void EditorFrame::pump(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void EditorFrame::repaint() {}

int EditorFrame::descendantCount() const { return 0; }

}  // namespace host::validate
