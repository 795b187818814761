// The parameter store and what the host sees of it. setParameter and
// getParameter come from any host thread and from the editor; each holds
// paramLock around a single store or load.
#include <cstdio>

#include "shell/amp_plugin.h"

namespace ambrix {

namespace {

bool validIndex(std::int32_t index) { return index >= 0 && index < kNumParams; }

const char* optionLabel(std::int32_t index, float value) {
    const std::int32_t option = clampedOption(value);
    switch (index) {
        case kAmp: return kAmpLabels[option];
        case kMod: return kModLabels[option];
        case kMic: return kMicLabels[option];
        default: return kClipLabels[option];
    }
}

}  // namespace

void AmpPlugin::setParameter(std::int32_t index, float value) {
    if (!validIndex(index)) return;
    platform::LockGuard guard(paramLock);
    paramValues[index] = value;
    dirtyMask |= 1 << index;  // every store marks, changed or not
}

float AmpPlugin::getParameter(std::int32_t index) {
    if (!validIndex(index)) return 0.0f;
    platform::LockGuard guard(paramLock);
    return paramValues[index];
}

void AmpPlugin::getParameterName(std::int32_t index, char* text) {
    vst::copyText(text, validIndex(index) ? kParamNames[index] : "Unknown", vst::kMaxParamStrLen);
}

void AmpPlugin::getParameterLabel(std::int32_t, char* label) { label[0] = 0; }

void AmpPlugin::getParameterDisplay(std::int32_t index, char* text) {
    if (!validIndex(index)) return;
    const float v = getParameter(index);
    // Display texts fill a buffer of 8 bytes, terminator included.
    constexpr int kDisplayChars = vst::kMaxParamStrLen - 1;
    char buffer[64];
    switch (index) {
        case kOversample:
            std::snprintf(buffer, sizeof buffer, "%d", oversampleFactorOf(v));
            break;
        case kAmp:
        case kMod:
        case kMic:
        case kClip:
            std::snprintf(buffer, sizeof buffer, "%s", optionLabel(index, v));
            break;
        case kSpeakerSim:
        case kEnable:
            std::snprintf(buffer, sizeof buffer, "%s", switchShownOn(v) ? "ON" : "OFF");
            break;
        case kChannels:
            std::snprintf(buffer, sizeof buffer, "%d", channelCountOf(v));
            break;
        default:  // the four knobs
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
            break;
    }
    vst::copyText(text, buffer, kDisplayChars);
}

}  // namespace ambrix
