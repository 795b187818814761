// The pixel half of an X-Y scope or the analyzer display: a working image
// that points and curve strokes are drawn into, an untouched copy of the
// background, and the fade toward it that gives old points their afterglow.
// The window half shows the image and then calls fade(). User-interface thread.
#pragma once

#include "editor/pixel_image.h"
#include "shell/scope_rings.h"

namespace ambrix::editor {

// Colours, 0xAARRGGBB.
constexpr Pixel kScopePointColour = 0x00FFB745;  // X-Y point
constexpr Pixel kEdgeBarOuter = 0xFFFFA045;      // edge bar, row on the plot edge
constexpr Pixel kEdgeBarInner = 0xFF7F5022;      // edge bar, the row inside it
constexpr Pixel kPreCurveColour = 0xFFB745;
constexpr Pixel kPostCurveColour = 0xFFFFFF;

class ScopeImage {
public:
    // Takes a copy of background as both the working image and the untouched
    // background; an empty background leaves the display empty (draws nothing).
    // A plot larger than the background is taken as the whole background;
    // fade is limited to 255.
    void create(const PixelImage& background, int plotWidth, int plotHeight, float scale,
                unsigned fade);
    void release();
    bool empty() const { return image_.empty(); }

    // One X-Y point: px = ((scale a) plotWidth + W) 0.5 and py = (plotHeight (scale b)
    // + H) 0.5 in single precision, rounded to nearest with ties to even; px
    // limited to the plot's columns; above the plot a two-row bar along its top
    // edge, below it the same along the bottom edge, else the pixel replaced by
    // kScopePointColour. A NaN coordinate draws nothing.
    void plotPoint(float a, float b);
    // One curve sample: a 3 or 4 row vertical stroke with a triangular profile
    // around the unrounded fy, blended in colour; nothing outside the plot's
    // columns or outside fy in [plotTop + 1.001, plotBottom - 1.999] (limits in
    // single precision, so an fy equal to one is drawn), or for NaN.
    void plotCurvePoint(float a, float b, Pixel colour);
    // The second half of a refresh: the words of the image in linear order from
    // the plot's top-left pixel up to, excluding, (plotBottom + 1) x W +
    // plotRight + 1 move toward the background by weight fade (nothing for 0).
    // That covers every pixel the drawing can change.
    void fade();

    const PixelImage& image() const { return image_; }
    const PixelImage& background() const { return background_; }
    int plotLeft() const { return plotLeft_; }
    int plotRight() const { return plotRight_; }
    int plotTop() const { return plotTop_; }
    int plotBottom() const { return plotBottom_; }

private:
    // The unrounded column and row of a coordinate pair, in single precision.
    float columnOf(float a) const;
    float rowOf(float b) const;
    // Writes one pixel of the working image; positions outside it are skipped.
    void put(int x, int y, Pixel colour);

    PixelImage image_;
    PixelImage background_;
    int plotWidth_ = 0;
    int plotHeight_ = 0;
    int plotLeft_ = 0;
    int plotRight_ = 0;
    int plotTop_ = 0;
    int plotBottom_ = 0;
    float scale_ = 1.0f;
    unsigned fade_ = 0;
};

// The X-Y points of ring k (0..2): plotPoint(-x, y) for all 256 rows in storage order.
void drawScopeRing(ScopeImage& display, const ScopeRings& rings, int ring);

// The analyzer curves from cell 3 of rows 0..181 (x = PRE dB, y = POST dB): for
// point i, a = i x 2 x (1/181) - 1 (double, rounded to float); PRE at
// b = 1 - 0.025 max(pre - 10, 0) in kPreCurveColour, then POST at
// b = 1 - 0.033333335 max(post + 56, 0) in kPostCurveColour, both in single
// precision. A NaN pair draws nothing; doubles beyond the float range count
// as infinities.
constexpr int kAnalyzerCurvePoints = 182;
void drawAnalyzerCurves(ScopeImage& display, const ScopeRings& rings);

}  // namespace ambrix::editor
