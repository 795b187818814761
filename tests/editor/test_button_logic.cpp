// The LED button's four states: switched on the press, settled on the release.
#include <gtest/gtest.h>

#include "editor/button_logic.h"

namespace ambrix::editor {
namespace {

// Sets the id and state first and calls setupTransitions last, so a test receives a button whose
// tables are already filled.
ButtonState makeButton(int controlId, int state) {
    ButtonState button;
    button.controlId = controlId;
    button.state = state;
    button.setupTransitions();
    return button;
}

TEST(Button, TransitionTables) {
    const ButtonState button = makeButton(13, 0);
    // Bit 0 means pressed and bit 1 means on. A press sets bit 0 and flips bit 1, so 0 becomes 3
    // and 2 becomes 1, while 1 and 3 map to themselves. A release clears bit 0, so 3 becomes 2 and
    // 1 becomes 0.
    const int press[kButtonFrames] = {3, 1, 1, 3};
    const int release[kButtonFrames] = {0, 0, 2, 2};
    for (int s = 0; s < kButtonFrames; ++s) {
        EXPECT_EQ(button.pressNext[s], press[s]) << "press from state " << s;
        EXPECT_EQ(button.releaseNext[s], release[s]) << "release from state " << s;
    }
}

TEST(Button, ToggleCyclesOffOnOff) {
    ButtonState button = makeButton(13, 0);
    EXPECT_TRUE(button.press()) << "off: the press switches on and notifies";
    EXPECT_EQ(button.state, 3);
    EXPECT_TRUE(button.isOn());
    button.release();
    EXPECT_EQ(button.state, 2);
    EXPECT_TRUE(button.press()) << "on: the press switches off and notifies";
    EXPECT_EQ(button.state, 1);
    EXPECT_FALSE(button.isOn());
    button.release();
    EXPECT_EQ(button.state, 0);
}

TEST(Button, PressWhileAlreadyPressedChangesNothing) {
    // Both states already hold the pressed bit, so a repeated press must neither flip the on bit
    // again nor report a change.
    for (const int pressed : {1, 3}) {
        ButtonState button = makeButton(13, pressed);
        EXPECT_FALSE(button.press()) << "state " << pressed;
        EXPECT_EQ(button.state, pressed);
    }
}

TEST(Button, ReleaseWithoutPressKeepsSettledStates) {
    for (const int settled : {0, 2}) {
        ButtonState button = makeButton(13, settled);
        button.release();
        EXPECT_EQ(button.state, settled);
    }
}

TEST(Button, ControlIdZeroIgnoresTheMouse) {
    // Starting from 1 and 3 matters here: with a non-zero id the release would take them to 0 and
    // 2.
    for (int s = 0; s < kButtonFrames; ++s) {
        ButtonState button = makeButton(0, s);
        EXPECT_FALSE(button.press()) << "state " << s;
        EXPECT_EQ(button.state, s);
        button.release();
        EXPECT_EQ(button.state, s);
    }
}

TEST(Button, SelectorClickOnTheLitOptionStaysLit) {
    // The option is lit (2); the press gives 1, the editor's select turns it on
    // again with the pressed bit kept (3), and the release settles at 2.
    ButtonState option = makeButton(2, 2);
    EXPECT_TRUE(option.press());
    EXPECT_EQ(option.state, 1);
    // Without this step the release would take 1 to 0 and the chosen option would go dark.
    option.state = withOnBit(option.state, true);
    EXPECT_EQ(option.state, 3);
    option.release();
    EXPECT_EQ(option.state, 2);
}

TEST(Button, WithOnBitKeepsThePressedBit) {
    // Each state appears with both values of on. Bit 1 is replaced and bit 0 carried over, so 1
    // with on gives 3.
    const struct {
        int state;
        bool on;
        int result;
    } cases[] = {{0, true, 2}, {1, true, 3}, {2, true, 2}, {3, true, 3},
                 {0, false, 0}, {1, false, 1}, {2, false, 0}, {3, false, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(withOnBit(c.state, c.on), c.result) << "state " << c.state << (c.on ? " on" : " off");
}

}  // namespace
}  // namespace ambrix::editor
