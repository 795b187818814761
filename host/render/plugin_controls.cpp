/*
 * Finds and loads the plug-in, creates an instance fit for rendering, and translates what the user
 * typed into program numbers and parameter values. Parameter texts are resolved by probing the
 * live plug-in: a parameter is swept over 0..1 and the texts it displays are grouped into runs.
 * Several functions therefore move the instance's state while they work. displayRuns puts the
 * parameter back, whereas programNames and listing finish on program 0, so they belong before the
 * wanted program is selected, and applySettings after it.
 */
#include "host/render/plugin_controls.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/render/render_error.h"

#ifndef AMBRIX_RENDER_PLUGIN_NAME
#define AMBRIX_RENDER_PLUGIN_NAME "Ambrix.so"
#endif
// Where the build put the plug-in, relative to this program's folder and
// absolute; empty when the build had no plug-in target.
#ifndef AMBRIX_RENDER_PLUGIN_RELATIVE
#define AMBRIX_RENDER_PLUGIN_RELATIVE ""
#endif
#ifndef AMBRIX_RENDER_PLUGIN_DEFAULT
#define AMBRIX_RENDER_PLUGIN_DEFAULT ""
#endif

namespace render {

namespace {

// Probe points over 0..1 when mapping display texts to values: fine enough
// for two-decimal displays, and every option band is hundreds of points wide.
constexpr int kProbeSteps = 1000;

// Display runs beyond this many are a continuous range, listed by its ends.
constexpr std::size_t kMaxListedRuns = 12;

// Tests existence only; whether the file can be loaded as a plug-in shows in loadPlugin.
bool fileExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

std::string executableFolder() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // readlink adds no terminator, so the string below is built from the length n. On failure the
    // empty result makes findPlugin skip the places relative to the program.
    if (n <= 0) return "";
    std::string path(buffer, static_cast<std::size_t>(n));
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes;
    // hence the unsigned char parameter.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Index of the first exact match, else of the first match ignoring case, else -1.
int findName(const std::vector<std::string>& names, const std::string& wanted) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted) return static_cast<int>(i);
    // A separate second pass, so an exact match later in the list beats a looser one before it:
    // among "gain" and "Gain", "Gain" finds index 1, while "GAIN" finds index 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]) == lower(wanted)) return static_cast<int>(i);
    return -1;
}

// Accepts the whole string or nothing, and leaves out unchanged on failure; resolveValue relies on
// its own 0.0 staying in place.
bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// Names are kept in parameter order with none left out, so an index found in this list is the
// plug-in's parameter index.
std::vector<std::string> parameterNames(host::PluginInstance& plugin) {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.effect()->numParams; ++i) names.push_back(plugin.parameterName(i));
    return names;
}

// "Calif | Brit | Tweed", or "0.00 .. 1.00" for a continuous range.
std::string describeRuns(const std::vector<DisplayRun>& runs) {
    if (runs.empty()) return "";
    if (runs.size() > kMaxListedRuns) return runs.front().text + " .. " + runs.back().text;
    std::string out;
    for (const DisplayRun& r : runs) out += (out.empty() ? "" : " | ") + r.text;
    return out;
}

// Text that fills or exceeds the width still gets one blank, so neighbouring columns never run
// together.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// The text with no blanks at the line ends.
std::string trimmedLines(const std::string& text) {
    std::string trimmed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // On an all-blank line find_last_not_of returns npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        trimmed += line + "\n";
    }
    return trimmed;
}

}  // namespace

// An explicit path is used or refused, with no fallback, so a mistyped --plugin cannot silently
// render through another plug-in. Otherwise the first existing candidate wins, in the order they
// are added.
std::string findPlugin(const std::string& explicitPath) {
    if (!explicitPath.empty()) {
        if (!fileExists(explicitPath))
            throw RenderError("plug-in '" + explicitPath + "' does not exist");
        return explicitPath;
    }
    const std::string folder = executableFolder();
    std::vector<std::string> candidates;
    if (!folder.empty()) {
        candidates.push_back(folder + "/" + AMBRIX_RENDER_PLUGIN_NAME);
        // An installed tree: <prefix>/bin/ambrix-render, <prefix>/lib/vst/Ambrix.so.
        candidates.push_back(folder + "/../lib/vst/" + AMBRIX_RENDER_PLUGIN_NAME);
        if (*AMBRIX_RENDER_PLUGIN_RELATIVE)
            candidates.push_back(folder + "/" + AMBRIX_RENDER_PLUGIN_RELATIVE);
    }
    if (*AMBRIX_RENDER_PLUGIN_DEFAULT) candidates.push_back(AMBRIX_RENDER_PLUGIN_DEFAULT);
    for (const std::string& c : candidates)
        if (fileExists(c)) return c;
    throw RenderError("no plug-in found next to this program or in its build tree; give --plugin PATH");
}

