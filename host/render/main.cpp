// ambrix-render: renders audio files, or a built-in guitar riff, through the
// Ambrix VST plug-in loaded by its entry point, as a host would.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/render/audio_file.h"
#include "host/render/block_renderer.h"
#include "host/render/guitar_riff.h"
#include "host/render/options.h"
#include "host/render/plugin_controls.h"
#include "host/render/render_error.h"

namespace render {
namespace {

constexpr const char* kProgramName = "ambrix-render";
constexpr const char* kDefaultOutDir = "render-out";
constexpr const char* kRiffStem = "riff";

struct Source {
    AudioData audio;
    std::string description;  // the input's name for the summary
    std::string stem;         // for the default output name
};

Source loadSource(const Options& o) {
    Source s;
    if (o.input.empty()) {
        s.audio.sampleRate = o.riffRate;
        s.audio.channels = 1;
        s.audio.samples = synthesizeRiff(o.riffRate);
        s.description = "built-in riff";
        s.stem = kRiffStem;
        return s;
    }
    s.audio = readAudioFile(o.input);
    s.description = o.input;
    std::string name = std::filesystem::path(o.input).stem().string();
    s.stem = name.empty() ? "output" : name;
    return s;
}

// Program name as a file-name part: letters and digits, the rest as '-'.
std::string fileSafe(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c))
            out += static_cast<char>(c);
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "program" : out;
}

std::string dbText(double db) {
    if (std::isinf(db)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", db);
    return text;
}

struct Job {
    int program = -1;  // -1: the plug-in's own start program
    std::string outputPath;
};

struct Format {
    std::string container;
    SampleFormat sampleFormat;
};

const char* formatLabel(const Format& f) {
    switch (f.sampleFormat) {
        case SampleFormat::pcm16: return "16-bit";
        case SampleFormat::pcm24: return "24-bit";
        default: return "float";
    }
}

void renderJob(const Options& o, const host::PluginLibrary& library, const Source& source,
               const std::vector<std::string>& programs, const Job& job, const Format& format) {
    auto plugin = makeInstance(library);
    plugin->setSampleRate(static_cast<float>(source.audio.sampleRate));
    plugin->setBlockSize(o.blockSize);
    if (job.program >= 0) plugin->setProgram(job.program);
    applySettings(*plugin, o.settings);
    const int program = plugin->program();
    const std::string settings = settingsLine(*plugin);

    // Everything the user asked for has been checked; only now is a file made.
    OutputFile output(job.outputPath, format.container, format.sampleFormat,
                      source.audio.sampleRate, 2);
    ProgressBar progress(!o.quiet && isatty(STDERR_FILENO), job.outputPath);
    plugin->resume();
    RenderResult r = renderBlocks(*plugin, source.audio, o.blockSize, o.compensate, output, progress);
    plugin->suspend();
    plugin->close();
    output.commit();

    const double duration = static_cast<double>(r.frames) / source.audio.sampleRate;
    const std::string programName =
        program >= 0 && program < static_cast<int>(programs.size()) ? programs[program] : "?";
    std::printf("%s -> %s\n", source.description.c_str(), job.outputPath.c_str());
    std::printf("  program %d \"%s\": %s\n", program, programName.c_str(), settings.c_str());
    std::printf("  %d Hz, %.3f s, %zu frames, block %d, %s %s\n", source.audio.sampleRate,
                duration, r.frames, o.blockSize, formatLabel(format), format.container.c_str());
    std::printf("  rendered in %.3f s, %.1fx realtime\n", r.seconds,
                r.seconds > 0.0 ? duration / r.seconds : 0.0);
    std::printf("  input:  peak %s, RMS %s\n", dbText(r.input.peakDb()).c_str(),
                dbText(r.input.rmsDb()).c_str());
    std::printf("  output: peak %s, RMS %s\n", dbText(r.output.peakDb()).c_str(),
                dbText(r.output.rmsDb()).c_str());
    std::printf("  latency: %d samples (%.3f ms), %s\n", r.latency,
                1000.0 * r.latency / source.audio.sampleRate,
                o.compensate ? "compensated" : "not compensated");
    std::fflush(stdout);
}

Format chooseFormat(const Options& o) {
    Format f;
    if (o.formatGiven) {
        f.container = o.format;
    } else if (!o.output.empty()) {
        f.container = containerOfName(o.output);
        if (f.container.empty())
            throw RenderError("unsupported output format of '" + o.output +
                              "' (use .wav, .aiff or .flac, or --format)");
    } else {
        f.container = "wav";
    }
    // FLAC holds integers only.
    f.sampleFormat = o.sampleFormatGiven ? o.sampleFormat
                     : f.container == "flac" ? SampleFormat::pcm24
                                             : SampleFormat::float32;
    return f;
}

std::string extensionOf(const Format& f) { return f.container == "aiff" ? "aif" : f.container; }

int run(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
        std::fputs(usageText(), stdout);
        return kExitOk;
    }

    const std::string pluginPath = findPlugin(o.plugin);
    auto library = loadPlugin(pluginPath);

    if (o.list) {
        auto plugin = makeInstance(*library);
        std::fputs(listing(*plugin).c_str(), stdout);
        return kExitOk;
    }

    const Format format = chooseFormat(o);
    const Source source = loadSource(o);

    std::vector<std::string> programs;
    {
        auto plugin = makeInstance(*library);
        programs = programNames(*plugin);
        // Names and values are checked once here, before any file is made.
        applySettings(*plugin, o.settings);
    }

    std::vector<Job> jobs;
    if (o.allPrograms) {
        const std::string folder = o.outputDir.empty() ? kDefaultOutDir : o.outputDir;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw RenderError("cannot make folder '" + folder + "': " + ec.message());
        for (int p = 0; p < static_cast<int>(programs.size()); ++p) {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "%02d-", p);
            jobs.push_back(Job{p, folder + "/" + prefix + fileSafe(programs[p]) + "." +
                                      extensionOf(format)});
        }
    } else {
        Job job;
        if (!o.program.empty()) job.program = resolveProgram(programs, o.program);
        job.outputPath = !o.output.empty() ? o.output
                                           : source.stem + "-ambrix." + extensionOf(format);
        jobs.push_back(job);
    }

    for (const Job& job : jobs) renderJob(o, *library, source, programs, job, format);
    return kExitOk;
}

}  // namespace
}  // namespace render

int main(int argc, char** argv) {
    try {
        return render::run(argc, argv);
    } catch (const render::RenderError& e) {
        std::fprintf(stderr, "%s: %s\n", render::kProgramName, e.what());
        return e.exitStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", render::kProgramName, e.what());
        return render::kExitFailure;
    }
}
