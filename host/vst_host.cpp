/*
 * Loads a plug-in library, finds its entry function, and runs instances of the plug-in while
 * answering their calls back to the host. An entry function from an opened library or from the
 * caller goes through make(), which calls it, checks the record it returns and registers that
 * record. From then on requests go out through the record's function pointers, and hostCallback
 * uses the shared registry to bring the plug-in's own calls to the right instance. The registry
 * and each instance's call log have separate locks, since callbacks may arrive on other threads.
 * Instances have to be closed before their library is unloaded.
 */
#include "host/vst_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/lock.h"
#include "vst/copy_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

using platform::Lock;
using Guard = platform::LockGuard;

// Which instance a callback belongs to. The effect pointer is registered
// once the entry has returned it; until then the plug-in may call with a null
// (or not yet known) effect, and the instance being created on this thread
// takes the call.
struct Registry {
    Lock lock;
    std::map<vst::AEffect*, PluginInstance*> instances;
};

// A function-local static is built on first use, and C++ makes that safe when two threads arrive
// at once.
Registry& registry() {
    static Registry r;
    return r;
}

// One per thread, so instances created on two threads at the same time do not take each other's
// early callbacks.
thread_local PluginInstance* instanceBeingCreated = nullptr;

// The lock covers the lookup alone, and the caller then uses the instance without it. The instance
// must therefore outlive the callback.
PluginInstance* findInstance(vst::AEffect* effect) {
    if (effect != nullptr) {
        Registry& r = registry();
        Guard g(r.lock);
        auto it = r.instances.find(effect);
        if (it != r.instances.end()) return it->second;
    }
    // Also reached for a record that is not in the map. Outside an entry call on this thread this
    // is null, so callers must check the result.
    return instanceBeingCreated;
}

// The strings this host introduces itself with.
constexpr const char* kHostVendor = "Ambrix";
constexpr const char* kHostProduct = "Ambrix Host";
constexpr vst::intptr kHostVendorVersion = 1000;

// Host strings go into plug-in buffers of the interface's 64-character limit.
void copyHostString(void* ptr, const char* text) {
    if (ptr != nullptr) vst::copyText(static_cast<char*>(ptr), text, vst::kMaxVendorStrLen);
}

// Answers that depend on no instance.
vst::intptr defaultAnswer(vst::int32 opcode, void* ptr, vst::intptr versionAnswer) {
    // The version is passed in because an instance's options can set it; the other answers are the
    // same for all instances.
    switch (opcode) {
        case vst::audioMasterVersion:
            return versionAnswer;
        case vst::audioMasterGetVendorString:
            copyHostString(ptr, kHostVendor);
            return 1;
        case vst::audioMasterGetProductString:
            copyHostString(ptr, kHostProduct);
            return 1;
        case vst::audioMasterGetVendorVersion:
            return kHostVendorVersion;
        default:
            // audioMasterCurrentId, audioMasterCanDo and everything else: 0.
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- library

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->libraryPath = path;
#if defined(_WIN32)
    // Paths are UTF-8 here, as on Linux: plug-in folders with names beyond
    // the ANSI code page (a user's "Plug-ins für Gitarre") must load too.
    std::wstring widePath(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0), L'\0');
    // With length -1 the count includes the terminator, so "a.dll" gives 6 wide characters. A
    // failed conversion gives 0, which leaves widePath empty and skips the load; the error code
    // read below is then the conversion's.
    if (!widePath.empty())
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &widePath[0], static_cast<int>(widePath.size()));
    HMODULE module = widePath.empty() ? nullptr : LoadLibraryW(widePath.c_str());
    if (module == nullptr) {
        // Read before other system calls, which could overwrite the code.
        DWORD code = GetLastError();
        char reason[256] = {};
        // No insert arguments are passed, so inserts in the message must be ignored. If the system
        // has no text for the code, reason stays empty and the error still carries the number.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       0, reason, sizeof(reason) - 1, nullptr);
        std::string text = reason;
        // System messages usually end in a full stop and a line break, which would split the
        // sentence built below: "Access is denied.\r\n" becomes "Access is denied".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.'))
            text.pop_back();
        error = "cannot load plug-in '" + path + "': " + text + " (error " +
                std::to_string(code) + ")";
        return nullptr;
    }
    // Stored before the entry is looked up, so that the destructor unloads the module if neither
    // name is found.
    library->handle = module;
    auto resolve = [module](const char* name) {
        return reinterpret_cast<vst::EntryProc>(
            reinterpret_cast<void*>(GetProcAddress(module, name)));
    };
#else
    // A bare file name means the file in the working directory, as a user
    // typing it expects, not a search of the system's library path.
    std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears an earlier failure, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, instead of at the first call
    // that needs it. RTLD_LOCAL keeps one plug-in's symbols from satisfying another's.
    void* module = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        error = "cannot load plug-in '" + path + "': " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    library->handle = module;
    auto resolve = [module](const char* name) {
        return reinterpret_cast<vst::EntryProc>(dlsym(module, name));
    };
