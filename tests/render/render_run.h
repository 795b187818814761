// Running the real ambrix-render program in a scratch folder of its own, and
// reading and writing the audio files it works on.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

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
    // Lines of stderr (a trailing newline ends the last one).
    int errLines() const {
        int n = 0;
        for (char c : err) n += c == '\n';
        return n + (!err.empty() && err.back() != '\n');
    }
};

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
    a.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

inline void writeAudio(const fs::path& path, const Audio& a) {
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

    // The program with args, run in the scratch folder, progress bar off.
    RunResult render(const std::vector<std::string>& args) {
        std::string command = "cd " + quoted(dir.string()) + " && " + quoted(AMBRIX_RENDER_EXE);
        for (const std::string& a : args) command += " " + quoted(a);
        command += " >" + quoted((dir / ".stdout").string()) + " 2>" +
                   quoted((dir / ".stderr").string());
        RunResult r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir / ".stdout");
        r.err = slurp(dir / ".stderr");
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return r;
    }

    fs::path dir;
};

}  // namespace rendertest
