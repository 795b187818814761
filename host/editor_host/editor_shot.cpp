// ambrix-editor-shot PLUGIN.dll OUT.bmp [INDEX=VALUE ...] [--audio-ms=N]
//
// Opens the plug-in's editor in a host frame, sets the given parameters,
// lets a sine play through it for N milliseconds (default 800) so that the
// scopes and the analyzer show something, and saves the editor window's
// pixels as a 24-bit BMP. Needs a display (under Wine: an X server).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/editor_host/audio_feeder.h"
#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/window_capture.h"
#include "host/vst_host.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlockSize = 512;
constexpr int kDefaultAudioMs = 800;

int usage() {
    std::fprintf(stderr,
                 "usage: ambrix-editor-shot PLUGIN.dll OUT.bmp [INDEX=VALUE ...] [--audio-ms=N]\n");
    return 2;
}

}  // namespace

// Exit status is 2 for bad arguments and 1 for a failure at run time. Once the plug-in is open,
// failures set status instead of returning, so suspend and close still run.
int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string pluginPath = argv[1];
    const std::string outputPath = argv[2];
    int audioMs = kDefaultAudioMs;
    std::vector<std::pair<int, float>> settings;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Searching from position 0 matches the prefix only at the start of the argument; 11 is
        // its length, so "--audio-ms=250" leaves "250" to convert.
        if (arg.rfind("--audio-ms=", 0) == 0) {
            audioMs = std::atoi(arg.c_str() + 11);
            continue;
        }
        const std::size_t equals = arg.find('=');
        // An argument needs at least one character before the equals sign: "3=0.5" sets parameter
        // 3 to 0.5, while "=0.5" ends in the usage text.
        if (equals == std::string::npos || equals == 0) return usage();
        settings.emplace_back(std::atoi(arg.substr(0, equals).c_str()),
                              static_cast<float>(std::atof(arg.c_str() + equals + 1)));
    }

    const std::string displayProblem = host::gui::displayProblem();
    if (!displayProblem.empty()) {
        std::fprintf(stderr, "ambrix-editor-shot: %s\n", displayProblem.c_str());
        return 1;
    }
    std::string error;
    // Declared before the plug-in instance, so it is destroyed after it.
    auto library = host::PluginLibrary::open(pluginPath, error);
    if (!library) {
        std::fprintf(stderr, "ambrix-editor-shot: %s\n", error.c_str());
        return 1;
    }
    auto plugin = host::PluginInstance::create(*library, host::HostOptions(), error);
    if (!plugin) {
        std::fprintf(stderr, "ambrix-editor-shot: %s\n", error.c_str());
        return 1;
    }
    plugin->open();
    plugin->setSampleRate(kSampleRate);
    plugin->setBlockSize(kBlockSize);
    plugin->resume();
    for (const auto& setting : settings) plugin->setParameter(setting.first, setting.second);

    int status = 0;
    {
        // The inner scope ends the session before suspend and close below: its destructor sends
        // effEditClose and destroys the frame while the plug-in is still open.
        host::gui::EditorSession session(*plugin);
        HWND editor = session.open();
        if (editor == nullptr) {
            std::fprintf(stderr, "ambrix-editor-shot: the plug-in opened no editor window\n");
            status = 1;
        } else {
            host::gui::AudioFeeder feeder(*plugin, kSampleRate, kBlockSize);
            feeder.start();
            // The editor paints on this thread, so messages must be pumped while the worker feeds
            // audio.
            host::gui::pumpMessages(audioMs);
            // Joins the worker, so no block is being processed during the capture or the later
            // suspend.
            feeder.stop();
            // Leaves room for about three ticks of the editor's 20 ms timer, to draw the last
            // audio before the capture.
            host::gui::pumpMessages(60);
            const host::gui::Capture shot = host::gui::captureWindow(editor);
            if (!host::gui::saveBmp(shot, outputPath, error)) {
                std::fprintf(stderr, "ambrix-editor-shot: %s\n", error.c_str());
                status = 1;
            }
        }
    }
    plugin->suspend();
    plugin->close();
    return status;
}
