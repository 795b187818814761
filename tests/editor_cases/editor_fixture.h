// What every editor case needs, whichever test program it is built into:
// the plug-in under test, its editor opened in a frame of the program's test
// host, captures, real input, and waits that return as soon as what they wait
// for is true. tests/editor_gui/ builds these cases against the DLLs under
// Wine, tests/editor_x11/ against the .so; each supplies "editor_platform.h"
// (the window handle, the kind of frame, the host's input and session) and
// defines the functions marked "platform" below. Expected looks are
// host/gui_common/editor_looks.h's, made from the committed artwork.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_platform.h"
#include "host/gui_common/editor_looks.h"
#include "host/vst_host.h"

namespace editorcases {

using ambrix::editor::PixelImage;
using ambrix::editor::Rect;
using host::gui::Capture;
using host::gui::Comparison;

using host::gui::background;
using host::gui::backgroundCrop;
using host::gui::centreX;
using host::gui::centreY;
using host::gui::committedBitmap;
using host::gui::committedBitmapOf;
using host::gui::compareArea;
using host::gui::composedLook;
using host::gui::controlRects;
using host::gui::countDiffering;
using host::gui::dialRect;
using host::gui::displayRect;
using host::gui::insideAnyControl;
using host::gui::optionRect;
using host::gui::toggleRect;

constexpr float kSampleRate = 44100.0f;
constexpr int kBlockSize = 512;
// Upper bound of every wait for the editor: many 20 ms ticks, even on a
// loaded two-core machine. Waits return as soon as they are satisfied.
constexpr int kSettleMs = 1500;
// How long a picture or a value must stay unchanged to count as left alone
// (a wait for something that must not happen cannot return early).
constexpr int kQuietMs = 150;
// How long a picture must hold still to count as drawn: several ticks.
constexpr int kStillMs = 60;

const Rect kWholeEditor = {0, 0, ambrix::editor::kEditorWidth, ambrix::editor::kEditorHeight};

// The plug-in file under test: AMBRIX_PLUGIN from the environment when set,
// else the one the build names; loaded once for the process.
std::string pluginPath();
host::PluginLibrary& library();
// Created, effOpen, 44100 Hz, 512 frames, resumed.
std::unique_ptr<host::PluginInstance> makeInstance();
std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& from);

// Platform: waiting. On Win32 the test thread is the editor's UI thread, so
// these dispatch its messages while they wait; on X11 the editor draws on a
// thread of its own and they only poll. waitUntil calls done() at least
// every 10 ms, returns at once when it is true, and gives its last answer.
bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds);
void waitMs(int milliseconds);
// Platform: whether done() holds once the input just made has been handled.
// Win32's input calls dispatch what they cause before they return, so this
// asks once (a click reaches the effect at once, not on a later tick); the
// X11 editor takes input on its own thread, so this polls up to kSettleMs.
bool handled(const std::function<bool()>& done);

// Platform: a bitmap of the artwork by resource id as the plug-in carries it
// (the DLL's resource on Win32, the committed file the .so links in on X11),
// decoded with alpha kept for 32-bit ones.
const PixelImage& artwork(int id);

// The editor window's picture until it matches expected in area, or kSettleMs.
Comparison waitForLook(NativeWindow editor, const Rect& area, const PixelImage& expected,
                       int tolerance = 0, const std::function<bool(int, int)>& include = nullptr);
// The panel where no control sits is the committed background.
Comparison waitForPanel(NativeWindow editor);
// Waits until the picture of area has held still for kStillMs, at most
// kSettleMs; returns the last whole picture.
Capture waitForStillPicture(NativeWindow editor, const Rect& area = kWholeEditor);
// The pixels of area, row by row; empty for an empty capture.
std::vector<std::uint32_t> pixelsIn(const Capture& whole, const Rect& area);
// Polls until getParameter(index) is within 1e-6 of value, or kSettleMs;
// returns the last value.
float waitForParameter(host::PluginInstance& plugin, int index, float value);
// Whether the editor reported exactly this value of the parameter to the host.
bool automated(const host::PluginInstance& plugin, int index, float value);
// The editor in session's frame (raised above the others) paints the panel,
// and its Enable toggle works under a click.
void expectWorkingEditor(host::PluginInstance& plugin, host::gui::EditorSession& session,
                         const char* when);

// Platform: what the process holds on the window system for open editors
// (Win32: the control classes registered for the DLL and whether the editor
// class is; X11: the process's X connections and threads), to be compared
// before and after.
Footprint footprintNow();
// What it holds with that many editors open, given what it held with none.
Footprint withEditorsOpen(const Footprint& none, int editors);
// Waits until the footprint is expected (the server sees a closed connection
// a moment after the client let go), then expects each part of it.
void expectFootprint(const Footprint& expected, const std::string& when);
// Platform: the windows this process has on the window system, its frames
// included, and the editor windows that are top-level windows of their own.
int processWindowCount();
int topLevelEditorWindowCount();
// Platform: whether the window and every ancestor is shown.
bool isShown(NativeWindow window);

// A frame that a host opens the editor in and keeps hidden: either never
// shown, or hidden after it showed, with the editor left open.
struct HiddenFrame {
    const char* name;
    FrameKind openIn;
    bool hideAfterShowing;
};
// Platform: the hidden frames its test host can make.
std::vector<HiddenFrame> hiddenFrames();

// Checks of the whole editor that a platform repeats in frames of its own
// kinds: the committed background where no control sits, and every control
// drawn over it (waiting up to kSettleMs for the picture).
void expectCommittedBackground(NativeWindow editor);
void expectEveryControlDrawn(NativeWindow editor);

// The editor of a fresh instance, open in a frame of the kind frame() gives.
// Subclasses set parameters before the editor opens in prepare().
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void prepare() {}
    virtual FrameKind frame() const { return kDefaultFrame; }

    Capture capture() const { return host::gui::captureWindow(editor); }
    Comparison waitForLook(const Rect& area, const PixelImage& expected, int tolerance = 0,
                           const std::function<bool(int, int)>& include = nullptr) const {
        return editorcases::waitForLook(editor, area, expected, tolerance, include);
    }
    float waitForParameter(int index, float value) const {
        return editorcases::waitForParameter(*plugin, index, value);
    }
    bool automated(int index, float value) const {
        return editorcases::automated(*plugin, index, value);
    }
    // Gives the editor the host's value, lets it take it (the picture holds
    // still for several ticks) and starts a clean log.
    void settle(int index, float value);

    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<host::gui::EditorSession> session;
    NativeWindow editor = {};
};

// The editor window's own cases; a platform adds its window system's ones to
// the same suite, which needs the one fixture class.
class EditorWindow : public EditorTest {};

}  // namespace editorcases
