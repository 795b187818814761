/*
 * Turns the results of finished renders into text for the user; it prints nothing and changes none
 * of its arguments. One entry point describes a single render over several lines, the other builds
 * a batch table in one of two layouts and closes it with totals. Both go through the same small
 * helpers, so lengths, levels and speeds read alike everywhere. In a batch, jobs and reports are
 * matched by index, and measurements are read only from reports whose status is kExitOk.
 */
#include "host/render/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/render/audio_output.h"
#include "host/render/render_error.h"

namespace render {

namespace {

// The pattern must take exactly one double. Text beyond 63 characters is cut off, still
// terminated.
std::string printed(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

// C libraries may print infinity as "inf" or "infinity", so that case is spelled out here to read
// the same everywhere.
std::string dbText(double db) {
    return std::isinf(db) ? "-inf dBFS" : printed("%.1f dBFS", db);
}

// Seconds of audio written.
double durationOf(const JobReport& r) {
    // The cast keeps the fraction: 72000 frames at 48000 Hz give 1.5, where integer division would
    // give 1. The rate must not be zero, so callers skip failed reports first.
    return static_cast<double>(r.result.frames) / r.sampleRate;
}

// Ten seconds of audio rendered in half a second reads "20.0x realtime". A measured time of zero
// gives 0.0x instead of a division by zero.
std::string realtimeText(const JobReport& r) {
    return printed("%.1fx realtime",
                   r.result.seconds > 0.0 ? durationOf(r) / r.result.seconds : 0.0);
}

std::string outputName(const Job& job) {
    return job.output == kStandardStream ? "stdout" : job.output;
}

// Whatever is not float32 counts as integer, so a newly added sample format would be reported as
// one that clips.
bool isInteger(const Format& f) { return f.sampleFormat != SampleFormat::float32; }

// Samples beyond full scale: clipped in an integer file, kept in a float one.
std::string clippingLine(const Format& f, const JobReport& r) {
    // The two kinds of file use different counters: r.clipped for integer output, overFullScale
    // for float.
    if (isInteger(f))
        return r.clipped == 0 ? "clipped: none"
                              : "clipped: " + std::to_string(r.clipped) +
                                    " samples (turn the output level down)";
    const std::uint64_t over = r.result.output.overFullScale;
    return over == 0 ? "above full scale: none"
                     : "above full scale: " + std::to_string(over) + " samples, kept (float)";
}

// Makes the same choice of counter as clippingLine, so a table and a summary agree; the two must
// change together.
std::string clippingCell(const Format& f, const JobReport& r) {
    const std::uint64_t n = isInteger(f) ? r.clipped : r.result.output.overFullScale;
    if (n == 0) return "none";
    return std::to_string(n) + (isInteger(f) ? "" : " kept");
}

std::string formatText(const Options& o, const Format& f, int channels) {
    std::string text = std::string(channels == 1 ? "mono " : "stereo ") +
                       sampleFormatName(f.sampleFormat) + " " + f.container;
    // Dither is mentioned for 16-bit output only; for other formats the option leaves no trace in
    // the text.
    if (f.sampleFormat == SampleFormat::pcm16) text += o.dither ? ", TPDF dither" : ", no dither";
    return text;
}

// The size test comes first because width - s.size() is unsigned and would wrap to a huge count.
// Text that is too long is kept whole and pushes the rest of its row to the right.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string leftPadded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string latencyText(const Options& o, int latency) {
    return std::to_string(latency) + (latency == 1 ? " sample" : " samples") +
           (o.compensate ? ", compensated" : "");
}

// One row per file: its length, render time, speed, output peak, clipping.
std::string fileRows(const Format& f, const std::vector<Job>& jobs,
                     const std::vector<JobReport>& reports) {
    // Starting from the heading's own length keeps the column wide enough when every name is
    // shorter than "output".
    std::size_t nameWidth = std::string("output").size();
    for (const Job& j : jobs) nameWidth = std::max(nameWidth, outputName(j).size());
    // Wide enough for "1234.567 s", "1234.56 s", "12345.6x realtime" and "-100.0 dBFS".
    const std::size_t lengthWidth = 10, timeWidth = 9, speedWidth = 17, peakWidth = 11;

    // The heading repeats the widths and gaps of the rows below, so a column changed in one must
    // be changed in the other.
    std::string out = "  " + padded("output", nameWidth) + "  " + leftPadded("length", lengthWidth) +
                      leftPadded("time", timeWidth) + "  " + padded("speed", speedWidth) +
                      leftPadded("peak", peakWidth) + "  clipped\n";
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const JobReport& r = reports[i];
        // A failed job keeps its place in the table but shows its message in place of the figures.
        if (r.status != kExitOk) {
            out += "  " + padded(outputName(jobs[i]), nameWidth) + "  FAILED: " + r.message + "\n";
            continue;
        }
        out += "  " + padded(outputName(jobs[i]), nameWidth) + "  " +
               leftPadded(printed("%.3f s", durationOf(r)), lengthWidth) +
               leftPadded(printed("%.2f s", r.result.seconds), timeWidth) + "  " +
               padded(realtimeText(r), speedWidth) +
               leftPadded(dbText(r.result.output.peakDb()), peakWidth) + "  " +
               clippingCell(f, r) + "\n";
    }
    return out;
}

// For each input, what every program shares once (rate, length, input
// levels, and the latency when every program has the same), then one row
// per program: its output levels, clipping and speed.
std::string programRows(const Options& o, const Format& f, const std::vector<Job>& jobs,
                        const std::vector<JobReport>& reports,
                        const std::vector<std::string>& programs) {
    std::size_t nameWidth = std::string("program").size();
    for (const std::string& name : programs) nameWidth = std::max(nameWidth, name.size());
    const std::size_t levelWidth = 12, clippedWidth = 9, latencyWidth = 9;

    std::string out;
    // Each pass takes a run of neighbouring jobs with the same input: inputs a, a, b give the
    // ranges 0 to 2 and 2 to 3. The inner loop always moves on by at least one job, since
    // jobs[from] matches itself. Jobs for one input must be adjacent, or it gets a second block.
    for (std::size_t from = 0, to = 0; from < jobs.size(); from = to) {
        while (to < jobs.size() && jobs[to].input == jobs[from].input) ++to;
        const JobReport* shared = nullptr;
        bool oneLatency = true;
        for (std::size_t i = from; i < to; ++i) {
            if (reports[i].status != kExitOk) continue;
            // The first successful report speaks for the group, and the other latencies are
            // compared with it: 64, 64, 128 turns on the latency column. If all failed, shared
            // stays null and the heading is the source name alone.
            if (shared == nullptr) shared = &reports[i];
            oneLatency = oneLatency && reports[i].result.latency == shared->result.latency;
        }
        out += std::string(from == 0 ? "" : "\n") + reports[from].source;
        if (shared != nullptr) {
            char line[160];
            // Only numbers and level texts go through the fixed buffer; the source name, of any
            // length, is appended as a string.
            std::snprintf(line, sizeof(line), ": %d Hz, %.3f s, input peak %s, RMS %s",
                          shared->sampleRate, durationOf(*shared),
                          dbText(shared->result.input.peakDb()).c_str(),
                          dbText(shared->result.input.rmsDb()).c_str());
            out += line;
            if (oneLatency) out += ", latency " + latencyText(o, shared->result.latency);
        }
        out += "\n    #  " + padded("program", nameWidth) + leftPadded("peak", levelWidth) +
               leftPadded("RMS", levelWidth) + "  " + padded("clipped", clippedWidth) +
               (oneLatency ? "" : padded("latency", latencyWidth)) + "speed\n";
        for (std::size_t i = from; i < to; ++i) {
            const JobReport& r = reports[i];
            char number[16];
            // Seven characters for numbers up to 999, as in the heading, with the last digit under
            // the "#".
            std::snprintf(number, sizeof(number), "  %3d  ", jobs[i].program);
            // The program number is used as an index without a check, so programs must hold a name
            // for each job's program.
            const std::string name = padded(programs[jobs[i].program], nameWidth);
            if (r.status != kExitOk) {
                out += number + name + "  FAILED: " + r.message + "\n";
                continue;
            }
            out += number + name + leftPadded(dbText(r.result.output.peakDb()), levelWidth) +
                   leftPadded(dbText(r.result.output.rmsDb()), levelWidth) + "  " +
                   padded(clippingCell(f, r), clippedWidth) +
                   (oneLatency ? "" : padded(std::to_string(r.result.latency), latencyWidth)) +
                   realtimeText(r) + "\n";
        }
    }
    return out;
}

}  // namespace

