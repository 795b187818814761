// The twelve automatable parameters: their indices, host names, option labels
// and the rules that turn a normalized value (0..1) into a setting. The audio
// callback and the display texts both use these rules, so what the host shows
// is what the engine gets.
#pragma once

#include <cstdint>

namespace ambrix {

enum ParamIndex : int {
    kOversample = 0,
    kAmp,
    kMod,
    kMic,
    kClip,
    kDrive,
    kLevel,
    kLow,
    kHigh,
    kSpeakerSim,
    kChannels,
    kEnable,
    kNumParams
};

constexpr int kNumPrograms = 16;

// Host names, at most 8 characters each.
constexpr const char* kParamNames[kNumParams] = {
    "Oversmpl", "Amp", "Mod", "Mic", "Clip", "Drive",
    "Level", "Low", "High", "SpkSim", "Channels", "Enable",
};

// Labels of the four three-way options, indexed by the option number 0..2.
constexpr const char* kAmpLabels[3] = {"Calif", "Brit", "Tweed"};
constexpr const char* kModLabels[3] = {"Hot", "Higain", "Clean"};
constexpr const char* kMicLabels[3] = {"Edge", "Center", "Classic"};
constexpr const char* kClipLabels[3] = {"Hard", "Soft", "Triode"};

constexpr int kOversampleOn = 16;  // running rate = 16 x host rate
constexpr int kOversampleOff = 1;
constexpr int kKnobMax = 100;       // knob settings index 101-entry tables

// trunc() toward zero into an int32 that never overflows; NaN gives INT32_MIN,
// which every caller treats as out of range.
inline int32_t truncSaturated(double t) {
    if (!(t == t)) return INT32_MIN;
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(t);
}

// Three-way option: trunc(v x 3) in single precision, 3 (v = 1) taken as 2.
// Values outside 0..1 can give numbers outside 0..2; callers decide.
inline int32_t optionOf(float v) {
    const float scaled = v * 3.0f;
    const int32_t x = truncSaturated(scaled);
    return x == 3 ? 2 : x;
}

inline int32_t clampedOption(float v) {
    const int32_t x = optionOf(v);
    return x < 0 ? 0 : (x > 2 ? 2 : x);
}

// Knob setting 0..100: v widened to double before the multiply (so the stored
// float 0.7 gives 69), then clamped so that no value reaches past the tables.
inline int32_t knobOf(float v) {
    const int32_t x = truncSaturated(static_cast<double>(v) * 100.0);
    return x < 0 ? 0 : (x > kKnobMax ? kKnobMax : x);
}

inline int32_t oversampleFactorOf(float v) { return v >= 0.5f ? kOversampleOn : kOversampleOff; }
inline bool speakerSimOf(float v) { return v > 0.5f; }
inline bool enabledOf(float v) { return v >= 0.5f; }
// The ON/OFF display of SpkSim and Enable: trunc(2v) >= 1.
inline bool switchShownOn(float v) { return truncSaturated(v * 2.0f) >= 1; }
// 1 = mono, 2 = stereo; values below 0 count as mono, as the audio callback treats them.
inline int32_t channelCountOf(float v) {
    const int32_t t = truncSaturated(v * 2.0f);
    return t >= 1 ? 2 : 1;
}

}  // namespace ambrix
