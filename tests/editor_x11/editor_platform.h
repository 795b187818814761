// The X11 side of the editor cases (tests/editor_cases/editor_fixture.h):
// the .so's editor in the X11 test host. The editor draws and takes input on
// a thread of its own, so nothing here pumps anything: every wait polls.
#pragma once

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <string>

#include "host/editor_host_x11/editor_session.h"
#include "host/editor_host_x11/pointer_input.h"
#include "host/editor_host_x11/resource_probes.h"
#include "host/editor_host_x11/window_capture.h"
#include "host/editor_host_x11/x_display.h"

namespace editorcases {

using NativeWindow = Window;
// Frames of the screen's default depth, or 32-bit ARGB ones.
using FrameKind = host::gui::FrameDepth;
using host::gui::FrameDepth;
constexpr FrameKind kDefaultFrame = host::gui::FrameDepth::screenDefault;

// What open editors hold: one X connection and one thread each.
struct Footprint {
    int clients = 0;
    int threads = 0;
};

// Names the cases of a frame-depth parameter: Depth24, Depth32.
inline std::string depthName(const ::testing::TestParamInfo<FrameDepth>& info) {
    return "Depth" + std::to_string(static_cast<int>(info.param));
}

}  // namespace editorcases
