// The plug-in as the renderer drives it: finding and loading it, and turning
// program and parameter names, values and display texts into the numbers the
// VST interface takes. Every name and text is asked of the plug-in itself.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/vst_host.h"

namespace render {

// The plug-in path: explicit when given, else the library built with this
// program (next to it, or where the build put it). Throws RenderError when
// none exists.
std::string findPlugin(const std::string& explicitPath);

// Loads a library; throws RenderError (status 2) with the loader's reason.
std::unique_ptr<host::PluginLibrary> loadPlugin(const std::string& path);

// A fresh, opened instance; throws RenderError when the plug-in refuses.
std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& library);

// Program names by index, read the way a host without indexed-name support
// reads them: select each program and ask its name. Leaves program 0
// selected; none for a plug-in that has no programs.
std::vector<std::string> programNames(host::PluginInstance& plugin);

// A program given by number or name (exact, else ignoring case); throws
// RenderError for one the plug-in does not have, and for any when it has
// no programs.
int resolveProgram(const std::vector<std::string>& names, const std::string& request);

// A parameter given by its host name (exact, else ignoring case); throws
// RenderError for one the plug-in does not have.
int resolveParameter(host::PluginInstance& plugin, const std::string& name);

// The display texts one parameter goes through over 0..1, in order, each
// with the middle of the value range that shows it. The probe sets values
// and puts the parameter back as it found it.
struct DisplayRun {
    std::string text;
    float from;    // first probed value showing text
    float to;      // last probed value showing text
    float middle;  // the value used for a setting given by this text
};
std::vector<DisplayRun> displayRuns(host::PluginInstance& plugin, int index);

// A parameter value from text: a display text of the parameter (exact, else
// ignoring case), even one that reads as a number ("1" of Oversmpl's
// "1 | 16"); else a normalized number in 0..1. Throws RenderError otherwise.
float resolveValue(host::PluginInstance& plugin, int index, const std::string& name,
                   const std::string& text);

// The --set list applied in order, each resolved against the plug-in.
void applySettings(host::PluginInstance& plugin,
                   const std::vector<std::pair<std::string, std::string>>& settings);

// "Name=Display" for every parameter, as the host would show them now.
std::string settingsLine(host::PluginInstance& plugin);

// The --list report.
std::string listing(host::PluginInstance& plugin);

}  // namespace render
