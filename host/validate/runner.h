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

// The child's side of either platform: runNamed, and for an unknown name a
// line on stderr and exit status 2 (0 otherwise).
int runNamedAsChild(const Options& options, const std::string& name, Report& report);

Outcome runInChild(const Options& options, const std::string& name);
// The parent's side once the child `processId` is gone: the library copies
// of "two-copies" removed, and when the child did not finish its report,
// the failure that says why: the time limit, the crash it reported, or else
// `howItEnded`.
void settleChild(const Options& options, const std::string& name, unsigned long processId, bool timedOut,
                 const std::string& howItEnded, Outcome& outcome);
Outcome runInProcess(const Options& options, const std::string& name);

// The child's side on Windows: runs `name`, writing the protocol to the
// inherited pipe handle given in text. Returns the process exit status.
int runAsChild(const Options& options, const std::string& name, const std::string& reportHandle);

}  // namespace host::validate
