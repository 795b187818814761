// Window class names of the editor's controls. Each name starts with the
// plug-in module's file name, so that two differently named copies of the
// plug-in in one host process never share (and override) each other's
// classes. Pure string work; the caller reads the module's path.
#pragma once

#include <cstddef>
#include <string>

namespace ambrix::editor {

// The system's limit for a window class name, without the terminator.
constexpr std::size_t kMaxClassNameLength = 127;

// The module file name (everything after the last backslash of modulePath,
// extension included; nothing when the path has no backslash) followed by
// baseName: "C:\\x\\Ambrix.dll" + "CLedDialWindowClass" gives
// "Ambrix.dllCLedDialWindowClass". When that would exceed
// kMaxClassNameLength, the file name is cut and an 8-digit hexadecimal hash
// of the whole file name follows the part kept, so that long names that share
// a beginning still give different classes; the result still ends with
// baseName.
std::string controlClassName(const std::string& modulePath, const char* baseName);

}  // namespace ambrix::editor
