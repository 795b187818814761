// The library's exported entry point, and on Windows its load notification.
#include <new>

#include "platform/float_environment.h"
#include "platform/module_instance.h"
#include "shell/amp_plugin.h"

#if defined(_WIN32)
#define AMBRIX_EXPORT extern "C" __declspec(dllexport)
#else
#define AMBRIX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Exported as "VSTPluginMain" and, for hosts that look for the old name, "main"
// (the Windows export table aliases it; see Ambrix.def).
AMBRIX_EXPORT vst::AEffect* VST_CALL VSTPluginMain(vst::HostCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // Construction designs every filter and the triode tables: in our state, not the host's.
    const platform::FloatEnvironment floatEnvironment;
    auto* plugin = new (std::nothrow) ambrix::AmpPlugin(audioMaster);
    if (!plugin) return nullptr;
    if (!plugin->isUsable()) {
        delete plugin;
        return nullptr;
    }
    return plugin->getAeffect();
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    platform::moduleInstance = instance;
    return TRUE;
}
#endif
