#include "vst/audio_effect.h"

#include <cstring>

#include "platform/float_environment.h"

namespace vst {

namespace {

// Opcodes whose ptr is a text buffer, a name or a rectangle out-pointer. A host
// that passes null for one of them gets 0 and nothing is written.
bool needsPointer(int32 opcode) {
    switch (opcode) {
        case effSetProgramName:
        case effGetProgramName:
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
        case effEditGetRect:
        case effGetChunk:
        case effSetChunk:
        case effString2Parameter:
        case effGetProgramNameIndexed:
        case effGetInputProperties:
        case effGetOutputProperties:
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString:
        case effCanDo:
        case effGetParameterProperties:
        case effGetMidiProgramName:
        case effGetMidiProgramCategory:
        case effGetMidiKeyName:
            return true;
        default:
            return false;
    }
}

}  // namespace

AudioEffect::AudioEffect(HostCallback audioMaster, int32 numPrograms, int32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleEntry;
}

AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setParameterAutomated(int32 index, float value) {
    setParameter(index, value);
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            if (value >= 0 && value < numPrograms) setProgram(static_cast<int32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: setProgramName(text); return 0;
        case effGetProgramName: getProgramName(text); return 0;
        case effGetParamLabel: getParameterLabel(index, text); return 0;
        case effGetParamDisplay: getParameterDisplay(index, text); return 0;
        case effGetParamName: getParameterName(index, text); return 0;
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<int32>(value)); return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            if (!editor) {
                // Hosts ask before (or without) opening: give them a clear "no rectangle".
                *static_cast<ERect**>(ptr) = nullptr;
                return 0;
            }
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen: return editor ? (editor->open(ptr) ? 1 : 0) : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effIdentify: return kIdentifyAnswer;
        case effGetChunk:
        case effSetChunk: return 0;  // no chunks: state is the parameters and program number
        default: return 0;
    }
}

intptr VST_CALL AudioEffect::dispatchEntry(AEffect* e, int32 opcode, int32 index, intptr value,
                                           void* ptr, float opt) {
    if (!e || !e->object) return 0;
    if (!ptr && needsPointer(opcode)) return 0;
    const platform::FloatEnvironment floatEnvironment;
    auto* self = static_cast<AudioEffect*>(e->object);
    if (opcode == effClose) {
        self->dispatcher(opcode, index, value, ptr, opt);
        delete self;
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

void VST_CALL AudioEffect::setParameterEntry(AEffect* e, int32 index, float value) {
    if (!e || !e->object) return;
    const platform::FloatEnvironment floatEnvironment;
    static_cast<AudioEffect*>(e->object)->setParameter(index, value);
}

float VST_CALL AudioEffect::getParameterEntry(AEffect* e, int32 index) {
    if (!e || !e->object) return 0.0f;
    const platform::FloatEnvironment floatEnvironment;
    return static_cast<AudioEffect*>(e->object)->getParameter(index);
}

void VST_CALL AudioEffect::processReplacingEntry(AEffect* e, float** in, float** out,
                                                 int32 frames) {
    // The first channel of each side is part of the contract.
    // A host that breaks that contract gets no processing at all, not even the
    // parameter hand-over, rather than a crash.
    if (!e || !e->object || !in || !out || !in[0] || !out[0]) return;
    const platform::FloatEnvironment floatEnvironment;
    static_cast<AudioEffect*>(e->object)->processReplacing(in, out, frames < 0 ? 0 : frames);
}

// The accumulating 1.0 call and double-precision processing are not offered:
// their flags stay clear, and a host that calls them anyway gets silence untouched.
void VST_CALL AudioEffect::processEntry(AEffect*, float**, float**, int32) {}
void VST_CALL AudioEffect::processDoubleEntry(AEffect*, double**, double**, int32) {}

void AudioEffectX::resume() {
    // A kit with an event path would ask the host for MIDI when the plug-in
    // says it takes it; this one has none, so the answer changes nothing.
    static char receiveMidi[] = "receiveVstMidiEvent";
    canDo(receiveMidi);
}

intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effGetEffectName: return getEffectName(text) ? 1 : 0;
        case effGetVendorString: return getVendorString(text) ? 1 : 0;
        case effGetProductString: return getProductString(text) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        case effCanDo: return canDo(text);
        case effGetVstVersion: return getVstVersion();
        case effGetCurrentMidiProgram: return getCurrentMidiProgram();
        case effSetTotalSampleToProcess: return value;
        case effGetSpeakerArrangement:
            // Both arguments are out-pointers to arrangement pointers: no arrangement is offered.
            if (value) *reinterpret_cast<void**>(value) = nullptr;
            if (ptr) *static_cast<void**>(ptr) = nullptr;
            return 0;
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace vst
