// Kit classes between the AEffect record and a plug-in's C++ object:
// AudioEffect turns the record's entries and the 2.0 dispatcher opcodes into
// virtual operations; AudioEffectX adds the 2.x opcodes. A plug-in derives
// from AudioEffectX and overrides what it offers; everything else keeps the
// defaults documented here, which is what the host sees.
#pragma once

#include "vst/aeff_editor.h"
#include "vst/aeffect.h"
#include "vst/copy_text.h"

namespace vst {

class AudioEffect {
public:
    AudioEffect(HostCallback audioMaster, int32 numPrograms, int32 numParams);
    virtual ~AudioEffect();  // deletes the editor
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    // Control thread. The 2.0 opcode switch; unknown opcodes answer 0.
    virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float fs) { sampleRate = fs; }
    virtual void setBlockSize(int32 frames) { blockSize = frames; }

    virtual void setProgram(int32 program) { curProgram = program; }
    virtual int32 getProgram() { return curProgram; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    virtual void setParameter(int32 /*index*/, float /*value*/) {}
    virtual float getParameter(int32 /*index*/) { return 0.0f; }
    virtual void getParameterLabel(int32 /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(int32 /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(int32 /*index*/, char* text) { text[0] = 0; }

    // Audio thread.
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, int32 /*frames*/) {}

    // Stores the value, then tells the host (audioMasterAutomate) that the user changed it.
    virtual void setParameterAutomated(int32 index, float value);

    // Attaches the editor (owned from now on) and announces it in the record's flags.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // Only writes the record: hosts re-read initialDelay when they see fit.
    void setInitialDelay(int32 delay) { cEffect.initialDelay = delay; }

    void setNumInputs(int32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(int32 outputs) { cEffect.numOutputs = outputs; }
    void setUniqueID(int32 id) { cEffect.uniqueID = id; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }

    float getSampleRate() const { return sampleRate; }
    int32 getBlockSize() const { return blockSize; }

protected:
    void setFlag(int32 flag, bool state) {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32 blockSize = 1024;
    int32 numPrograms;
    int32 numParams;
    int32 curProgram = 0;
    AEffect cEffect;

private:
    // The record's entries: validate what the host passes, then forward, with
    // the floating-point state set to ours for the call (the host's comes back).
    static intptr VST_CALL dispatchEntry(AEffect* e, int32 opcode, int32 index, intptr value,
                                         void* ptr, float opt);
    static void VST_CALL setParameterEntry(AEffect* e, int32 index, float value);
    static float VST_CALL getParameterEntry(AEffect* e, int32 index);
    static void VST_CALL processReplacingEntry(AEffect* e, float** in, float** out, int32 frames);
    static void VST_CALL processEntry(AEffect* e, float** in, float** out, int32 frames);
    static void VST_CALL processDoubleEntry(AEffect* e, double** in, double** out, int32 frames);
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(HostCallback audioMaster, int32 numPrograms, int32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}

    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;

    // Asks whether the plug-in wants MIDI; it never does, so nothing more happens.
    void resume() override;

    virtual bool canParameterBeAutomated(int32 /*index*/) { return true; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32 getVendorVersion() { return 0; }
    virtual int32 canDo(char* /*text*/) { return 0; }
    virtual int32 getPlugCategory() { return kPlugCategUnknown; }
    virtual int32 getVstVersion() { return kVstVersion; }
    virtual int32 getCurrentMidiProgram() { return -1; }
};

}  // namespace vst