// Expects the report of a successful render, since the status is not looked at and the sample rate
// is a divisor.
std::string renderSummary(const Options& o, const Format& f, const Job& job,
                          const JobReport& r) {
    const double duration = durationOf(r);
    char line[256];
    std::string out = std::string(r.source) + " -> " + outputName(job) + "\n";
    // A negative program number means none was selected, so only the settings are shown.
    out += (r.program < 0 ? std::string("  settings: ")
                          : "  program " + std::to_string(r.program) + " \"" + r.programName + "\": ") +
           r.settings + "\n";
    // The cast makes the frame count match %llu whatever its own integer type is.
    std::snprintf(line, sizeof(line), "  %d Hz, %.3f s, %llu frames, block %d, %s\n", r.sampleRate,
                  duration, static_cast<unsigned long long>(r.result.frames), o.blockSize,
                  formatText(o, f, r.channels).c_str());
    out += line;
    out += "  rendered in " + printed("%.3f s", r.result.seconds) + ", " + realtimeText(r) + "\n";
    out += "  input:  peak " + dbText(r.result.input.peakDb()) + ", RMS " +
           dbText(r.result.input.rmsDb()) + "\n";
    out += "  output: peak " + dbText(r.result.output.peakDb()) + ", RMS " +
           dbText(r.result.output.rmsDb()) + "\n";
    out += "  " + clippingLine(f, r) + "\n";
    // Starting with 1000.0 makes the arithmetic floating point: 64 samples at 48000 Hz are 1.333
    // ms.
    std::snprintf(line, sizeof(line), "  latency: %d samples (%.3f ms), %s\n", r.result.latency,
                  1000.0 * r.result.latency / r.sampleRate,
                  o.compensate ? "compensated" : "not compensated");
    out += line;
    return out;
}

std::string batchTable(const Options& o, const Format& f, const std::vector<Job>& jobs,
                       const std::vector<JobReport>& reports,
                       const std::vector<std::string>& programs, int parallel,
                       double wallSeconds) {
    std::string out = o.allPrograms ? programRows(o, f, jobs, reports, programs)
                                    : fileRows(f, jobs, reports);
    std::size_t failed = 0;
    double audioSeconds = 0.0;
    // Failed jobs are counted but add no audio, so the total covers only what was rendered.
    for (const JobReport& r : reports) {
        if (r.status != kExitOk)
            ++failed;
        else
            audioSeconds += durationOf(r);
    }
    // The subtraction relies on one report per job. The time shown is the caller's wallSeconds,
    // not the sum of the render times in the rows.
    out += std::to_string(jobs.size() - failed) + " of " + std::to_string(jobs.size()) +
           " rendered" + (failed > 0 ? ", " + std::to_string(failed) + " failed" : "") + "; " +
           printed("%.1f s of audio", audioSeconds) + " in " + printed("%.2f s", wallSeconds) +
           ", " + std::to_string(parallel) + (parallel == 1 ? " job" : " jobs") + " at a time\n";
    return out;
}

}  // namespace render
