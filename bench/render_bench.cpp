// ambrix-render against the plug-in it drives: the realtime factor of a long
// file render next to the plug-in's own on the same audio held in memory,
// peak memory of a short and a long render, and the speed-up of a batch
// rendered several files at a time over one file after another.
//
// usage: ambrix-render-bench [--minutes M] [--repeat R] [--batch-files N]
//                            [--batch-seconds S] [--jobs J] [--keep DIR]
// Defaults: a 10-minute input (the heavy setting renders its first minute),
// each figure the best of 3 runs, a batch of 16 files of 30 s, J = the cores
// this process may use. Inputs are stereo 48 kHz 24-bit WAV; the renders
// write float WAV into a scratch folder (removed unless --keep names one).
// Run by hand, on a machine as quiet as can be; CTest does not run it.
#include <sched.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/vst_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;     // Hz
constexpr int kBlock = 256;      // frames per processReplacing, the renderer's default
constexpr int kChunk = 1 << 14;  // frames generated per write
// The DI signal: a plucked note every half second, cycling E2 A2 D3 G3,
// partials 1..3, -12 dBFS peak; the right channel a little later in phase.
constexpr double kPluckSeconds = 0.5;
constexpr double kNoteHz[4] = {82.41, 110.0, 146.83, 196.0};
constexpr double kPartials[3] = {1.0, 0.5, 0.25};
constexpr double kPeak = 0.25;
constexpr double kDecay = 4.0;       // 1/s
constexpr double kRightPhase = 0.3;  // rad

// The two settings measured: the factory default (1x, mono processing) over
// the whole input, and the heaviest (16x oversampling, stereo processing),
// some 25 times slower, over its first minute at most.
struct Setting {
    const char* name;
    std::vector<std::string> renderArgs;                 // --set for ambrix-render
    std::vector<std::pair<std::string, float>> values;  // the same, as normalized values
    double maxMinutes;
};
const Setting kSettings[] = {
    {"program 0 (1x, mono)", {}, {}, 1e9},
    {"16x, stereo", {"--set", "Oversmpl=16", "--set", "Channels=2"},
     {{"Oversmpl", 1.0f}, {"Channels", 1.0f}}, 1.0},
};

float pluck(std::int64_t frame, int channel) {
    const double twoPi = 2.0 * std::acos(-1.0);
    const std::int64_t pluckFrames = static_cast<std::int64_t>(kPluckSeconds * kRate);
    const std::int64_t index = frame / pluckFrames;
    const double t = static_cast<double>(frame - index * pluckFrames) / kRate;
    const double phase = twoPi * kNoteHz[index % 4] * t + kRightPhase * channel;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) v += kPartials[k] * std::sin((k + 1) * phase);
    return static_cast<float>(kPeak / 1.75 * v * std::exp(-kDecay * t));
}

void writeInput(const fs::path& path, double seconds) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    const std::int64_t frames = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> chunk(2 * kChunk);
    for (std::int64_t start = 0; start < frames; start += kChunk) {
        const std::int64_t n = std::min<std::int64_t>(kChunk, frames - start);
        for (std::int64_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) chunk[2 * i + c] = pluck(start + i, c);
        sf_writef_float(f, chunk.data(), n);
    }
    sf_close(f);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The plug-in alone, through the same host library and call order as the
// renderer, over the same length of the same signal (cycled from memory).
double pluginRealtime(const std::string& pluginPath, const Setting& setting, double seconds) {
    std::string error;
    auto library = host::PluginLibrary::open(pluginPath, error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    auto plugin = host::PluginInstance::create(*library, host::HostOptions(), error);
    plugin->open();
    plugin->setSampleRate(static_cast<float>(kRate));
    plugin->setBlockSize(kBlock);
    for (const auto& [name, value] : setting.values)
        for (int i = 0; i < plugin->effect()->numParams; ++i)
            if (plugin->parameterName(i) == name) plugin->setParameter(i, value);

    const int cycle = static_cast<int>(4 * kPluckSeconds * kRate);  // one round of the four notes
    std::vector<float> in[2] = {std::vector<float>(cycle + kBlock), std::vector<float>(cycle + kBlock)};
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < cycle + kBlock; ++n) in[c][n] = pluck(n % cycle, c);
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* outputs[2] = {out[0].data(), out[1].data()};

    plugin->resume();
    const std::int64_t blocks = static_cast<std::int64_t>(seconds * kRate / kBlock);
    const auto started = std::chrono::steady_clock::now();
    for (std::int64_t b = 0; b < blocks; ++b) {
        const int at = static_cast<int>((b * kBlock) % cycle);
        float* inputs[2] = {in[0].data() + at, in[1].data() + at};
        plugin->processReplacing(inputs, outputs, kBlock);
    }
    const double elapsed = secondsSince(started);
    plugin->suspend();
    plugin->close();
    return static_cast<double>(blocks) * kBlock / kRate / elapsed;
}

