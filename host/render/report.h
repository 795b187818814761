// What the user reads at the end: the summary of one render, or the table of
// a batch with one row per file.
#pragma once

#include <string>
#include <vector>

#include "host/render/job.h"

namespace render {

// The several lines of one successful render.
std::string renderSummary(const Options& options, const Format& format, const Job& job,
                          const JobReport& report);

// The table of a batch, then a line of totals: one row per file, or for
// --all-programs, per input what its renders share (rate, length, input
// levels, latency) and one row per program. programs: the plug-in's
// program names.
std::string batchTable(const Options& options, const Format& format, const std::vector<Job>& jobs,
                       const std::vector<JobReport>& reports,
                       const std::vector<std::string>& programs, int parallel, double wallSeconds);

}  // namespace render
