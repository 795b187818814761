// ambrix-render: renders audio files, or a built-in guitar riff, through the
// Ambrix VST plug-in loaded by its entry point, as a host would.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/render/audio_output.h"
#include "host/render/guitar_riff.h"
#include "host/render/job.h"
#include "host/render/job_runner.h"
#include "host/render/options.h"
#include "host/render/plugin_channels.h"
#include "host/render/plugin_controls.h"
#include "host/render/render_error.h"
#include "host/render/report.h"

#ifndef AMBRIX_VERSION
#error "AMBRIX_VERSION: the project version, from the build"
#endif

namespace render {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "ambrix-render";
constexpr const char* kBatchOutDir = "render-out";
constexpr const char* kRiffStem = "riff";
constexpr const char* kStdinStem = "stdin";
// Keeps a single render's made-up name apart from its input: solo.wav becomes solo-ambrix.wav.
constexpr const char* kOutputSuffix = "-ambrix";

// The extensions a folder is searched for.
constexpr const char* kAudioExtensions[] = {"wav", "aif", "aiff", "flac"};

// Program name as a file-name part: letters and digits, the rest as '-'.
std::string fileSafe(const std::string& name) {
    // A run of other characters gives one '-', and none is left at either end: "Clean Lead #2!"
    // becomes "Clean-Lead-2". A name with no letter or digit at all becomes "program". The
    // unsigned char matters because isalnum() is undefined for negative values.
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

std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The container comes from --format if given, else from the output name, else it is wav. The
// sample format follows from the container unless it was given too.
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
    // Only an explicit request for float gets here, since the default for flac is pcm24.
    if (f.container == "flac" && f.sampleFormat == SampleFormat::float32)
        throw RenderError("cannot write float samples to a flac file (use --bits 16 or 24)");
    return f;
}

// The container is called aiff, but made-up file names end in .aif.
std::string extensionOf(const Format& f) { return f.container == "aiff" ? "aif" : f.container; }

struct Inputs {
    std::vector<std::string> files;  // in order; empty: the built-in riff
    bool fromFolder = false;
};

// The inputs as given, each folder replaced by its audio files (sorted by
// name, hidden ones left out).
Inputs expandInputs(const std::vector<std::string>& given) {
    Inputs inputs;
    for (const std::string& arg : given) {
        std::error_code ec;
        // A path that does not exist is not a directory either, so it is kept as a file and its
        // absence shows when it is opened. Files named directly are not filtered by extension.
        if (arg == kStandardStream || !fs::is_directory(arg, ec)) {
            inputs.files.push_back(arg);
            continue;
        }
        // Set even if the folder holds a single file, so that naming a folder makes the call a
        // batch whatever is in it.
        inputs.fromFolder = true;
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(arg, ec)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = lowerExtension(entry.path());
            if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
            if (std::find(std::begin(kAudioExtensions), std::end(kAudioExtensions), ext) !=
                std::end(kAudioExtensions))
                found.push_back(entry.path().string());
        }
        if (ec) throw RenderError("cannot list folder '" + arg + "': " + ec.message());
        if (found.empty())
            throw RenderError("folder '" + arg + "' holds no .wav, .aif, .aiff or .flac file");
        // Directory order is unspecified; sorting makes the job order repeatable. Only this
        // folder's files are sorted, so the arguments keep the order in which they were given.
        std::sort(found.begin(), found.end());
        inputs.files.insert(inputs.files.end(), found.begin(), found.end());
    }
    return inputs;
}

