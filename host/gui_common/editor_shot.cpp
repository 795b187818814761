#include "host/gui_common/editor_shot.h"

#include <cstdio>
#include <cstdlib>

#include "editor/layout.h"
#include "host/gui_common/audio_feeder.h"

namespace host::gui {

namespace {

// After the live audio stops: a few ticks to draw what arrived last.
constexpr int kLiveSettleMs = 60;

// A picture holds still when two captures this far apart agree; several 20 ms
// ticks fit in between.
constexpr int kStillGapMs = 60;
// Upper bound for each wait of the deterministic scenario.
constexpr int kWaitLimitMs = 3000;
// After the about panel closes: several 20 ms ticks to draw the rings and the
// analyzer before the picture is taken.
constexpr int kTicksAfterCloseMs = 300;
// The about panel replaces nearly every pixel of the panel (the two images
// differ in all but a few hundred): half of them mark the switch.
constexpr int kSwitchPixels = ambrix::editor::kEditorWidth * ambrix::editor::kEditorHeight / 2;
// A closing click away from every control (any click closes the panel).
constexpr int kCloseClickX = 5;
constexpr int kCloseClickY = 245;

bool parseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

int differingPixels(const Capture& a, const Capture& b) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height + b.width * b.height;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// Waits until the picture differs from `from` in at least `changed` pixels
// (none asked when from is null) and then holds still; the still picture, or
// an empty capture after kWaitLimitMs.
Capture waitForStillPicture(ShotWindow& window, const Capture* from, int changed) {
    Capture last = window.capture();
    for (int waited = 0; waited < kWaitLimitMs; waited += kStillGapMs) {
        window.wait(kStillGapMs);
        Capture now = window.capture();
        const bool switched = from == nullptr || differingPixels(now, *from) >= changed;
        if (!now.empty() && switched && now.pixels == last.pixels) return now;
        last = std::move(now);
    }
    return {};
}

Capture liveShot(PluginInstance& plugin, ShotWindow& window, int audioMs) {
    AudioFeeder feeder(plugin, kShotSampleRate, kShotBlockSize);
    feeder.start();
    window.wait(audioMs);
    feeder.stop();
    window.wait(kLiveSettleMs);
    return window.capture();
}

}  // namespace

bool takeDeterministicShot(PluginInstance& plugin, ShotWindow& window, int blocks, Capture& shot,
                           std::string& error) {
    const Capture panel = waitForStillPicture(window, nullptr, 0);
    if (panel.empty()) {
        error = "the editor's first picture never held still";
        return false;
    }
    const ambrix::editor::Rect logo = ambrix::editor::kAboutHotRect;
    window.click((logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2);
    const Capture about = waitForStillPicture(window, &panel, kSwitchPixels);
    if (about.empty()) {
        error = "a click on the logo did not bring up the about panel";
        return false;
    }
    AudioFeeder feeder(plugin, kShotSampleRate, kShotBlockSize);
    feeder.processBlocks(blocks);
    window.click(kCloseClickX, kCloseClickY);
    if (waitForStillPicture(window, &about, kSwitchPixels).empty()) {
        error = "a click did not close the about panel";
        return false;
    }
    window.wait(kTicksAfterCloseMs);
    shot = waitForStillPicture(window, nullptr, 0);
    if (shot.empty()) {
        error = "the editor's picture never held still after the about panel closed";
        return false;
    }
    return true;
}

bool parseShotArguments(int argc, const char* const* argv, ShotOptions& options,
                        std::string& error) {
    std::vector<std::string> files;
    bool live = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--audio-ms=", 0) == 0) {
            if (!parseInt(arg.substr(11), options.audioMs)) {
                error = "bad " + arg;
                return false;
            }
            live = true;
        } else if (arg.rfind("--blocks=", 0) == 0) {
            if (!parseInt(arg.substr(9), options.blocks)) {
                error = "bad " + arg;
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else if (files.size() < 2) {
            files.push_back(arg);
        } else {
            const std::size_t equals = arg.find('=');
            int index = 0;
            char* end = nullptr;
            const float value =
                equals == std::string::npos ? 0.0f : std::strtof(arg.c_str() + equals + 1, &end);
            if (equals == std::string::npos || !parseInt(arg.substr(0, equals), index) ||
                end == arg.c_str() + equals + 1 || *end != '\0') {
                error = "bad parameter setting " + arg + " (INDEX=VALUE)";
                return false;
            }
            options.settings.emplace_back(index, value);
        }
    }
    if (files.size() < 2) {
        error = "a plug-in and an output file are needed";
        return false;
    }
    if (live && options.blocks >= 0) {
        error = "--audio-ms and --blocks exclude each other";
        return false;
    }
    options.pluginPath = files[0];
    options.outputPath = files[1];
    return true;
}

int runEditorShot(const char* toolName, int argc, const char* const* argv,
                  const OpenShotWindow& open) {
    ShotOptions options;
    std::string error;
    if (!parseShotArguments(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr,
                     "%s: %s\nusage: %s PLUGIN OUT.bmp [INDEX=VALUE ...] "
                     "[--audio-ms=N | --blocks=N]\n",
                     toolName, error.c_str(), toolName);
        return 2;
    }
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", toolName, why.c_str());
        return 1;
    };
    auto library = PluginLibrary::open(options.pluginPath, error);
    if (!library) return fail(error);
    auto plugin = PluginInstance::create(*library, HostOptions(), error);
    if (!plugin) return fail(error);
    plugin->open();
    plugin->setSampleRate(kShotSampleRate);
    plugin->setBlockSize(kShotBlockSize);
    plugin->resume();
    for (const auto& setting : options.settings)
        plugin->setParameter(setting.first, setting.second);

    Capture shot;
    {
        std::unique_ptr<ShotWindow> window = open(*plugin, error);
        if (!window) return fail(error);
        if (options.blocks >= 0) {
            if (!takeDeterministicShot(*plugin, *window, options.blocks, shot, error))
                return fail(error);
        } else {
            shot = liveShot(*plugin, *window, options.audioMs);
        }
    }
    plugin->suspend();
    plugin->close();
    if (!saveBmp(shot, options.outputPath, error)) return fail(error);
    return 0;
}

}  // namespace host::gui
