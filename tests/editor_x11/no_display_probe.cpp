// editor-x11-no-display PLUGIN.so
//
// The Linux plug-in where there is no X display (DISPLAY unset, or naming a
// server that is not there), as on a render farm or in a headless host: it
// must load and render as anywhere, and effEditOpen must give up quickly,
// return 0 and leave nothing behind (no thread). Prints one line; exit status
// 0 when all of that holds, 1 otherwise.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/editor_host_x11/resource_probes.h"
#include "host/gui_common/audio_feeder.h"
#include "host/vst_host.h"
#include "shell/parameters.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlockSize = 512;
constexpr int kBlocks = 100;
// A host waits for effEditOpen on its user-interface thread.
constexpr double kOpenLimitMs = 500.0;
// Any window id: with no server it names nothing.
constexpr std::uintptr_t kSomeWindowId = 0x200001;

int fail(const std::string& why) {
    std::fprintf(stderr, "editor-x11-no-display: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: editor-x11-no-display PLUGIN.so\n");
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    const std::string where =
        display ? std::string("DISPLAY=") + display : std::string("DISPLAY unset");
    std::string error;
    auto library = host::PluginLibrary::open(argv[1], error);
    if (!library) return fail(where + ": " + error);
    auto plugin = host::PluginInstance::create(*library, host::HostOptions(), error);
    if (!plugin) return fail(where + ": " + error);
    plugin->open();
    plugin->setSampleRate(kSampleRate);
    plugin->setBlockSize(kBlockSize);
    plugin->resume();
    plugin->setParameter(ambrix::kEnable, 1.0f);

    host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
    feeder.processBlocks(kBlocks);
    const float peak = feeder.peakOutput();
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return fail(where + ": the plug-in rendered no sound (peak " + std::to_string(peak) + ")");

    vst::ERect* rect = nullptr;
    plugin->dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (!rect || rect->right - rect->left != 679 || rect->bottom - rect->top != 251)
        return fail(where + ": effEditGetRect gave no 679 x 251 rectangle");

    const int threads = host::gui::processThreadCount();
    const auto start = std::chrono::steady_clock::now();
    const vst::intptr opened =
        plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(kSomeWindowId));
    const double openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int threadsAfter = host::gui::processThreadCount();
    plugin->dispatch(vst::effEditClose);
    // Rendering goes on as before once the editor gave up.
    feeder.processBlocks(kBlocks);
    plugin->suspend();
    plugin->close();

    if (opened != 0) return fail(where + ": effEditOpen returned " + std::to_string(opened));
    if (openMs > kOpenLimitMs)
        return fail(where + ": effEditOpen took " + std::to_string(openMs) + " ms");
    if (threadsAfter != threads)
        return fail(where + ": effEditOpen left " + std::to_string(threadsAfter - threads) +
                    " thread(s) running");
    std::printf("%s: loaded, rendered (peak %.3f), effEditOpen returned 0 in %.2f ms\n",
                where.c_str(), peak, openMs);
    return 0;
}
