// What every editor test shares: the plug-in DLL under test, an instance made
// in a host's order, the editor opened in a frame and the module's bitmaps.
// The expected looks (committed artwork, control rectangles, composition) are
// host/gui_common/editor_looks.h's.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/window_capture.h"
#include "host/gui_common/editor_looks.h"
#include "host/vst_host.h"

namespace editortest {

using ambrix::editor::PixelImage;
using ambrix::editor::Rect;
using host::gui::Capture;

constexpr float kSampleRate = 44100.0f;
constexpr int kBlockSize = 512;
// Long enough for several 20 ms editor ticks and the repaints they cause,
// even on a loaded machine.
constexpr int kSettleMs = 1500;

std::string pluginPath();
host::PluginLibrary& library();
// The loaded DLL, as the editor registers its classes for it.
HMODULE pluginModule();
// Created, effOpen, 44100 Hz, 512 frames, resumed.
std::unique_ptr<host::PluginInstance> makeInstance();
std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& from);

// The control classes are named "<DLL file name><base>", e.g.
// "Ambrix.dllCLedDialWindowClass".
constexpr const char* kControlClassBases[] = {"CLedDialWindowClass", "CLedButtonWindowClass",
                                              "CScopeXYWindowClass"};

// A bitmap resource of the DLL by number, decoded (alpha kept for 32-bit).
const PixelImage& moduleBitmap(int id);

// The expected looks, shared with the X11 editor tests.
using host::gui::background;
using host::gui::backgroundCrop;
using host::gui::centreX;
using host::gui::centreY;
using host::gui::committedBitmap;
using host::gui::compareArea;
using host::gui::Comparison;
using host::gui::composedLook;
using host::gui::controlRects;
using host::gui::countDiffering;
using host::gui::dialRect;
using host::gui::displayRect;
using host::gui::insideAnyControl;
using host::gui::optionRect;
using host::gui::toggleRect;

// The editor of a fresh instance, open in its frame. Subclasses set
// parameters before the editor opens in prepare().
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void prepare() {}

    Capture capture() const { return host::gui::captureWindow(editor); }
    // Pumps until the editor's picture of area matches expected, or kSettleMs.
    Comparison waitForLook(const Rect& area, const PixelImage& expected, int tolerance = 0,
                           const std::function<bool(int, int)>& include = nullptr);
    // Pumps until getParameter(index) is value, or kSettleMs; returns the last value.
    float waitForParameter(int index, float value);
    bool automated(int index, float value) const;

    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<host::gui::EditorSession> session;
    HWND editor = nullptr;
};

}  // namespace editortest
