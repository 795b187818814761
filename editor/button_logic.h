// The LED button's four states without its window: 0 off, 1 off while pressed,
// 2 on, 3 on while pressed (bit 1 = on, bit 0 = pressed), switched on the press
// and settled on the release. User-interface thread.
#pragma once

namespace ambrix::editor {

constexpr int kButtonFrames = 4;

struct ButtonState {
    int controlId = 0;  // sent with the change notification; 0 ignores the mouse
    int state = 0;      // 0..3, the frame shown
    int pressNext[kButtonFrames] = {0, 0, 0, 0};
    int releaseNext[kButtonFrames] = {0, 0, 0, 0};

    // The four-frame tables: press 0->3, 1->1, 2->1, 3->3; release 0->0, 1->0, 2->2, 3->2.
    void setupTransitions();

    // Left button down. Returns true when the state changed (the caller then
    // notifies its parent with the new state before capturing the mouse).
    // With controlId 0 nothing happens and the result is false.
    bool press();
    // Left button up: settles the state, no notification. controlId 0: nothing.
    void release();

    bool isOn() const { return (state & 2) != 0; }
};

// A state switched on or off with its pressed bit kept: (state AND 1) OR 2 x on.
constexpr int withOnBit(int state, bool on) { return (state & 1) | (on ? 2 : 0); }

}  // namespace ambrix::editor
