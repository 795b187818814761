// What every X11 editor test shares: the Linux plug-in under test, an
// instance made in a host's order, the editor opened in a frame of the test
// host, and waits that poll the editor's picture or the host's values. The
// editor draws on a thread of its own, so nothing here pumps anything: every
// wait polls and returns as soon as what it waits for is true. Expected looks
// are host/gui_common/editor_looks.h's, made from the committed artwork.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/editor_host_x11/editor_session.h"
#include "host/editor_host_x11/window_capture.h"
#include "host/editor_host_x11/x_display.h"
#include "host/gui_common/editor_looks.h"
#include "host/vst_host.h"

namespace x11test {

using ambrix::editor::PixelImage;
using ambrix::editor::Rect;
using host::gui::Capture;
using host::gui::Comparison;
using host::gui::FrameDepth;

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

const Rect kWholeEditor = {0, 0, ambrix::editor::kEditorWidth, ambrix::editor::kEditorHeight};

// Names the cases of a frame-depth parameter: Depth24, Depth32.
inline std::string depthName(const ::testing::TestParamInfo<FrameDepth>& info) {
    return "Depth" + std::to_string(static_cast<int>(info.param));
}

std::string pluginPath();
host::PluginLibrary& library();
// Created, effOpen, 44100 Hz, 512 frames, resumed.
std::unique_ptr<host::PluginInstance> makeInstance();

// The editor window's picture until it matches expected in area, or kSettleMs.
Comparison waitForLook(Window editor, const Rect& area, const PixelImage& expected,
                       int tolerance = 0, const std::function<bool(int, int)>& include = nullptr);
// The panel where no control sits is the committed background.
Comparison waitForPanel(Window editor);
// Waits until the editor's picture of area has held still for kStillMs
// (several ticks), at most kSettleMs; returns the last whole picture.
constexpr int kStillMs = 60;
Capture waitForStillPicture(Window editor, const Rect& area = kWholeEditor);
// Polls until getParameter(index) is within 1e-6 of value, or kSettleMs;
// returns the last value.
float waitForParameter(host::PluginInstance& plugin, int index, float value);
bool automated(const host::PluginInstance& plugin, int index, float value);

// The editor of a fresh instance, open in a frame of the depth depth()
// gives. Subclasses set parameters before the editor opens in prepare().
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void prepare() {}
    virtual FrameDepth depth() const { return FrameDepth::screenDefault; }

    Capture capture() const { return host::gui::captureWindow(editor); }
    Comparison waitForLook(const Rect& area, const PixelImage& expected, int tolerance = 0,
                           const std::function<bool(int, int)>& include = nullptr) const {
        return x11test::waitForLook(editor, area, expected, tolerance, include);
    }
    float waitForParameter(int index, float value) const {
        return x11test::waitForParameter(*plugin, index, value);
    }
    bool automated(int index, float value) const {
        return x11test::automated(*plugin, index, value);
    }
    // Gives the editor the host's value, lets it take it (the picture holds
    // still for several ticks) and starts a clean log.
    void settle(int index, float value);

    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<host::gui::EditorSession> session;
    Window editor = 0;
};

}  // namespace x11test
