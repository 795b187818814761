// Renders jobs in worker processes, up to a number at a time. Each worker is
// a fork of this program that renders one job with its own plug-in instance
// (so instances never share a process, nor the plug-in's process-wide state)
// and reports through a pipe. A job that fails, or whose worker crashes,
// fails alone; its partial file is removed. The parent draws the progress
// line and relays the workers' warnings; SIGINT and SIGTERM end every worker
// and remove their partial files (interruption.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/render/job.h"
#include "host/render/progress_line.h"

namespace render {

struct RunnerEvents {
    // A worker's line for the user, while others may still run.
    std::function<void(const std::string&)> warning;
    // A job is over, its report final.
    std::function<void(std::size_t job, const JobReport&)> finished;
};

// The reports in job order. parallel: workers at a time, at least 1.
std::vector<JobReport> runJobs(const JobContext& context, const std::vector<Job>& jobs,
                               int parallel, ProgressLine& progress, const RunnerEvents& events);

}  // namespace render