#endif
    // The order matters for a library that exports both names: VSTPluginMain wins and main is only
    // the fallback.
    for (const char* name : {"VSTPluginMain", "main"}) {
        if (vst::EntryProc proc = resolve(name)) {
            library->entryProc = proc;
            library->entrySymbol = name;
            return library;
        }
    }
    error = "'" + path + "' is not a VST plug-in: it exports neither VSTPluginMain nor main";
    return nullptr;  // the destructor unloads it
}

// Entry pointers and the function pointers in a plug-in's record lead into this module, so none
// may be called after this.
PluginLibrary::~PluginLibrary() {
    if (handle == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// ---------------------------------------------------------------- text reply

std::string TextReply::text() const {
    // Without a terminator, terminatorAt() is npos and the minimum is the whole buffer. A reply of
    // "dB" and a terminator gives 2, hence "dB".
    return buffer.substr(0, std::min(terminatorAt(), buffer.size()));
}

std::size_t TextReply::terminatorAt() const { return buffer.find('\0'); }

// The size is checked too because all_of is true for an empty buffer, which would otherwise count
// as untouched.
bool TextReply::untouched() const {
    return buffer.size() == kTextBufferSize &&
           std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == kTextFill; });
}

// ---------------------------------------------------------------- instance

struct PluginInstance::Log {
    mutable Lock lock;
    std::vector<HostCall> calls;
    std::vector<Automation> automations;
};

PluginInstance::PluginInstance(const HostOptions& hostOptions)
    : options(hostOptions), log(new Log()) {}

// The instance keeps no hold on the library, so the caller must keep the library open until the
// instance is closed.
std::unique_ptr<PluginInstance> PluginInstance::create(const PluginLibrary& library,
                                                       const HostOptions& options,
                                                       std::string& error) {
    return make(library.entry(), "plug-in '" + library.path() + "'", options, error);
}

std::unique_ptr<PluginInstance> PluginInstance::create(vst::EntryProc entry,
                                                       const HostOptions& options,
                                                       std::string& error) {
    return make(entry, "plug-in", options, error);
}

std::unique_ptr<PluginInstance> PluginInstance::make(vst::EntryProc entry,
                                                     const std::string& source,
                                                     const HostOptions& options,
                                                     std::string& error) {
    if (entry == nullptr) {
        error = source + " has no entry function";
        return nullptr;
    }
    std::unique_ptr<PluginInstance> instance(new PluginInstance(options));
    PluginInstance* outer = instanceBeingCreated;  // an entry may create another instance
    instanceBeingCreated = instance.get();
    vst::AEffect* effect = entry(&hostCallback);
    // Restores the outer instance instead of null: if A's entry creates B, A's remaining early
    // callbacks must still reach A.
    instanceBeingCreated = outer;

    if (effect == nullptr) {
        error = source + " returned no effect";
        return nullptr;
    }
    if (effect->magic != vst::kEffectMagic) {
        char text[160];
        std::snprintf(text, sizeof(text), "returned a record with magic 0x%08X, not 'VstP'",
                      static_cast<unsigned>(effect->magic));
        error = source + " " + text;
        // Nothing can be trusted in such a record, not even its dispatcher.
        return nullptr;
    }
    // Set only after both checks. On the failures above it is still null, so the destructor's
    // close() returns without calling through a bad record.
    instance->aeffect = effect;
    Registry& r = registry();
    Guard g(r.lock);
    r.instances[effect] = instance.get();
    return instance;
}

PluginInstance::~PluginInstance() { close(); }

void PluginInstance::close() {
    if (aeffect == nullptr) return;
    vst::AEffect* effect = aeffect;
    // The plug-in may still call back while it closes, so the record stays
    // registered until effClose has returned.
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
    aeffect = nullptr;
    // The lock is taken only now because callbacks made during effClose need it in findInstance.
    // The record may be gone by this point, so effect serves purely as the map key.
    Registry& r = registry();
    Guard g(r.lock);
    r.instances.erase(effect);
}

