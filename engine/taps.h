// Scope taps: what each clipping stage saw and produced during one host sample.
// The plug-in owns one TapSlot per frame of a block; the engine writes through
// AmpEngine::tapBuffer while it processes that frame, the plug-in reads the
// slots after the block (same audio thread, no locking).
#pragma once

namespace ambrix {

// One clipping stage's input x and output y, in chain units.
struct TapPoint {
    double x, y;
};

// point[k] belongs to clipping stage k (0, 1, 2 in chain order). After a host
// sample it holds the last sub-sample processed; in stereo, the right lane.
struct TapSlot {
    TapPoint point[3];
};

}  // namespace ambrix
