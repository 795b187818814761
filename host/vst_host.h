// A small VST 2.4 host: loads a plug-in library, creates effect instances
// through its entry function and drives them through the AEffect record.
//
// Built for tests and offline rendering, not for a real-time host: the host
// callback logs every call under a lock (unless HostOptions turns it off),
// and all calls on one instance are expected from the thread that owns it
// (control and "audio" calls alike), apart from the callback itself, which
// may come from any thread.
//
// Lifetime contract: a PluginLibrary must outlive every PluginInstance made
// from it. Unloading the library discards the plug-in's process-wide state
// (for a plug-in with a shared program bank, its edits).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace host {

// A loaded plug-in library (a .so on Linux, a .dll on Windows).
class PluginLibrary {
public:
    // Loads the library at path and resolves "VSTPluginMain", falling back to
    // "main". On failure returns null and puts a one-line reason in error.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);

    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    vst::EntryProc entry() const { return entryProc; }
    const std::string& path() const { return libraryPath; }
    // The symbol name the entry was found under.
    const std::string& entryName() const { return entrySymbol; }

private:
    PluginLibrary() = default;

    void* handle = nullptr;  // dlopen handle or HMODULE
    vst::EntryProc entryProc = nullptr;
    std::string libraryPath;
    std::string entrySymbol;
};

// How the host answers the plug-in. Defaults are those of a VST 2.4 host.
struct HostOptions {
    // Reply to audioMasterVersion; 0 plays a host the plug-in must refuse.
    vst::intptr versionAnswer = 2400;
    // Keep every call in the log (hostCalls(), automations()). Off, the
    // callback neither allocates nor locks: a renderer's plug-in may call
    // back in every block (lsp's and JUCE's ask for the time), which would
    // grow the log with the length of the render.
    bool logCalls = true;
};

// One call the plug-in made to the host callback, as received.
struct HostCall {
    vst::int32 opcode;
    vst::int32 index;
    vst::intptr value;
    float opt;
};

// One audioMasterAutomate report: parameter index and normalized value.
struct Automation {
    vst::int32 index;
    float value;
};

// A text reply from the plug-in. The host hands the plug-in a buffer of
// kTextBufferSize bytes, every byte set to kTextFill, far larger than any
// text limit of the interface, so an overrun or a missing terminator shows.
struct TextReply {
    static constexpr std::size_t kTextBufferSize = 512;
    static constexpr char kTextFill = '\x7f';

    vst::intptr result = 0;  // the dispatcher's return value
    std::string buffer;      // all kTextBufferSize bytes as the plug-in left them

    // The text up to its terminator (the whole buffer when there is none).
    std::string text() const;
    // Offset of the first terminator, or npos when the plug-in wrote none.
    std::size_t terminatorAt() const;
    // True when the plug-in left every byte as the host filled it.
    bool untouched() const;
};

// One effect instance, made by the library's entry function.
class PluginInstance {
public:
    // Calls the library's entry with this host's callback. Returns null with a
    // one-line reason when the entry yields no effect or a record without the
    // VST magic. Does not send effOpen: the caller decides the call order.
    static std::unique_ptr<PluginInstance> create(const PluginLibrary& library,
                                                  const HostOptions& options,
                                                  std::string& error);
    // The same with an entry function already in hand (a statically linked
    // plug-in, or a test's stand-in).
    static std::unique_ptr<PluginInstance> create(vst::EntryProc entry,
                                                  const HostOptions& options,
                                                  std::string& error);

    ~PluginInstance();  // closes the effect if still open
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // The record as the plug-in filled it; null after close().
    vst::AEffect* effect() const { return aeffect; }
    bool isOpen() const { return aeffect != nullptr; }

    // Raw dispatcher call; 0 after close().
    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f);

    void setParameter(int index, float value);
    float getParameter(int index) const;
    // Calls the record's processReplacing; either second channel pointer may
    // be null, as the interface allows. Does nothing after close().
    void processReplacing(float** inputs, float** outputs, int frames);

    // Lifecycle in the usual host order: open, setSampleRate, setBlockSize,
    // resume ... suspend, close.
    void open();
    void setSampleRate(float hz);  // effSetSampleRate, rate in opt
    void setBlockSize(int frames);  // effSetBlockSize, frames in value
    void resume();                  // effMainsChanged 1
    void suspend();                 // effMainsChanged 0
    // Sends effClose once and forgets the record (the plug-in frees it).
    // Safe to call again.
    void close();

    void setProgram(int program);
    int program();
    void setProgramName(const std::string& name);
    int initialDelay() const;  // re-read from the record on every call
    vst::intptr canDo(const std::string& feature);

    // Texts, cut at the plug-in's terminator.
    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    std::string programName();
    std::string effectName();
    std::string vendorString();
    std::string productString();

    // The same queries with the whole buffer: opcode is one of effGetParamName,
    // effGetParamLabel, effGetParamDisplay, effGetProgramName,
    // effGetEffectName, effGetVendorString, effGetProductString.
    TextReply textRaw(vst::int32 opcode, int index = 0);

    // Everything the plug-in has sent through the host callback since
    // creation (audioMasterVersion from the entry included) or clearLog();
    // nothing when the options turn the log off.
    std::vector<HostCall> hostCalls() const;
    std::vector<Automation> automations() const;
    void clearLog();

private:
    struct Log;
    friend vst::intptr VST_CALL hostCallback(vst::AEffect*, vst::int32, vst::int32, vst::intptr,
                                             void*, float);

    explicit PluginInstance(const HostOptions& options);
    static std::unique_ptr<PluginInstance> make(vst::EntryProc entry, const std::string& source,
                                                const HostOptions& options, std::string& error);
    vst::intptr answer(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                       float opt);

    HostOptions options;
    vst::AEffect* aeffect = nullptr;
    std::unique_ptr<Log> log;
    float sampleRate = 44100.0f;  // echoed to audioMasterGetSampleRate
    int blockSize = 1024;         // echoed to audioMasterGetBlockSize
};

// The host callback every instance is created with. Exposed so that a test
// can hand it to an entry function itself; it finds its instance by the
// effect pointer, or, during create(), by the instance being created on the
// calling thread. Calls it cannot attribute get the default answers.
vst::intptr VST_CALL hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                  vst::intptr value, void* ptr, float opt);

}  // namespace host
