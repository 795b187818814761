// Counters for leak checks and lookups in the plug-in module, all for the
// calling process. UI thread for the window and class probes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host::gui {

// GDI objects (device contexts, bitmaps, brushes, fonts, regions, ...) this
// process owns, stock objects included. Under Wine, where GetGuiResources
// answers 0, it counts the live entries of the process's GDI handle table.
int countGdiObjects();

// Windows of this process: top-level ones and all their descendants.
int countProcessWindows();

// Whether a window class of this name is registered for module.
bool isWindowClassRegistered(HMODULE module, const std::string& className);

// The module that contains address, e.g. the plug-in DLL from its entry
// function; null when none does.
HMODULE moduleContaining(const void* address);

// The file name of a module without its folder, e.g. "Ambrix.dll".
std::string moduleFileName(HMODULE module);

// The bytes of a BITMAP resource (a DIB without the file header); empty when
// the module has none with that number.
std::vector<std::uint8_t> bitmapResource(HMODULE module, int id);

}  // namespace host::gui
