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

// One row per job in job order, then a line of totals.
std::string batchTable(const Format& format, const std::vector<Job>& jobs,
                       const std::vector<JobReport>& reports, int parallel, double wallSeconds);

}  // namespace render
