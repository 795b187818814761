// The LED-ring dial without its window: the arc's geometry with its table of
// boundary tangents, which pixels of the ring are lit for a value, and the
// vertical drag that sets the value. The window procedure only translates
// mouse messages into calls of DialState. User-interface thread.
#pragma once

#include <vector>

#include "editor/pixel_image.h"

namespace ambrix::editor {

// Angles in window coordinates (x right, y down) from the positive x axis, so
// larger angles turn clockwise and -90 degrees points up. The editor's arc runs
// from -235 to 55 degrees in 29 segments of 10 degrees, symmetric about the
// upward vertical, which the lit test relies on.
struct LedArc {
    float startAngle = 0.0f;  // radians
    float endAngle = 1.0f;    // radians
    int segmentCount = 1;     // LEDs
    int ringInnerSq = 1;      // squared radii (pixels) of the annulus that can light
    int ringOuterSq = 2;
    // segmentCount + 1 boundary tangents, or the largest float for a boundary
    // beyond the left half's quadrant; empty until buildTangents.
    std::vector<float> tangents;

    // The editor's dial: -235 and 55 degrees as the single-precision radians
    // -4.1015239 and 0.9599311, 29 segments, radii 42 and 51.
    static LedArc editorArc();

    // Boundary i at a = (1 - i/n) start + (i/n) end in single precision; its
    // tangent (computed in double, stored as float) when a <= -pi/2 compared in
    // double, else the largest float. Empty for segmentCount <= 0.
    void buildTangents();

    // Segments lit for value 0..100: (segmentCount x value + 55) / 100.
    int litCount(int value) const;

    // Whether the pixel at offset (dx, dy) from the centre lies within the
    // first `lit` segments, without trigonometry (dx exactly 0 counts as 0.1).
    // Needs the tangents.
    bool isLit(float dx, float dy, int lit) const;
};

// Paints a dial into out (resized to the body's size): the body surface
// everywhere, then, for each pixel whose squared distance e from the centre
// (width/2, height/2) satisfies ringInnerSq <= e <= ringOuterSq and isLit, the
// same pixel of the lit surface. body and lit are the composed surfaces (each
// image over the dial's crop of the background) and have the same size.
void paintDial(const LedArc& arc, const PixelImage& body, const PixelImage& lit, int value,
               PixelImage& out);

// Value and drag of one dial. value is read and written by the editor's
// timer, paintedValue by the paint; press, move and release come from the
// mouse and mark the user's own changes, which the timer takes and sends.
// Only a marked change is ever sent: a dial that was never painted (a host
// may keep the editor hidden for its whole life) shows, and must not send
// back, whatever value it held before the host's last change.
struct DialState {
    int value = 0;          // 0..100
    int paintedValue = 0;   // value at the end of the last paint
    int dragAnchor = -1;    // -1: no drag
    int dragShift = 1;      // rows per value step = 2^dragShift
    bool userChanged = false;  // value was set by the user and not yet sent

    // Left button down at row y (signed). With Ctrl: value = 50 as the user's
    // change, no drag, and false (the window takes no capture). Otherwise
    // anchors the drag and returns true (the window captures the mouse).
    bool press(int y, bool ctrl);
    // Pointer at row y during a drag: v = anchor - (y >> dragShift), arithmetic
    // shift; with Shift only multiples of 10 are taken; limited to 0..100; a
    // new value is the user's change. The anchor never moves. Does nothing
    // without a drag.
    void move(int y, bool shift);
    // Whether the user changed the value since the last call; clears the mark.
    bool takeUserChange() {
        const bool changed = userChanged;
        userChanged = false;
        return changed;
    }
    // Ends the drag (also when none was in progress).
    void release() { dragAnchor = -1; }
    bool dragging() const { return dragAnchor != -1; }
};

}  // namespace ambrix::editor
