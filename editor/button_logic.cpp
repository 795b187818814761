#include "editor/button_logic.h"

namespace ambrix::editor {

namespace {

// Indexed by state: off, off pressed, on, on pressed. A press switches and
// shows the pressed look; a release only drops the pressed look.
constexpr int kPressNext[kButtonFrames] = {3, 1, 1, 3};
constexpr int kReleaseNext[kButtonFrames] = {0, 0, 2, 2};

bool validState(int state) { return state >= 0 && state < kButtonFrames; }

}  // namespace

void ButtonState::setupTransitions() {
    for (int s = 0; s < kButtonFrames; ++s) {
        pressNext[s] = kPressNext[s];
        releaseNext[s] = kReleaseNext[s];
    }
}

bool ButtonState::press() {
    if (controlId == 0 || !validState(state)) return false;
    const int next = pressNext[state];
    if (next == state) return false;
    state = next;
    return true;
}

void ButtonState::release() {
    if (controlId == 0 || !validState(state)) return;
    state = releaseNext[state];
}

}  // namespace ambrix::editor
