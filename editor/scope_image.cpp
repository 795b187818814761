#include "editor/scope_image.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ambrix::editor {

namespace {

// The curve stroke's drawable band: fy from plotTop + 1.001 to plotBottom - 1.999,
// so that every row of the stroke lies inside the plot.
constexpr float kBandBelowTop = 1.001f;
constexpr float kBandAboveBottom = 1.999f;
// Reach of a stroke around fy, in rows: trunc(fy - 1.001) to trunc(fy + 1.999).
constexpr float kStrokeAbove = 1.001f;
constexpr float kStrokeBelow = 1.999f;
constexpr unsigned kMaxFade = 255;
constexpr int kFullWeight = 256;

// The analyzer's mapping of dB to the vertical coordinate b (1 = bottom,
// -1 = top): PRE 10..90 dB and POST -56..4 dB span the plot.
constexpr float kPreFloorDb = 10.0f;
constexpr float kPrePerDb = 0.025f;
constexpr float kPostFloorDb = -56.0f;
constexpr float kPostPerDb = 0.033333335f;  // 1/30 in single precision
constexpr int kAnalyzerCell = kScopeRingCells - 1;
static_assert(kAnalyzerCurvePoints <= kScopeRingRows, "the analyzer pairs live in the ring rows");

// Doubles beyond the float range become infinities, as the hardware would give,
// without the conversion that C++ leaves undefined.
float toFloat(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// max(v, 0) that keeps a NaN, so that a NaN sample still draws nothing.
float atLeastZero(float v) { return v < 0.0f ? 0.0f : v; }

int limited(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void ScopeImage::create(const PixelImage& background, int plotWidth, int plotHeight, float scale,
                        unsigned fade) {
    release();
    if (background.empty() ||
        background.pixels.size() != static_cast<std::size_t>(background.width) * background.height)
        return;
    image_ = background;
    background_ = background;
    const int w = background.width;
    const int h = background.height;
    // A plot larger than the image is taken as the whole image.
    plotWidth_ = limited(plotWidth, 0, w);
    plotHeight_ = limited(plotHeight, 0, h);
    scale_ = scale;
    fade_ = fade > kMaxFade ? kMaxFade : fade;
    plotLeft_ = (w - plotWidth_) / 2;
    plotRight_ = (w + plotWidth_) / 2 - 1;
    plotTop_ = (h - plotHeight_) / 2;
    plotBottom_ = (h + plotHeight_) / 2 - 1;
}

void ScopeImage::release() {
    image_ = PixelImage();
    background_ = PixelImage();
}

void ScopeImage::put(int x, int y, Pixel colour) {
    if (x >= 0 && y >= 0 && x < image_.width && y < image_.height) image_.at(x, y) = colour;
}

float ScopeImage::columnOf(float a) const {
    return ((scale_ * a) * static_cast<float>(plotWidth_) + static_cast<float>(image_.width)) * 0.5f;
}

float ScopeImage::rowOf(float b) const {
    return (static_cast<float>(plotHeight_) * (scale_ * b) + static_cast<float>(image_.height)) * 0.5f;
}

void ScopeImage::plotPoint(float a, float b) {
    if (empty()) return;
    const float exactX = columnOf(a);
    const float exactY = rowOf(b);
    if (std::isnan(exactX) || std::isnan(exactY)) return;
    // Nearest, ties to even (the default rounding mode).
    float px = std::nearbyint(exactX);
    const float py = std::nearbyint(exactY);
    // Limited in float, so infinities never reach the conversion to int.
    if (px < static_cast<float>(plotLeft_)) px = static_cast<float>(plotLeft_);
    if (px > static_cast<float>(plotRight_)) px = static_cast<float>(plotRight_);

    int outerRow = -1;
    int innerRow = -1;
    if (py < static_cast<float>(plotTop_)) {
        outerRow = plotTop_;
        innerRow = plotTop_ + 1;
    } else if (py > static_cast<float>(plotBottom_)) {
        outerRow = plotBottom_;
        innerRow = plotBottom_ - 1;
    } else {
        put(static_cast<int>(px), static_cast<int>(py), kScopePointColour);
        return;
    }
    for (int x = plotLeft_; x <= plotRight_; ++x) {
        put(x, outerRow, kEdgeBarOuter);
        put(x, innerRow, kEdgeBarInner);
    }
}

void ScopeImage::plotCurvePoint(float a, float b, Pixel colour) {
    if (empty()) return;
    const float exactX = columnOf(a);
    const float fy = rowOf(b);
    if (std::isnan(exactX) || std::isnan(fy)) return;
    const float px = std::nearbyint(exactX);
    if (px < static_cast<float>(plotLeft_) || px > static_cast<float>(plotRight_)) return;
    if (fy < static_cast<float>(plotTop_) + kBandBelowTop ||
        fy > static_cast<float>(plotBottom_) - kBandAboveBottom)
        return;
    // Inside the band px and fy are plot coordinates, far from the int limits.
    const int column = static_cast<int>(px);
    const int firstRow = static_cast<int>(fy - kStrokeAbove);
    const int lastRow = static_cast<int>(fy + kStrokeBelow);
    for (int r = firstRow; r <= lastRow; ++r) {
        if (r < 0 || r >= image_.height || column < 0 || column >= image_.width) continue;
        const float distance = std::fabs(fy - static_cast<float>(r));
        const int weight = limited(
            static_cast<int>((1.0f - distance * 0.5f) * static_cast<float>(kFullWeight)), 0,
            kFullWeight);
        Pixel& pixel = image_.at(column, r);
        pixel = blendPixel(colour, static_cast<unsigned>(weight), pixel);
    }
}

void ScopeImage::fade() {
    if (empty() || fade_ == 0) return;
    const std::int64_t w = image_.width;
    const std::int64_t h = image_.height;
    const std::int64_t size = static_cast<std::int64_t>(image_.pixels.size());
    std::int64_t begin = ((h - plotHeight_) / 2) * w + (w - plotWidth_) / 2;
    std::int64_t end = ((h + plotHeight_) / 2) * w + (w + plotWidth_) / 2;
    if (begin < 0) begin = 0;
    if (end > size) end = size;
    for (std::int64_t i = begin; i < end; ++i) {
        Pixel& pixel = image_.pixels[static_cast<std::size_t>(i)];
        pixel = blendPixel(background_.pixels[static_cast<std::size_t>(i)], fade_, pixel);
    }
}

void drawScopeRing(ScopeImage& display, const ScopeRings& rings, int ring) {
    if (ring < 0 || ring >= kScopeRingsFed) return;
    for (int row = 0; row < kScopeRingRows; ++row) {
        const TapPoint& p = rings.cell[row][ring];
        // The stage's input runs right to left on the screen.
        display.plotPoint(toFloat(-p.x), toFloat(p.y));
    }
}

void drawAnalyzerCurves(ScopeImage& display, const ScopeRings& rings) {
    constexpr double kStep = 1.0 / (kAnalyzerCurvePoints - 1);
    for (int i = 0; i < kAnalyzerCurvePoints; ++i) {
        // -1 at 20 Hz to +1 at 20 kHz, evaluated in double as (i x 2) x (1/181) - 1.
        const float a = static_cast<float>(i * 2 * kStep - 1.0);
        const TapPoint& pair = rings.cell[i][kAnalyzerCell];
        const float pre = toFloat(pair.x);
        const float post = toFloat(pair.y);
        display.plotCurvePoint(a, 1.0f - kPrePerDb * atLeastZero(pre - kPreFloorDb), kPreCurveColour);
        display.plotCurvePoint(a, 1.0f - kPostPerDb * atLeastZero(post - kPostFloorDb),
                               kPostCurveColour);
    }
}

}  // namespace ambrix::editor
