// The panel's layout: every control's place, image, parameter and id, in
// client pixels of the 679 x 251 editor window. The editor builds its
// controls from these tables and the artwork generator draws the background
// around the same numbers (it reads them from this file, so each table keeps
// one entry per line in the form shown).
#pragma once

#include "resources/resource_ids.h"
#include "shell/parameters.h"

namespace ambrix::editor {

// A rectangle with its right and bottom edges excluded.
struct Rect {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool contains(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

constexpr int kEditorWidth = 679;
constexpr int kEditorHeight = 251;

// A click here (the logo) opens the about panel.
constexpr Rect kAboutHotRect = {480, 20, 630, 70};

// The refresh timer: identifier and period in milliseconds.
constexpr unsigned kTimerId = 0x1234;
constexpr unsigned kTimerPeriodMs = 20;

// LED-ring dials, 101 x 101, all with body image IDB_KNOB_BODY, top edge at
// kDialTop. Listed left to right, which is also the order they are created in.
constexpr int kDialTop = 32;
constexpr int kDialSize = 101;
struct DialPlace {
    int param;      // ParamIndex
    int x;          // left edge
    int litBitmap;  // ring image with every LED lit
    const char* caption;
};
constexpr DialPlace kDialPlaces[] = {
    {kLevel, 33, IDB_RING_ORANGE, "LEVEL"},
    {kHigh, 133, IDB_RING_WHITE, "HIGH"},
    {kLow, 233, IDB_RING_WHITE, "LOW"},
    {kDrive, 333, IDB_RING_ORANGE, "DRIVE"},
};
constexpr int kDialCount = 4;
// Each dial's LED ring: kDialLeds LEDs of kDialLedDegrees each, the first
// starting at kDialArcStartDegrees (window coordinates, y down, clockwise
// from +x); a pixel belongs to the ring when its distance from the centre
// lies between kDialRingInner and kDialRingOuter pixels.
constexpr int kDialLeds = 29;
constexpr int kDialLedDegrees = 10;
constexpr int kDialArcStartDegrees = -235;
constexpr int kDialRingInner = 42;
constexpr int kDialRingOuter = 51;

// Three-way selectors: a column of three round LED buttons (IDB_ROUND_LED,
// 20 x 20) per parameter, option k at kOptionRows[k]. Control ids of options
// 0, 1, 2 are firstControlId + 0, 1, 2. Left to right = creation order.
constexpr int kLedSize = 20;
constexpr int kOptionRows[3] = {175, 198, 221};
struct SelectorPlace {
    int param;
    int x;
    int firstControlId;
    const char* caption;
};
constexpr SelectorPlace kSelectorPlaces[] = {
    {kClip, 48, 10, "CLIP"},
    {kMic, 148, 7, "MIC"},
    {kMod, 248, 4, "MOD"},
    {kAmp, 348, 1, "AMP"},
};
constexpr int kSelectorCount = 4;

// Toggle buttons, 48 x 26 (images of four 48 x 26 frames), top edge at
// kToggleTop. Left to right = creation order.
constexpr int kToggleTop = 225;
constexpr int kToggleWidth = 48;
constexpr int kToggleHeight = 26;
struct TogglePlace {
    int param;
    int x;
    int bitmap;
    int controlId;
};
constexpr TogglePlace kTogglePlaces[] = {
    {kEnable, 454, IDB_TOGGLE_POWER, 15},
    {kSpeakerSim, 502, IDB_TOGGLE_SPEAKER, 14},
    {kChannels, 550, IDB_TOGGLE_CHANNELS, 16},
    {kOversample, 598, IDB_TOGGLE_OVERSAMPLE, 13},
};
constexpr int kToggleCount = 4;

// Displays: three X-Y scopes (rings 0, 1, 2) and the PRE/POST analyzer.
// Scale multiplies incoming coordinates; fade is the weight (0..255) by which
// each refresh pulls the image toward its background.
struct DisplayPlace {
    int x;
    int y;
    int bitmap;
    int width;
    int height;
    int plotWidth;
    int plotHeight;
    float scale;
    unsigned fade;
};
constexpr DisplayPlace kDisplayPlaces[] = {
    {457, 93, IDB_SCOPE_BACKGROUND, 61, 61, 53, 53, 1.0f / 9.0f, 15},
    {520, 93, IDB_SCOPE_BACKGROUND, 61, 61, 53, 53, 1.0f / 9.0f, 15},
    {583, 93, IDB_SCOPE_BACKGROUND, 61, 61, 53, 53, 1.0f / 9.0f, 15},
    {457, 156, IDB_ANALYZER_BACKGROUND, 187, 61, 180, 55, 1.0f, 255},
};
constexpr int kDisplayCount = 4;
constexpr int kAnalyzerDisplay = 3;

// The analyzer background's vertical grid lines: column within the display
// and the frequency it marks.
struct GridLine {
    int column;
    const char* label;
};
constexpr GridLine kAnalyzerGrid[] = {
    {21, "40"},
    {63, "200"},
    {105, "1.0"},
    {148, "5.0"},
};

// The order in which the timer polls each kind of control: indices into the
// tables above.
constexpr int kDialPollOrder[kDialCount] = {3, 0, 1, 2};          // Drive, Level, High, Low
constexpr int kSelectorPollOrder[kSelectorCount] = {3, 2, 1, 0};  // Amp, Mod, Mic, Clip
constexpr int kTogglePollOrder[kToggleCount] = {3, 1, 0, 2};      // Oversample, SpkSim, Enable, Channels

}  // namespace ambrix::editor