std::unique_ptr<host::PluginLibrary> loadPlugin(const std::string& path) {
    std::string error;
    auto library = host::PluginLibrary::open(path, error);
    if (!library) throw RenderError(error);
    return library;
}

std::unique_ptr<host::PluginInstance> makeInstance(const host::PluginLibrary& library) {
    host::HostOptions options;
    options.logCalls = false;  // nothing reads it, and it would grow with every block
    std::string error;
    auto plugin = host::PluginInstance::create(library, options, error);
    if (!plugin) throw RenderError(error);
    // The checks on the plug-in's record come before open, so a plug-in that cannot be used is
    // refused without being opened. Replacing mode needs both the function pointer and the flag
    // that announces it.
    if (plugin->effect()->processReplacing == nullptr ||
        (plugin->effect()->flags & vst::effFlagsCanReplacing) == 0)
        throw RenderError("plug-in '" + library.path() + "' cannot process in replacing mode");
    // routeChannels sends output 0 to the left lane by default, so one output must exist. Zero
    // inputs are acceptable.
    if (plugin->effect()->numOutputs < 1)
        throw RenderError("plug-in '" + library.path() + "' has no audio output");
    if (plugin->effect()->numInputs < 0)
        throw RenderError("plug-in '" + library.path() + "' reports " +
                          std::to_string(plugin->effect()->numInputs) + " inputs");
    plugin->open();
    return plugin;
}

// Reads each name by selecting its program, so it overwrites the current selection. Returns an
// empty list for a plug-in without programs.
std::vector<std::string> programNames(host::PluginInstance& plugin) {
    std::vector<std::string> names;
    for (int p = 0; p < plugin.effect()->numPrograms; ++p) {
        plugin.setProgram(p);
        names.push_back(plugin.programName());
    }
    if (!names.empty()) plugin.setProgram(0);
    return names;
}

int resolveProgram(const std::vector<std::string>& names, const std::string& request) {
    if (names.empty())
        throw RenderError("the plug-in has no programs; leave out --program '" + request + "'");
    double number = 0.0;
    // A whole number is an index, so "3" and "3.0" both mean program 3, while "3.5" is looked up
    // as a name. With 16 programs "16" throws and is not tried as a name.
    if (parseNumber(request, number) && number == static_cast<int>(number)) {
        int p = static_cast<int>(number);
        if (p < 0 || p >= static_cast<int>(names.size()))
            throw RenderError("program " + request + " does not exist (0.." +
                              std::to_string(names.size() - 1) + ")");
        return p;
    }
    int p = findName(names, request);
    if (p < 0) throw RenderError("unknown program '" + request + "' (see --list)");
    return p;
}

int resolveParameter(host::PluginInstance& plugin, const std::string& name) {
    int index = findName(parameterNames(plugin), name);
    if (index < 0) throw RenderError("unknown parameter '" + name + "' (see --list)");
    return index;
}

// Sets the parameter to 1001 evenly spaced values and merges neighbours that display the same
// text. A switch that flips at 0.5 gives OFF from 0 to 0.499 and ON from 0.5 to 1, with middles
// 0.2495 and 0.75. A text that comes back after a different one starts a new run.
std::vector<DisplayRun> displayRuns(host::PluginInstance& plugin, int index) {
    const float original = plugin.getParameter(index);
    std::vector<DisplayRun> runs;
    for (int k = 0; k <= kProbeSteps; ++k) {
        // Computed from k each time instead of by adding steps, so rounding does not build up and
        // the last point is exactly 1.
        const float v = static_cast<float>(k) / kProbeSteps;
        plugin.setParameter(index, v);
        std::string text = plugin.parameterDisplay(index);
        if (!runs.empty() && runs.back().text == text)
            runs.back().to = v;
        else
            runs.push_back(DisplayRun{text, v, v, v});
    }
    // Waits until the sweep is done, since a run's end keeps moving during it. The middle lies
    // farthest from both edges, so rounding cannot tip the value into a neighbouring text.
    for (DisplayRun& r : runs) r.middle = 0.5f * (r.from + r.to);
    plugin.setParameter(index, original);
    return runs;
}

