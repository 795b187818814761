/*
 * Turns log-spaced frequencies into the sine-squared variable once, so that curve evaluation needs
 * no trigonometry per point.
 */
#include "engine/analyzer_grid.h"

#include "engine/design_passes.h"

#include <cmath>

namespace ambrix {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kLowestHz = 20.0;
constexpr double kSpanRatio = 1000.0;  // 20 Hz .. 20 kHz
}  // namespace

void fillAnalyzerGrid(float grid[kAnalyzerPoints], double sampleRate, int oversampleFactor) {
    countDesignPass();
    const double ratio = std::pow(kSpanRatio, 1.0 / (kAnalyzerPoints - 1));
    // At 48 kHz and factor 16, 20 kHz gives sin(0.0818) and an entry near 0.0267.
    const double step = kPi / (oversampleFactor * sampleRate);
    double f = kLowestHz;
    for (int k = 0; k < kAnalyzerPoints; ++k) {
        const double s = std::sin(f * step);
        // Equals 2 - 2 cos(2 f step), without that form's cancellation at low frequencies.
        grid[k] = static_cast<float>(4.0 * s * s);
        f *= ratio;
    }
}

}  // namespace ambrix
