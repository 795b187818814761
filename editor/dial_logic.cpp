/*
 * Works out which pixels of an LED ring light up for a value, and turns vertical mouse movement
 * into that value. LedArc compares slopes with a table that buildTangents must fill first, so
 * testing a pixel needs no trigonometry. paintDial starts from the unlit picture and replaces the
 * lit ring pixels. DialState carries the anchor from press through move to release and marks what
 * the user changed.
 */
#include "editor/dial_logic.h"

#include <cmath>
#include <limits>

#include "editor/layout.h"

namespace ambrix::editor {

namespace {

// The ring's ends in single-precision radians.
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;
constexpr float kEditorStartAngle = static_cast<float>(kDialArcStartDegrees * kRadiansPerDegree);
constexpr float kEditorEndAngle =
    static_cast<float>((kDialArcStartDegrees + kDialLeds * kDialLedDegrees) * kRadiansPerDegree);
constexpr int kEditorSegments = kDialLeds;
constexpr int kEditorRingInnerSq = kDialRingInner * kDialRingInner;
constexpr int kEditorRingOuterSq = kDialRingOuter * kDialRingOuter;

// Straight up in window coordinates; boundaries at or before it (the left
// half) keep their tangent.
constexpr double kUpward = -1.5707963267948966;
// Stands for a boundary beyond the left half's quadrant.
constexpr float kBeyondQuadrant = std::numeric_limits<float>::max();

constexpr int kValueMin = 0;
constexpr int kValueMax = 100;
constexpr int kCtrlClickValue = 50;
constexpr int kShiftStep = 10;

// y >> shift rounding toward minus infinity for negative y as well, without
// relying on how the compiler shifts negative numbers. Shifts outside 0..30
// are taken as their nearest limit instead of being undefined.
int floorShift(int y, int shift) {
    if (shift < 0) shift = 0;
    if (shift > 30) shift = 30;
    // For negative y, ~y is not negative, so the shift is well defined: y = -3 with shift 1 gives
    // ~y = 2, then 1, then -2.
    return y >= 0 ? (y >> shift) : ~(~y >> shift);
}

}  // namespace

LedArc LedArc::editorArc() {
    LedArc arc;
    arc.startAngle = kEditorStartAngle;
    arc.endAngle = kEditorEndAngle;
    arc.segmentCount = kEditorSegments;
    arc.ringInnerSq = kEditorRingInnerSq;
    arc.ringOuterSq = kEditorRingOuterSq;
    arc.buildTangents();
    return arc;
}

void LedArc::buildTangents() {
    tangents.clear();
    if (segmentCount <= 0) return;
    const int n = segmentCount;
    tangents.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float a = (1.0f - t) * startAngle + t * endAngle;
        // In the editor's arc, boundary 14 at -95 degrees keeps its tangent and boundary 15 at -85
        // degrees gets the largest float. The table therefore never falls, which lets isLit
        // compare slopes in place of angles.
        tangents[i] = static_cast<double>(a) <= kUpward
                          ? static_cast<float>(std::tan(static_cast<double>(a)))
                          : kBeyondQuadrant;
    }
}

// The division drops the fraction: value 1 gives 84 / 100 = 0, value 2 gives 1, 50 gives 15 and
// 100 gives 29.
int LedArc::litCount(int value) const { return (segmentCount * value + 55) / 100; }

bool LedArc::isLit(float dx, float dy, int lit) const {
    const int n = segmentCount;
    if (n <= 0 || tangents.size() != static_cast<std::size_t>(n) + 1) return false;
    // Values outside 0..100 must not index outside the table.
    if (lit < 0) lit = 0;
    if (lit > n) lit = n;
    while (dx == 0.0f) dx += 0.1f;
    const float s = dy / dx;
    // The right half is tested as the mirror image of the left. With 20 of 29 lit, tangents[9] is
    // about 0.70, so slopes up to -0.70 light: the boundary at -35 degrees.
    if (dx > 0.0f) return s <= -tangents[n - lit];
    if (dx < 0.0f) {
        // Below the centre the slope on this side is zero or negative, and tangents[0] keeps the
        // gap before the first LED dark.
        if (dy >= 0.0f) return tangents[0] <= s && s <= tangents[lit];
        if (dy < 0.0f) return s <= tangents[lit];
    }
    return false;  // NaN offsets
}

void paintDial(const LedArc& arc, const PixelImage& body, const PixelImage& lit, int value,
               PixelImage& out) {
    out = body;
    const bool sameSize = lit.width == body.width && lit.height == body.height;
    if (body.empty() || !sameSize) return;
    const int litSegments = arc.litCount(value);
    const float centreX = static_cast<float>(body.width) * 0.5f;
    const float centreY = static_cast<float>(body.height) * 0.5f;
    const float innerSq = static_cast<float>(arc.ringInnerSq);
    const float outerSq = static_cast<float>(arc.ringOuterSq);
    for (int i = 0; i < body.height; ++i) {
        const float dy = static_cast<float>(i) - centreY;
        for (int j = 0; j < body.width; ++j) {
            const float dx = static_cast<float>(j) - centreX;
            const float e = dx * dx + dy * dy;
            if (innerSq <= e && e <= outerSq && arc.isLit(dx, dy, litSegments))
                out.at(j, i) = lit.at(j, i);
        }
    }
}

bool DialState::press(int y, bool ctrl) {
    if (ctrl) {
        value = kCtrlClickValue;
        userChanged = true;
        return false;
    }
    dragAnchor = floorShift(y, dragShift) + value;
    return true;
}

void DialState::move(int y, bool shift) {
    if (dragAnchor == -1) return;
    // Pressed at row 60 with value 40 and shift 1, the anchor is 70; row 50 then gives 70 - 25 =
    // 45, so moving up raises the value.
    const int v = dragAnchor - floorShift(y, dragShift);
    if (shift && v % kShiftStep != 0) return;
    const int limited = v < kValueMin ? kValueMin : (v > kValueMax ? kValueMax : v);
    if (limited == value) return;
    value = limited;
    userChanged = true;
}

}  // namespace ambrix::editor
