// ambrix-editor-shot-x11 PLUGIN.so OUT.bmp [INDEX=VALUE ...] [--audio-ms=N | --blocks=N]
//
// The Linux plug-in's editor in an X11 host frame, saved as a 24-bit BMP; the
// scenarios are host/gui_common/editor_shot.h's, the same as the Windows
// tool's, so that the pictures of both can be compared byte for byte.
#include <memory>
#include <string>

#include "host/editor_host_x11/pointer_input.h"
#include "host/editor_host_x11/shot_window.h"

int main(int argc, char** argv) {
    return host::gui::runEditorShot(
        "ambrix-editor-shot-x11", argc, argv,
        [](host::PluginInstance& plugin,
           std::string& error) -> std::unique_ptr<host::gui::ShotWindow> {
            error = host::gui::displayProblem();
            if (!error.empty()) return nullptr;
            host::gui::releaseHeldInput();
            auto window = std::make_unique<host::gui::X11ShotWindow>(plugin);
            if (window->open()) return window;
            error = "the plug-in opened no editor window";
            return nullptr;
        });
}
