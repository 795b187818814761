// What every editor test shares: the plug-in DLL under test, an instance made
// in a host's order, the editor opened in a frame, the committed artwork and
// the module's bitmaps, and expected looks computed independently of the
// editor from the composition rule (premultiply by alpha / 256, then
// source-over with / 255).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/layout.h"
#include "editor/pixel_image.h"
#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/window_capture.h"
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

// A committed bitmap of resources/bitmaps, decoded; empty when unreadable.
const PixelImage& committedBitmap(const std::string& fileName);
// A bitmap resource of the DLL by number, decoded (alpha kept for 32-bit).
const PixelImage& moduleBitmap(int id);
const PixelImage& background();  // resources/bitmaps/background.bmp

// Frame `frame` (of height frameHeight) of image composed over the crop of
// the background at (x, y), the way a control is drawn.
PixelImage composedLook(const PixelImage& image, int frame, int frameHeight, int x, int y);
// The background crop itself.
PixelImage backgroundCrop(const Rect& area);

// Every control's rectangle in editor client coordinates.
std::vector<Rect> controlRects();
bool insideAnyControl(int x, int y);

Rect dialRect(int dialIndex);
Rect optionRect(int selectorIndex, int option);
Rect toggleRect(int toggleIndex);
Rect displayRect(int displayIndex);
inline int centreX(const Rect& r) { return (r.left + r.right) / 2; }
inline int centreY(const Rect& r) { return (r.top + r.bottom) / 2; }

// Pixels of the capture inside area compared with expected (area's size),
// each of red, green and blue allowed to differ by tolerance. include, when
// given, picks the pixels (area-relative) that take part.
struct Comparison {
    int compared = 0;
    int differing = 0;
    int firstX = -1, firstY = -1;  // editor coordinates of the first difference
    std::uint32_t got = 0, wanted = 0;
    bool equal() const { return compared > 0 && differing == 0; }
    std::string describe() const;
};
Comparison compareArea(const Capture& shot, const Rect& area, const PixelImage& expected,
                       int tolerance = 0,
                       const std::function<bool(int x, int y)>& include = nullptr);

// Pixels where two equally sized images differ by more than tolerance in a
// channel; include as for compareArea.
int countDiffering(const PixelImage& a, const PixelImage& b, int tolerance,
                   const std::function<bool(int x, int y)>& include = nullptr);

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
