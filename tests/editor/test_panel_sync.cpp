// The timer's reading of parameter values into control states and the
// mapping of a button notification to the parameter it sets.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "editor/panel_sync.h"
#include "shell/parameters.h"

namespace ambrix::editor {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Not constexpr like kInf, because std::nanf is not a constexpr function; the tables below are
// therefore plain const too.
const float kNaN = std::nanf("");

TEST(PanelSync, EveryDialValueComesBackFromItsParameter) {
    // A dial position sent as a parameter and read back by the timer has to give the same
    // position, otherwise the dial would creep while nobody touches it. All 101 positions are
    // tried, since single precision cannot hold most hundredths exactly.
    for (int v = 0; v <= 100; ++v) EXPECT_EQ(dialValueOf(parameterOfDial(v)), v) << "value " << v;
    EXPECT_EQ(parameterOfDial(0), 0.0f);
    EXPECT_EQ(parameterOfDial(50), 0.5f);
    EXPECT_EQ(parameterOfDial(100), 1.0f) << "100 x 0.01 rounds to 1 in single precision";
}

TEST(PanelSync, DialValueRoundsTiesToEvenAndLimits) {
    // The four tie inputs are exact binary fractions, so 0.125 x 100 is exactly 12.5 and the tie
    // rule decides: rounding halves upward would give 13 and 63 in place of 12 and 62. The huge,
    // infinite and NaN rows need a limit ahead of the conversion, as turning a float outside int's
    // range into an int is undefined.
    const struct {
        const char* what;
        float parameter;
        int value;
    } cases[] = {
        {"12.5 rounds down to even", 0.125f, 12},
        {"37.5 rounds up to even", 0.375f, 38},
        {"62.5 rounds down to even", 0.625f, 62},
        {"87.5 rounds up to even", 0.875f, 88},
        {"just below a half", 0.3749f, 37},
        {"slightly above 1", 1.004f, 100},
        {"far above 1", 1.7f, 100},
        {"slightly below 0", -0.004f, 0},
        {"below 0", -0.3f, 0},
        {"huge", 1e30f, 100},
        {"huge negative", -1e30f, 0},
        {"infinity", kInf, 100},
        {"minus infinity", -kInf, 0},
        {"NaN", kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(dialValueOf(c.parameter), c.value) << c.what;
}

TEST(PanelSync, SelectorOptionTruncatesThreeTimesTheValue) {
    // Three times the value is truncated and held to 0..2. For example 0.33 gives 0.99 and option
    // 0, 0.5 gives 1.5 and option 1, and 1.0 gives 3, which the limit brings back to 2.
    const struct {
        const char* what;
        float parameter;
        int option;
    } cases[] = {
        {"0", 0.0f, 0},
        {"just below a third", 0.33f, 0},
        {"a third in single precision is 1", 1.0f / 3.0f, 1},
        {"the editor's middle value", 0.5f, 1},
        {"just below two thirds", 0.6666666f, 1},
        {"two thirds in single precision is 2", 2.0f / 3.0f, 2},
        {"1 counts as the last option", 1.0f, 2},
        {"negative", -0.1f, 0},
        {"above 1", 5.0f, 2},
        {"huge", 1e30f, 2},
        {"huge negative", -1e30f, 0},
        {"infinity", kInf, 2},
        {"minus infinity", -kInf, 0},
        {"NaN", kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(selectorOptionOf(c.parameter), c.option) << c.what;
}

TEST(PanelSync, ToggleIsOnFromOneHalf) {
    // The threshold belongs to the on side, and the float just below it pins that down. NaN ends
    // up off, as a comparison with NaN is false.
    const struct {
        const char* what;
        float parameter;
        bool on;
    } cases[] = {
        {"exactly 0.5 is on", 0.5f, true},
        {"the float below 0.5 is off", std::nextafter(0.5f, 0.0f), false},
        {"0", 0.0f, false},
        {"1", 1.0f, true},
        {"above 1", 7.0f, true},
        {"negative", -1.0f, false},
        {"infinity", kInf, true},
        {"minus infinity", -kInf, false},
        {"NaN", kNaN, false},
    };
    for (const auto& c : cases) EXPECT_EQ(toggleOnOf(c.parameter), c.on) << c.what;
}

// One group of three option buttons with consecutive ids, firstId to firstId + 2. Ids rise from
// Amp to Clip while the selector index falls from 3 to 0, so neither can stand in for the other.
struct SelectorRow {
    int firstId;
    int param;
    int selector;  // index in the selector table: Clip, Mic, Mod, Amp
};

TEST(PanelSync, OptionButtonsSelectAndSendTheirValue) {
    const SelectorRow rows[] = {{1, kAmp, 3}, {4, kMod, 2}, {7, kMic, 1}, {10, kClip, 0}};
    // These values survive the way back through selectorOptionOf: 0 reads as option 0, 0.5 as 1
    // and 1 as 2.
    const float values[3] = {0.0f, 0.5f, 1.0f};
    for (const SelectorRow& row : rows) {
        for (int option = 0; option < 3; ++option) {
            // The button state must make no difference to an option button, so all four
            // combinations of its two low bits expect the same action.
            for (int state = 0; state < 4; ++state) {
                const int id = row.firstId + option;
                const ControlAction a = actionForControl(id, state);
                EXPECT_EQ(a.param, row.param) << "id " << id;
                EXPECT_EQ(a.value, values[option]) << "id " << id;
                EXPECT_EQ(a.selector, row.selector) << "id " << id;
                EXPECT_EQ(a.option, option) << "id " << id;
            }
        }
    }
}

TEST(PanelSync, TogglesSendOnWhenBitOneIsSet) {
    const struct {
        int id;
        int param;
    } toggles[] = {{13, kOversample}, {14, kSpeakerSim}, {15, kEnable}, {16, kChannels}};
    // Indexed by state: 2 and 3 have bit one set and send 1, while bit zero alone (state 1) still
    // sends 0.
    const float valueOfState[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (const auto& t : toggles) {
        for (int state = 0; state < 4; ++state) {
            const ControlAction a = actionForControl(t.id, state);
            EXPECT_EQ(a.param, t.param) << "id " << t.id;
            EXPECT_EQ(a.value, valueOfState[state]) << "id " << t.id << " state " << state;
            EXPECT_EQ(a.selector, -1) << "id " << t.id;
        }
    }
}

TEST(PanelSync, OtherIdsDoNothing) {
    // Handled ids run from 1 to 16, so 0 and 17 are the nearest misses. State 3 would switch a
    // real toggle on, which makes a wrongly accepted id visible in param.
    for (const int id : {0, 17, 18, -1, -10, 100, INT_MIN, INT_MAX}) {
        const ControlAction a = actionForControl(id, 3);
        EXPECT_EQ(a.param, -1) << "id " << id;
        EXPECT_EQ(a.selector, -1) << "id " << id;
        EXPECT_EQ(a.option, -1) << "id " << id;
    }
}

}  // namespace
}  // namespace ambrix::editor
