// The plug-in's editor on Linux: the 679 x 251 panel as one X window inside
// the parent window the host passes (an X window id), on a thread of the
// editor's own. That thread alone owns the display connection, which is the
// editor's own too, so the host's Xlib use and whether it called
// XInitThreads do not matter; it refreshes every 20 ms whether or not the
// host ever calls effEditIdle, and handles the pointer there. The panel
// (editor_panel.h) holds every state and pixel.
//
// open, close and the destructor run on the host's user-interface thread and
// hand the panel to the editor's thread and back: between open and close only
// that thread touches it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "editor/panel_editor.h"
#include "editor/x11/panel_window.h"

namespace ambrix::editor {

class AmpEditor : public PanelEditor, private x11::PanelEvents {
public:
    AmpEditor(vst::AudioEffect& effect, EditorLink& link);
    ~AmpEditor() override;

    // True once the window is in the parent; false, with nothing made, for a
    // null parent, no display or a parent that cannot hold our pixels.
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() const override { return windowShown.load(std::memory_order_acquire); }

private:
    enum class Startup { pending, shown, failed };

    // The editor's thread: makes the window, then runs events and ticks
    // until told to stop or the window is gone.
    void run(std::uint32_t parent);
    void runEvents();
    void showChanges();
    void reportStartup(Startup result);

    void exposed(const Rect& area) override;
    void pressed(int x, int y, bool ctrl) override;
    void moved(int x, int y, bool shift) override;
    void released() override;
    void pointerLost() override;
    void destroyed() override;

    const x11::XcbLibrary* xcb = nullptr;
    x11::PanelWindow window;  // editor thread only
    PixelImage frame;         // what the window shows, editor thread only
    std::thread thread;
    int wakeRead = -1;  // close() writes to the other end to stop the thread
    int wakeWrite = -1;
    std::atomic<bool> windowShown{false};
    std::mutex startupLock;
    std::condition_variable startupDone;
    Startup startup = Startup::pending;
};

}  // namespace ambrix::editor
