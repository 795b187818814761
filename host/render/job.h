// One render: an input through one plug-in instance into one output, and the
// record of how it went. Runs in a worker process (job_runner.h); the record
// is plain data so that it can cross a pipe as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/render/block_renderer.h"
#include "host/render/options.h"
#include "host/vst_host.h"

namespace render {

struct Format {
    std::string container;  // "wav", "aiff" or "flac"
    SampleFormat sampleFormat = SampleFormat::float32;
};

struct Job {
    std::string input;      // a path, "-" for stdin, "" for the built-in riff
    int program = -1;       // -1: the plug-in's own start program
    std::string output;     // a path, or "-" for stdout
    std::string temporary;  // the partial file beside output; "" when output is
                            // written directly (stdout, a device, a named pipe)
};

// What every job of one call shares.
struct JobContext {
    const Options& options;
    Format format;
    const host::PluginLibrary& library;
    const std::vector<std::string>& programNames;
    const std::vector<float>& riff;  // the built-in riff at options.riffRate, if any job needs it
};

// How a job went; fixed-size texts, cut to fit.
struct JobReport {
    std::int32_t status = -1;  // kExitOk, or the exit status the failure leads to
    char message[512] = {};    // the failure
    char source[512] = {};     // the input as the summary names it
    std::int32_t program = -1;
    char programName[64] = {};
    char settings[1024] = {};  // "Name=Display" for every parameter
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;  // of the output
    RenderResult result;
    std::uint64_t clipped = 0;
};

// Copies text into a fixed field, cut and terminated.
template <std::size_t N>
void setText(char (&field)[N], const std::string& text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

// Renders job; failures come back in the report, not as exceptions. warn
// gets the lines worth telling the user (an input that ends early).
JobReport runJob(const JobContext& context, const Job& job, const ProgressReport& progress,
                 const std::function<void(const std::string&)>& warn);

}  // namespace render
