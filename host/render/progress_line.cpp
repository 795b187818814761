/*
 * Draws one status line on stderr and redraws it in place, keeping the last text in shown so that
 * repeated calls write nothing and clear knows whether there is a line to erase.
 */
#include "host/render/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace render {

namespace {
constexpr int kBarWidth = 32;  // characters between the brackets
}

ProgressLine::ProgressLine(bool enabled) : on(enabled) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(const std::string& label, double fraction, const std::string& tail) {
    if (!on) return;
    std::string text = label;
    if (fraction >= 0.0) {
        // Truncated, so 100% waits for the very end: 0.999 gives 99% and 31 of 32 cells.
        const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
        const int filled = percent * kBarWidth / 100;
        char figure[8];
        std::snprintf(figure, sizeof(figure), "%3d%%", percent);
        text += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
                figure;
    }
    if (!tail.empty()) text += "  " + tail;
    if (text == shown) return;
    shown = text;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (!on || shown.empty()) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown.clear();
}

}  // namespace render
