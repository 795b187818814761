// How the editor's controls and the effect's twelve normalized parameters meet:
// the timer's reading of host values into control states, and the mapping of
// a button's change notification to the parameter it sets. Values outside 0..1
// (and NaN) are shown limited and never index outside a table.
#pragma once

namespace ambrix::editor {

// Dial value from a parameter: v x 100 rounded to single precision, then to the
// nearest integer with ties to even, limited to 0..100 (NaN shows 0).
int dialValueOf(float parameter);
// The parameter a dial sends: value x 0.01 in single precision. Read back
// through dialValueOf, every value 0..100 comes back unchanged.
float parameterOfDial(int value);
// Selector option: trunc(3 v) in single precision, limited to 0..2 (NaN shows 0).
int selectorOptionOf(float parameter);
// Toggle: trunc(2 v) limited to 0..1, so 0.5 and above count as on (NaN: off).
bool toggleOnOf(float parameter);

// What a change notification from control id (with the button's new state) does.
struct ControlAction {
    int param = -1;       // ParamIndex to set; -1: nothing
    float value = 0.0f;   // normalized value to send
    int selector = -1;    // index into kSelectorPlaces whose option to select, or -1
    int option = -1;      // that option, 0..2
};
// Ids 1..12: the selector options (select and send 0, 0.5 or 1); 13..16: the
// toggles (1.0 when bit 1 of the state is set, else 0.0); any other id: nothing.
ControlAction actionForControl(int controlId, int newState);

}  // namespace ambrix::editor
