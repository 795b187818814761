// The Win32 side of the editor cases (tests/editor_cases/editor_fixture.h):
// the DLL's editor in the Windows test host under Wine. The test thread is
// the editor's UI thread; every wait dispatches its messages.
#pragma once

#include <windows.h>

#include <string>

#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/pointer_input.h"
#include "host/editor_host/resource_probes.h"
#include "host/editor_host/window_capture.h"

namespace editorcases {

using NativeWindow = HWND;
// Frames are shown, or made hidden as some hosts do.
using FrameKind = host::gui::FrameShown;
constexpr FrameKind kDefaultFrame = host::gui::FrameShown::yes;

// What open editors hold: the DLL's control classes (registered while any
// of its editors is open) and its editor class (while any instance lives).
struct Footprint {
    int controlClasses = 0;
    bool editorClass = false;
};

// The loaded DLL, as the editor registers its classes for it.
HMODULE pluginModule();
// The control classes are named "<DLL file name><base>", e.g.
// "Ambrix.dllCLedDialWindowClass".
constexpr const char* kControlClassBases[] = {"CLedDialWindowClass", "CLedButtonWindowClass",
                                              "CScopeXYWindowClass"};
// How many of them are registered for module under the file name given.
int controlClassCount(HMODULE module, const std::string& fileName);

}  // namespace editorcases