float resolveValue(host::PluginInstance& plugin, int index, const std::string& name,
                   const std::string& text) {
    double number = 0.0;
    const bool isNumber = parseNumber(text, number);
    const bool isValue = isNumber && number >= 0.0 && number <= 1.0;

    // A display text wins over a value: Oversmpl shows "1" and "16", so
    // Oversmpl=1 means 1x, not the normalized 1.0 (which shows "16").
    std::vector<DisplayRun> runs = displayRuns(plugin, index);
    std::vector<std::string> texts;
    for (const DisplayRun& r : runs) texts.push_back(r.text);
    int run = findName(texts, text);
    if (run >= 0) {
        // A continuous parameter that shows its value (Drive=0.25) keeps that
        // exact value, since it shows the text too.
        const float value = static_cast<float>(number);
        // isValue matters here: for a text such as "OFF" number is still 0.0, which would fall
        // inside a run starting at 0 and be returned in place of its middle.
        if (isValue && value >= runs[run].from && value <= runs[run].to) return value;
        return runs[run].middle;
    }

    // Reached when no display shows the text: 0.123 on a two-decimal display is used as it is, and
    // 1.5 is refused. Numbers above 1 that are display texts, such as Oversmpl=16, were matched
    // above.
    if (isValue) return static_cast<float>(number);
    if (isNumber)
        throw RenderError("value " + text + " for " + name + " is outside 0..1");
    throw RenderError(name + " has no setting '" + text + "' (it shows " + describeRuns(runs) +
                      ")");
}

// Each setting is resolved against the plug-in as the earlier ones left it, and a repeated name
// ends with its last value. If one throws, those before it stay applied.
void applySettings(host::PluginInstance& plugin,
                   const std::vector<std::pair<std::string, std::string>>& settings) {
    for (const auto& setting : settings) {
        int index = resolveParameter(plugin, setting.first);
        float value = resolveValue(plugin, index, setting.first, setting.second);
        plugin.setParameter(index, value);
    }
}

std::string settingsLine(host::PluginInstance& plugin) {
    std::string line;
    for (int i = 0; i < plugin.effect()->numParams; ++i)
        line += (line.empty() ? "" : " ") + plugin.parameterName(i) + "=" +
                plugin.parameterDisplay(i);
    return line;
}

std::string listing(host::PluginInstance& plugin) {
    const vst::AEffect* e = plugin.effect();
    std::ostringstream out;
    // Unpacks the ID from the highest byte down, so 0x41424344 prints as ABCD; the final 0 ends
    // the string.
    char id[5] = {static_cast<char>((e->uniqueID >> 24) & 0xff),
                  static_cast<char>((e->uniqueID >> 16) & 0xff),
                  static_cast<char>((e->uniqueID >> 8) & 0xff),
                  static_cast<char>(e->uniqueID & 0xff), 0};
    out << plugin.effectName() << " by " << plugin.vendorString() << " (" << plugin.productString()
        << "), vendor version " << plugin.dispatch(vst::effGetVendorVersion) << ", VST "
        << plugin.dispatch(vst::effGetVstVersion) << ", unique ID '" << id << "'\n";
    out << e->numInputs << " inputs, " << e->numOutputs << " outputs, " << e->numParams
        << " parameters, " << e->numPrograms << " programs\n\n";

    std::vector<std::string> names = parameterNames(plugin);
    out << "Parameters (index, name, label, display texts over 0..1):\n";
    for (int i = 0; i < e->numParams; ++i) {
        char head[16];
        std::snprintf(head, sizeof(head), "%4d  ", i);
        out << head << padded(names[i], 10) << padded("\"" + plugin.parameterLabel(i) + "\"", 4)
            << describeRuns(displayRuns(plugin, i)) << "\n";
    }

    // Returns before any setProgram call, as there is no program 0 to select.
    if (e->numPrograms < 1) {
        out << "\nNo programs.\n";
        return trimmedLines(out.str());
    }
    // One row per program, as the host shows it after selecting it.
    out << "\nPrograms (display texts after selecting each):\n";
    std::vector<std::size_t> widths;
    // Each column is at least 8 wide, 7 characters and a blank: "Amp" gets 8 and "Oversmpl" 9. The
    // header and the rows share these widths.
    for (const std::string& n : names) widths.push_back(std::max<std::size_t>(n.size(), 7) + 1);
    out << "   #  " << padded("Name", vst::kMaxProgNameLen + 1);
    for (int i = 0; i < e->numParams; ++i) out << padded(names[i], widths[i]);
    out << "\n";
    for (int p = 0; p < e->numPrograms; ++p) {
        // The displays describe the selected program, so the selection has to come before the row
        // is read.
        plugin.setProgram(p);
        char head[16];
        std::snprintf(head, sizeof(head), "%4d  ", p);
        out << head << padded(plugin.programName(), vst::kMaxProgNameLen + 1);
        for (int i = 0; i < e->numParams; ++i)
            out << padded(plugin.parameterDisplay(i), widths[i]);
        out << "\n";
    }
    plugin.setProgram(0);
    return trimmedLines(out.str());
}

}  // namespace render
