// The editor's X window: a connection of the editor's own, the child window
// in the host's parent with the parent's visual and depth, and the panel's
// pixels put into it. Only true-colour visuals whose pixels are the panel's
// own words (8 bits each of red, green and blue at bits 16, 8 and 0, 32 bits
// per pixel, least significant byte first) are taken, which is what every
// current X server offers at depths 24 and 32; anything else is refused
// before a window exists. Every call comes from the one thread that opened it.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/layout.h"
#include "editor/pixel_image.h"
#include "editor/x11/xcb_library.h"

namespace ambrix::editor::x11 {

// What the window's events ask of its owner.
class PanelEvents {
public:
    virtual void exposed(const Rect& area) = 0;
    virtual void pressed(int x, int y, bool ctrl) = 0;
    virtual void moved(int x, int y, bool shift) = 0;
    virtual void released() = 0;
    // Another client grabbed the pointer from us.
    virtual void pointerLost() = 0;
    // The window is gone: the host destroyed the parent with it.
    virtual void destroyed() = 0;

protected:
    ~PanelEvents() = default;
};

class PanelWindow {
public:
    PanelWindow() = default;
    ~PanelWindow() { close(); }
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Connects to the display, checks the parent and makes the window (not yet
    // mapped) at its origin. False, with nothing left behind, when there is no
    // display, the parent does not exist or its visual is not one we draw.
    bool open(const XcbLibrary& library, std::uint32_t parent, int width, int height);
    // Maps the window and waits until the server has done everything asked
    // so far, so that other clients see the window from now on.
    void show();
    // Destroys what it made (the window only when it still exists) and disconnects.
    void close();

    // The connection's file descriptor, to wait on; -1 when closed.
    int descriptor() const;
    // False once the connection broke (the server went away).
    bool connected() const;
    bool exists() const { return window != 0; }
    // Hands every event that has arrived to events.
    void dispatch(PanelEvents& events);
    // Puts the area of image (the window's size) into the window.
    void put(const PixelImage& image, const Rect& area);
    void flush();

private:
    bool parentFits(std::uint32_t parent);
    void sync();

    const XcbLibrary* xcb = nullptr;
    xcb_connection_t* connection = nullptr;
    std::uint32_t window = 0;
    std::uint32_t gc = 0;
    std::uint8_t depth = 0;
    int width = 0;
    int height = 0;
    int rowsPerRequest = 0;
    std::vector<std::uint32_t> staging;  // one request's rows, as the server takes them
};

}  // namespace ambrix::editor::x11