std::string stemOf(const std::string& input) {
    if (input.empty()) return kRiffStem;
    if (input == kStandardStream) return kStdinStem;
    const std::string stem = fs::path(input).stem().string();
    return stem.empty() ? "output" : stem;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

// Stdout, and a path that exists as something other than a regular file (a
// device such as /dev/null, a named pipe), are written as they are: a
// partial file renamed over them would replace them.
bool writtenDirectly(const std::string& output) {
    if (output == kStandardStream) return true;
    struct stat st{};
    // An output that does not exist yet gets a partial file like a regular one.
    if (::stat(output.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) throw RenderError("output '" + output + "' is a folder");
    return !S_ISREG(st.st_mode);
}

// Makes one job per source, or with --all-programs one per source and program, with all programs
// of a source together. A job's place in this list is also its place in the reports, and
// batchTable() is given both.
std::vector<Job> planJobs(const Options& o, const Inputs& inputs, const Format& format,
                          const std::vector<std::string>& programs, int singleProgram,
                          bool batch) {
    const std::vector<std::string> sources =
        inputs.files.empty() ? std::vector<std::string>{""} : inputs.files;
    // run() works out the same folder again to create it; the two expressions must stay alike, or
    // the jobs would point into a folder that was not made.
    const std::string folder = !o.outputDir.empty() ? o.outputDir : batch ? kBatchOutDir : "";
    const std::string ext = "." + extensionOf(format);
    // The process id keeps the partial files of two calls running at once apart, and the job's
    // index those within one call: process 4711 tags its first two jobs 4711-0 and 4711-1.
    const std::string tagPrefix = std::to_string(::getpid()) + "-";

    std::vector<Job> jobs;
    for (const std::string& source : sources) {
        auto add = [&](int program, const std::string& name) {
            Job job;
            job.input = source;
            job.program = program;
            job.output = !o.output.empty() ? o.output : joined(folder, name + ext);
            job.temporary = writtenDirectly(job.output)
                                ? ""
                                : partialNameFor(job.output, tagPrefix + std::to_string(jobs.size()));
            jobs.push_back(job);
        };
        if (o.allPrograms) {
            for (int p = 0; p < static_cast<int>(programs.size()); ++p) {
                char number[16];
                std::snprintf(number, sizeof(number), "%02d-", p);
                const std::string name = number + fileSafe(programs[p]);
                // Program 3, "Clean Lead", gives 03-Clean-Lead, and solo-03-Clean-Lead when there
                // are several sources, whose files would otherwise collide. The number also keeps
                // programs of the same name apart and sorts them in order up to 99.
                add(p, sources.size() > 1 ? stemOf(source) + "-" + name : name);
            }
        } else {
            add(singleProgram, stemOf(source) + kOutputSuffix);
        }
    }
    return jobs;
}

// Names a file by device and inode, so that different paths, symbolic links and hard links to one
// file compare equal. The ordering is there for use as a map key.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

bool identify(const std::string& path, FileIdentity& id) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;  // follows links
    id = FileIdentity{st.st_dev, st.st_ino};
    return true;
}

// Before anything is read or written: no output may be an input of this
// call (by any name or link), nor the output of another job.
void checkOutputs(const std::vector<Job>& jobs, const Inputs& inputs, const Options& o) {
    if (o.toStdout() && ::isatty(STDOUT_FILENO))
        throw RenderError("-o - would write audio to the terminal; redirect stdout to a file or "
                          "a program");
    std::map<FileIdentity, std::string> inputFiles;
    for (const std::string& input : inputs.files) {
        FileIdentity id;
        // Standard input has no path to compare, and an input that cannot be examined is passed
        // over here.
        if (input == kStandardStream || !identify(input, id)) continue;
        auto [at, added] = inputFiles.emplace(id, input);
        // Also catches a file given by name along with the folder that holds it.
        if (!added) throw RenderError("input '" + input + "' is given twice");
    }
    std::map<std::string, std::string> outputs;  // normalized path -> as given
    for (const Job& job : jobs) {
        if (job.output == kStandardStream) continue;
        FileIdentity id;
        // Only an output that already exists can be an input, so a new path skips this test.
        if (identify(job.output, id)) {
            auto input = inputFiles.find(id);
            if (input != inputFiles.end())
                throw RenderError("output '" + job.output + "' is the input '" + input->second +
                                  "'; give another output name or --out-dir");
        }
        std::error_code ec;
        // Outputs need not exist yet, so they cannot be compared by inode; weakly_canonical()
        // resolves the part of the path that does exist and normalizes the rest. If that fails,
        // the path is compared as given.
        std::string normal = fs::weakly_canonical(job.output, ec).string();
        if (ec) normal = job.output;
        auto [at, added] = outputs.emplace(normal, job.output);
        if (!added)
            throw RenderError("two renders would write '" + job.output +
                              "' (inputs of the same name in different folders?)");
    }
}

// Counts the cores this process may run on, not those of the machine: held to 4 of 16 by its
// affinity mask, it gets 4. The fallback may return -1, which the maximum turns into 1.
int availableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

// Goes from the cheap checks to the costly steps: options, plug-in, formats and inputs, settings,
// output names, and only then the folder and the renders. Problems found on the way are thrown to
// main(), so a wrong option or a clash of names stops the call before any output is made.
int run(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
        std::fputs(usageText(), stdout);
        return kExitOk;
    }
    if (o.version) {
        std::printf("%s %s\n", kProgramName, AMBRIX_VERSION);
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
    const Inputs inputs = expandInputs(o.inputs);
    // Decides the default folder, the refusal of stdout, and whether a table or a single summary
    // is printed at the end.
    const bool batch = o.allPrograms || inputs.fromFolder || inputs.files.size() > 1;
    if (batch && o.toStdout()) throw RenderError("a batch cannot write to stdout; use --out-dir");

    std::vector<std::string> programs;
    // Stays -1 unless a program was asked for, which leaves each job on the plug-in's start
    // program.
    int singleProgram = -1;
    {
        // This instance serves only to read the names and try the settings; its handle ends with
        // the block, before the workers are started. Each job makes and configures its own.
        auto plugin = makeInstance(*library);
        programs = programNames(*plugin);
        // Names, values and channels are checked once here, before any file is made.
        applySettings(*plugin, o.settings);
        if (!o.program.empty()) singleProgram = resolveProgram(programs, o.program);
        if (o.allPrograms && programs.empty())
            throw RenderError("the plug-in has no programs for --all-programs to render");
        checkOutputChannels(plugin->effect()->numOutputs, o.outputChannels);
    }

    const std::vector<Job> jobs = planJobs(o, inputs, format, programs, singleProgram, batch);
    checkOutputs(jobs, inputs, o);
    const std::string folder = !o.outputDir.empty() ? o.outputDir : batch ? kBatchOutDir : "";
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw RenderError("cannot make folder '" + folder + "': " + ec.message());
    }

    // The riff is made once here and shared by reference; with input files the vector stays empty.
    const bool needsRiff = inputs.files.empty();
    const std::vector<float> riff = needsRiff ? synthesizeRiff(o.riffRate) : std::vector<float>{};
    // Apart from the format, the context holds references, so these locals must live until
    // runJobs() returns.
    const JobContext context{o, format, *library, programs, riff};
    // More workers than jobs would have nothing to do: 3 jobs on 8 cores run 3 at a time. The job
    // list is never empty here, so the result is at least 1.
    const int parallel = std::min<int>(o.jobs > 0 ? o.jobs : availableCores(),
                                       static_cast<int>(jobs.size()));

    // With the audio on stdout, the summary must go elsewhere or it would end up inside the audio
    // data.
    FILE* summaryStream = o.toStdout() ? stderr : stdout;
    ProgressLine progress(!o.quiet && ::isatty(STDERR_FILENO));
    RunnerEvents events;
    // Every render of a batch may find the same (the plug-in has no inputs):
    // each warning is given once.
    std::set<std::string> warned;
    events.warning = [&warned](const std::string& line) {
        if (warned.insert(line).second)
            std::fprintf(stderr, "%s: warning: %s\n", kProgramName, line.c_str());
    };
    // A batch prints each failure as it happens and goes on. A single render sets no such
    // callback, because its failure is thrown below and printed by main(); with both, it would
    // appear twice.
    if (batch)
        events.finished = [](std::size_t, const JobReport& report) {
            if (report.status != kExitOk)
                std::fprintf(stderr, "%s: %s\n", kProgramName, report.message);
        };

    const auto started = std::chrono::steady_clock::now();
    const std::vector<JobReport> reports = runJobs(context, jobs, parallel, progress, events);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (!batch) {
        const JobReport& r = reports.front();
        // Turns the worker's report back into an exception, so that a failed single render exits
        // with the status the worker recorded.
        if (r.status != kExitOk) throw RenderError(r.message, r.status);
        std::fputs(renderSummary(o, format, jobs.front(), r).c_str(), summaryStream);
        return kExitOk;
    }
    std::fputs(batchTable(o, format, jobs, reports, programs, parallel, wall).c_str(), summaryStream);
    int status = kExitOk;
    for (const JobReport& r : reports)
        if (r.status != kExitOk) status = status == kExitFailure ? status : r.status;
    return status;
}

}  // namespace
}  // namespace render

// Errors end here as one line on stderr, which keeps stdout free for audio. A RenderError chooses
// its own exit status, and other standard exceptions end with kExitFailure.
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
