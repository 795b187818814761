#include "editor/panel_sync.h"

#include <cmath>

#include "editor/layout.h"

namespace ambrix::editor {

namespace {

constexpr int kDialMax = 100;
constexpr float kDialScale = 100.0f;
constexpr float kDialStep = 0.01f;
constexpr int kLastOption = 2;
constexpr float kOptionValueStep = 0.5f;

}  // namespace

int dialValueOf(float parameter) {
    const float scaled = parameter * kDialScale;
    // Limited in float first: NaN, infinities and huge values never reach the
    // conversion to int.
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= static_cast<float>(kDialMax)) return kDialMax;
    // The default rounding mode: nearest, ties to even.
    return static_cast<int>(std::nearbyint(scaled));
}

float parameterOfDial(int value) { return static_cast<float>(value) * kDialStep; }

int selectorOptionOf(float parameter) {
    const float scaled = 3.0f * parameter;
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= static_cast<float>(kLastOption)) return kLastOption;
    return static_cast<int>(scaled);  // truncation toward zero
}

bool toggleOnOf(float parameter) {
    // trunc(2 v) limited to 0..1 is 1 exactly when 2 v >= 1; false for NaN.
    return 2.0f * parameter >= 1.0f;
}

ControlAction actionForControl(int controlId, int newState) {
    ControlAction action;
    for (int s = 0; s < kSelectorCount; ++s) {
        const SelectorPlace& place = kSelectorPlaces[s];
        if (controlId >= place.firstControlId && controlId <= place.firstControlId + kLastOption) {
            const int option = controlId - place.firstControlId;
            action.param = place.param;
            action.value = static_cast<float>(option) * kOptionValueStep;
            action.selector = s;
            action.option = option;
            return action;
        }
    }
    for (const TogglePlace& place : kTogglePlaces) {
        if (place.controlId == controlId) {
            action.param = place.param;
            action.value = (newState & 2) != 0 ? 1.0f : 0.0f;
            return action;
        }
    }
    return action;
}

}  // namespace ambrix::editor
