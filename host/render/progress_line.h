// One progress line on stderr, redrawn in place; drawn only when enabled
// (stderr is a terminal and the user did not ask for quiet).
#pragma once

#include <string>

namespace render {

class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool enabled() const { return on; }
    // "label [####....]  42% tail"; a fraction below 0 draws no bar.
    // Redraws only when the text changes.
    void show(const std::string& label, double fraction, const std::string& tail);
    // Erases the line, before other text goes to stderr.
    void clear();

private:
    bool on;
    std::string shown;  // the text on screen, "" when none
};

}  // namespace render
