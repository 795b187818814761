// The editor screenshot tools (ambrix-editor-shot for Windows, under Wine,
// and ambrix-editor-shot-x11): their command line, the scenario they play and
// the program around it, the same for both window systems. Each tool adds
// only the window system's half: a host frame with the plug-in's editor in it
// that can be clicked and read back.
//
//   TOOL PLUGIN OUT.bmp [INDEX=VALUE ...] [--audio-ms=N | --blocks=N]
//
// Live (the default, --audio-ms, 800 ms unless given): a sine plays through
// the plug-in on an audio thread for N milliseconds while the editor runs, as
// a user sees it; the picture depends on timing.
//
// Deterministic (--blocks=N): the about panel is opened with a click on the
// logo; while it is shown the editor's timer neither draws nor reads the
// scope rings, so the N blocks of the sine processed then on the calling
// thread all reach the rings, and none is skipped. A click closes the panel;
// the ticks draw the rings and the analyzer, the afterglow of what the scopes
// showed before fades out (about a second), and the picture is taken once it
// holds still. The same parameters and N give the same pixels on every run
// and on every build that paints alike, however the ticks fall.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/gui_common/capture.h"
#include "host/vst_host.h"

namespace host::gui {

struct ShotOptions {
    std::string pluginPath;
    std::string outputPath;
    std::vector<std::pair<int, float>> settings;  // parameter index, value; in order
    int audioMs = 800;                            // live mode
    int blocks = -1;                              // deterministic mode when >= 0
};

// Parses the arguments after the program name. False with a reason in error
// (the caller prints the usage).
bool parseShotArguments(int argc, const char* const* argv, ShotOptions& options,
                        std::string& error);

// The window system's half: a host frame holding the plug-in's open editor.
// The destructor closes the editor and the frame.
class ShotWindow {
public:
    virtual ~ShotWindow() = default;
    // The editor window's pixels; empty when it cannot be read.
    virtual Capture capture() = 0;
    // A left click at a point of the editor window, made as real input.
    virtual void click(int x, int y) = 0;
    // Lets the editor run for a while (on Windows: dispatches its messages).
    virtual void wait(int milliseconds) = 0;
};

// The plug-in's set-up for every scenario: its rate and block size.
constexpr float kShotSampleRate = 44100.0f;
constexpr int kShotBlockSize = 512;

// The deterministic scenario on an open editor whose plug-in was set up at
// kShotSampleRate and kShotBlockSize and has processed no audio yet. False
// with a reason in error when the editor does not react as it should.
bool takeDeterministicShot(PluginInstance& plugin, ShotWindow& window, int blocks, Capture& shot,
                           std::string& error);

// Opens the editor of plugin in a frame; null with a reason in error.
using OpenShotWindow =
    std::function<std::unique_ptr<ShotWindow>(PluginInstance& plugin, std::string& error)>;

// The whole tool: loads the plug-in, sets it up (44100 Hz, 512 frames,
// resumed, the settings applied), opens the editor through open, plays the
// scenario the options choose and saves the picture. Returns the exit status:
// 0, 1 on failure (one line on stderr), 2 for a wrong command line.
int runEditorShot(const char* toolName, int argc, const char* const* argv,
                  const OpenShotWindow& open);

}  // namespace host::gui