vst::intptr PluginInstance::dispatch(vst::int32 opcode, vst::int32 index, vst::intptr value,
                                     void* ptr, float opt) {
    if (aeffect == nullptr) return 0;
    // Sent through close() so that the record is also unregistered and forgotten, and a later
    // close or the destructor does not send effClose twice. The plug-in's own result is dropped.
    if (opcode == vst::effClose) {
        close();
        return 0;
    }
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void PluginInstance::setParameter(int index, float value) {
    if (aeffect != nullptr) aeffect->setParameter(aeffect, index, value);
}

float PluginInstance::getParameter(int index) const {
    return aeffect != nullptr ? aeffect->getParameter(aeffect, index) : 0.0f;
}

// When the call is skipped the outputs keep whatever the caller left in them.
void PluginInstance::processReplacing(float** inputs, float** outputs, int frames) {
    if (aeffect != nullptr && aeffect->processReplacing != nullptr)
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
}

void PluginInstance::open() { dispatch(vst::effOpen); }

void PluginInstance::setSampleRate(float hz) {
    // Stored before the dispatch, so a plug-in that asks for the rate while handling
    // effSetSampleRate gets the new one. setBlockSize keeps the same order.
    sampleRate = hz;
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, hz);
}

void PluginInstance::setBlockSize(int frames) {
    blockSize = frames;
    dispatch(vst::effSetBlockSize, 0, frames);
}

void PluginInstance::resume() { dispatch(vst::effMainsChanged, 0, 1); }

void PluginInstance::suspend() { dispatch(vst::effMainsChanged, 0, 0); }

void PluginInstance::setProgram(int program) { dispatch(vst::effSetProgram, 0, program); }

int PluginInstance::program() { return static_cast<int>(dispatch(vst::effGetProgram)); }

void PluginInstance::setProgramName(const std::string& name) {
    // The interface takes a writable pointer, so the plug-in gets a terminated copy, not the
    // caller's string. An empty name still yields one valid byte.
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    dispatch(vst::effSetProgramName, 0, 0, text.data());
}

int PluginInstance::initialDelay() const { return aeffect != nullptr ? aeffect->initialDelay : 0; }

vst::intptr PluginInstance::canDo(const std::string& feature) {
    std::vector<char> text(feature.begin(), feature.end());
    text.push_back('\0');
    return dispatch(vst::effCanDo, 0, 0, text.data());
}

TextReply PluginInstance::textRaw(vst::int32 opcode, int index) {
    TextReply reply;
    // The known fill lets untouched() tell a plug-in that wrote nothing from one that wrote an
    // empty string, and shows a missing terminator. After close() the dispatch does nothing, so
    // the reply comes back untouched.
    reply.buffer.assign(TextReply::kTextBufferSize, TextReply::kTextFill);
    reply.result = dispatch(opcode, index, 0, &reply.buffer[0]);
    return reply;
}

std::string PluginInstance::parameterName(int index) {
    return textRaw(vst::effGetParamName, index).text();
}

std::string PluginInstance::parameterLabel(int index) {
    return textRaw(vst::effGetParamLabel, index).text();
}

std::string PluginInstance::parameterDisplay(int index) {
    return textRaw(vst::effGetParamDisplay, index).text();
}

std::string PluginInstance::programName() { return textRaw(vst::effGetProgramName).text(); }

std::string PluginInstance::effectName() { return textRaw(vst::effGetEffectName).text(); }

std::string PluginInstance::vendorString() { return textRaw(vst::effGetVendorString).text(); }

std::string PluginInstance::productString() { return textRaw(vst::effGetProductString).text(); }

// Returns a copy made under the lock, so the caller can walk it while callbacks go on adding
// entries.
std::vector<HostCall> PluginInstance::hostCalls() const {
    Guard g(log->lock);
    return log->calls;
}

std::vector<Automation> PluginInstance::automations() const {
    Guard g(log->lock);
    return log->automations;
}

void PluginInstance::clearLog() {
    Guard g(log->lock);
    log->calls.clear();
    log->automations.clear();
}

vst::intptr PluginInstance::answer(vst::int32 opcode, vst::int32 index, vst::intptr value,
                                   void* ptr, float opt) {
    // An automation call enters both lists under one lock: index 3 with opt 0.5 adds a HostCall
    // and an Automation{3, 0.5}. The lock is released before the answer is worked out.
    if (options.logCalls) {
        Guard g(log->lock);
        log->calls.push_back(HostCall{opcode, index, value, opt});
        if (opcode == vst::audioMasterAutomate) log->automations.push_back(Automation{index, opt});
    }
    switch (opcode) {
        case vst::audioMasterGetSampleRate:
            // The reply is an integer, so a fractional rate loses its fraction: 22050.5 is
            // answered as 22050.
            return static_cast<vst::intptr>(sampleRate);
        case vst::audioMasterGetBlockSize:
            return blockSize;
        default:
            return defaultAnswer(opcode, ptr, options.versionAnswer);
    }
}

vst::intptr VST_CALL hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                  vst::intptr value, void* ptr, float opt) {
    if (PluginInstance* instance = findInstance(effect))
        return instance->answer(opcode, index, value, ptr, opt);
    // Reached when the record is unknown and no instance is being created on this thread. The call
    // still gets an answer, with the default version, but is not logged.
    return defaultAnswer(opcode, ptr, HostOptions().versionAnswer);
}

}  // namespace host
