// Running one check (or the plug-in description, "info") so that whatever
// the plug-in does, the validator lives on to report it: each in a child
// process (a fork on Linux, a new process of this program with --check on
// Windows) that reports over a pipe, with a time limit. In-process running
// is there for debuggers.
#pragma once

#include <string>

#include "host/validate/report.h"
#include "host/validate/session.h"

namespace host::validate {

// The name describePlugin runs under.
constexpr const char* kInfoName = "info";

// Runs the check or "info" here, reporting to `report`; false for an
// unknown name.
bool runNamed(const Options& options, const std::string& name, Report& report);

Outcome runInChild(const Options& options, const std::string& name);
Outcome runInProcess(const Options& options, const std::string& name);

// The child's side on Windows: runs `name`, writing the protocol to the
// inherited pipe handle given in text. Returns the process exit status.
int runAsChild(const Options& options, const std::string& name, const std::string& reportHandle);

}  // namespace host::validate