struct Run {
    double wallSeconds = 0.0;
    double peakMegabytes = 0.0;  // of the program or any process it waited for
    int status = -1;
};

Run runRender(const std::string& exe, const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    args.push_back("-q");
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = secondsSince(started);
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.status != 0) {
        std::fprintf(stderr, "ambrix-render failed (status %d)\n", run.status);
        std::exit(1);
    }
    return run;
}

int availableCores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0, batchSeconds = 30.0;
    int batchFiles = 16, jobs = availableCores(), repeat = 3;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--minutes") minutes = std::atof(argv[i + 1]);
        else if (a == "--batch-files") batchFiles = std::atoi(argv[i + 1]);
        else if (a == "--batch-seconds") batchSeconds = std::atof(argv[i + 1]);
        else if (a == "--jobs") jobs = std::atoi(argv[i + 1]);
        else if (a == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--keep") keep = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    fs::path folder = keep;
    if (folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "ambrix-render-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        folder = pattern;
    }
    fs::create_directories(folder);
    const std::string exe = AMBRIX_RENDER_EXE, pluginPath = AMBRIX_RENDER_PLUGIN;

    const double seconds = minutes * 60.0;
    std::printf("inputs: stereo 48 kHz 24-bit WAV; output: float WAV; block %d; best of %d\n\n",
                kBlock, repeat);
    writeInput(folder / "long.wav", seconds);
    writeInput(folder / "short.wav", 10.0);

    std::printf("%-22s %8s %14s %14s %8s %12s\n", "setting", "audio", "plug-in alone",
                "ambrix-render", "ratio", "peak RSS");
    for (const Setting& s : kSettings) {
        const double length = std::min(seconds, s.maxMinutes * 60.0);
        const char* input = length < seconds ? "part.wav" : "long.wav";
        if (length < seconds) writeInput(folder / input, length);
        double plugin = 0.0, render = 0.0, peak = 0.0;
        for (int k = 0; k < repeat; ++k) {
            plugin = std::max(plugin, pluginRealtime(pluginPath, s, length));
            std::vector<std::string> args = {input, "-o", "out.wav"};
            args.insert(args.end(), s.renderArgs.begin(), s.renderArgs.end());
            // A new file each time: renaming over an old one makes the file
            // system write the new one out first (ext4), which is not the render.
            fs::remove(folder / "out.wav");
            const Run r = runRender(exe, folder, args);
            render = std::max(render, length / r.wallSeconds);
            peak = std::max(peak, r.peakMegabytes);
        }
        std::printf("%-22s %6.0f s %13.1fx %13.1fx %8.3f %9.1f MB\n", s.name, length, plugin,
                    render, render / plugin, peak);
        fs::remove(folder / "out.wav");
    }

    const Run shortRun = runRender(exe, folder, {"short.wav", "-o", "short-out.wav"});
    const Run longRun = runRender(exe, folder, {"long.wav", "-o", "long-out.wav"});
    std::printf("\npeak RSS: %.1f MB for 10 s, %.1f MB for %.0f min (ratio %.3f)\n",
                shortRun.peakMegabytes, longRun.peakMegabytes, minutes,
                longRun.peakMegabytes / shortRun.peakMegabytes);
    fs::remove(folder / "long-out.wav");
    fs::remove(folder / "short-out.wav");

    const fs::path batch = folder / "batch";
    fs::create_directories(batch);
    for (int i = 0; i < batchFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "take%02d.wav", i);
        writeInput(batch / name, batchSeconds);
    }
    double serial = 1e30, parallel = 1e30;
    for (int k = 0; k < repeat; ++k) {
        fs::remove_all(folder / "serial");
        serial = std::min(serial, runRender(exe, folder, {"batch", "-j", "1", "--out-dir", "serial"})
                                      .wallSeconds);
        fs::remove_all(folder / "parallel");
        parallel = std::min(parallel, runRender(exe, folder, {"batch", "-j", std::to_string(jobs),
                                                              "--out-dir", "parallel"})
                                          .wallSeconds);
    }
    std::printf("batch of %d x %.0f s: %.2f s one at a time, %.2f s %d at a time: %.2fx faster "
                "(%d cores available)\n",
                batchFiles, batchSeconds, serial, parallel, jobs, serial / parallel,
                availableCores());

    if (keep.empty()) fs::remove_all(folder);
    return 0;
}
