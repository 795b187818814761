// ambrix-editor-shot PLUGIN.dll OUT.bmp [INDEX=VALUE ...] [--audio-ms=N | --blocks=N]
//
// The plug-in's editor in a host frame, saved as a 24-bit BMP; the scenarios
// are host/gui_common/editor_shot.h's. Needs a display (under Wine: an X
// server); tools/screenshot.sh takes the live picture for the README.
#include <memory>
#include <string>

#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/pointer_input.h"
#include "host/editor_host/window_capture.h"
#include "host/gui_common/editor_shot.h"

namespace {

class Win32ShotWindow : public host::gui::ShotWindow {
public:
    explicit Win32ShotWindow(host::PluginInstance& plugin) : session(plugin) {}
    bool open() { return (editor = session.open()) != nullptr; }

    host::gui::Capture capture() override { return host::gui::captureWindow(editor); }
    void click(int x, int y) override { host::gui::clickAt(editor, x, y); }
    void wait(int milliseconds) override { host::gui::pumpMessages(milliseconds); }

private:
    host::gui::EditorSession session;
    HWND editor = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    return host::gui::runEditorShot(
        "ambrix-editor-shot", argc, argv,
        [](host::PluginInstance& plugin,
           std::string& error) -> std::unique_ptr<host::gui::ShotWindow> {
            error = host::gui::displayProblem();
            if (!error.empty()) return nullptr;
            auto window = std::make_unique<Win32ShotWindow>(plugin);
            if (window->open()) return window;
            error = "the plug-in opened no editor window";
            return nullptr;
        });
}
