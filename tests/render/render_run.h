// Running the real ambrix-render program in a scratch folder of its own, and
// reading and writing the audio files it works on.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rendertest {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    int errLines() const;  // lines of stderr
};

inline int lineCount(const std::string& text);
inline int RunResult::errLines() const { return lineCount(err); }

struct Audio {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;  // libsndfile major | minor
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    float at(std::size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `part` occurs in a program's output.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline Audio readAudio(const fs::path& path) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return a;
    }
    a.sampleRate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    // To the end, not to the header's count: a stream written to a pipe may not give one.
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t n; (n = sf_readf_float(f, chunk.data(), 4096)) > 0;)
        a.samples.insert(a.samples.end(), chunk.begin(), chunk.begin() + n * info.channels);
    sf_close(f);
    return a;
}

inline void writeAudio(const fs::path& path, const Audio& a) {
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = a.sampleRate;
    info.channels = a.channels;
    info.format = a.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, a.samples.data(), static_cast<sf_count_t>(a.frames()));
    sf_close(f);
}

// A test signal that is not trivially periodic: two inharmonic sines with
// a slow swell, amplitude at most 0.5. Channel c is shifted in phase.
inline Audio testSignal(int sampleRate, double seconds, int channels, int format) {
    Audio a;
    a.sampleRate = sampleRate;
    a.channels = channels;
    a.format = format;
    const std::size_t frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    a.samples.resize(frames * channels);
    const double twoPi = 2.0 * 3.141592653589793;
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(n) / sampleRate;
            const double swell = 0.75 - 0.25 * std::cos(twoPi * 2.0 * t);  // 0.5..1
            const double v =
                0.3 * std::sin(twoPi * 196.0 * t + c) + 0.2 * std::sin(twoPi * 1234.5 * t);
            a.samples[n * channels + c] = static_cast<float>(swell * v);
        }
    return a;
}

// Every path below the folder, relative to it.
inline std::set<std::string> contents(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(e.path(), folder).string());
    return names;
}

// Where the program's standard streams come from and go to.
struct Streams {
    std::string stdinFile;    // a file in the scratch folder, or "" for none
    std::string stdinPipe;    // a shell command piped into stdin, or ""
    std::string stdoutTo;     // a path to write stdout to; "": kept in RunResult::out
    bool stdoutPipe = false;  // stdout reaches stdoutTo through a pipe
};

// Lines of a text (a trailing newline ends the last one).
inline int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

// A scratch folder per test, removed afterwards.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ambrix-render-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The program with args, run in the scratch folder (stderr is no
    // terminal, so no progress line).
    RunResult render(const std::vector<std::string>& args) { return renderWith(args, {}); }

    RunResult renderWith(const std::vector<std::string>& args, const Streams& streams) {
        const std::string out = streams.stdoutTo.empty() ? (dir / ".stdout").string() : streams.stdoutTo;
        const std::string err = quoted((dir / ".stderr").string());
        const std::string statusFile = (dir / ".status").string();
        std::string core;
        if (!streams.stdinPipe.empty()) core += streams.stdinPipe + " | ";
        core += quoted(AMBRIX_RENDER_EXE);
        for (const std::string& a : args) core += " " + quoted(a);
        if (!streams.stdinFile.empty()) core += " <" + quoted(streams.stdinFile);
        std::string command = "cd " + quoted(dir.string()) + " && ";
        if (streams.stdoutPipe)
            command += "{ " + core + " 2>" + err + "; echo $? >" + quoted(statusFile) + "; } | cat >" +
                       quoted(out);
        else
            command += core + " >" + quoted(out) + " 2>" + err;
        RunResult r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (streams.stdoutPipe) {
            r.status = std::stoi("0" + slurp(statusFile));
            fs::remove(statusFile);
        }
        if (streams.stdoutTo.empty()) r.out = slurp(dir / ".stdout");
        r.err = slurp(dir / ".stderr");
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return r;
    }

    // The program started in the scratch folder without waiting for it,
    // stdout and stderr to .stdout and .stderr there, the signals at their
    // default actions.
    pid_t start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {AMBRIX_RENDER_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            execv(raw[0], raw.data());
            _exit(127);
        }
        return pid;
    }

    // Waits for a started program: its raw wait status, and its peak
    // resident memory (kilobytes, of the process or any it waited for).
    struct Ended {
        int waitStatus = 0;
        long peakKilobytes = 0;
        std::string out, err;
    };
    Ended finish(pid_t pid) {
        Ended e;
        struct rusage usage {};
        wait4(pid, &e.waitStatus, 0, &usage);
        e.peakKilobytes = usage.ru_maxrss;
        e.out = slurp(dir / ".stdout");
        e.err = slurp(dir / ".stderr");
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return e;
    }

    fs::path dir;
};

}  // namespace rendertest
