// Running one check (or the plug-in description, "info") so that whatever
// the plug-in does, the validator lives on to report it: each in a child
// process (a fork on Linux, a new process of this program with --check on
// Windows) that reports over a pipe, with a time limit. In-process running
// is there for debuggers.
//
// Every child runs under Options::memoryLimitMegabytes: on POSIX a limit on
// its data (setrlimit RLIMIT_DATA; none in a sanitizer build, whose shadow
// memory alone is larger), on Windows a job object's process memory limit.
// A failed allocation is told to the parent (POSIX: the C++ new-handler,
// which the plug-ins' operator new shares with us, and a std::bad_alloc that
// reaches std::terminate; Windows: the job's notice), so that a child that
// then dies is reported as out of memory, not as a crash. A plug-in that
// takes malloc's null and crashes on it is reported as a crash.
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
// the failure that says why: the time limit, running out of memory (an
// allocation failed before the end), the crash it reported, or else
// `howItEnded` ("crashed: signal 11 (Segmentation fault)", no call named).
void settleChild(const Options& options, const std::string& name, unsigned long processId, bool timedOut,
                 const std::string& howItEnded, Outcome& outcome);
Outcome runInProcess(const Options& options, const std::string& name);

// The child's side on Windows: runs `name`, writing the protocol to the
// inherited pipe handle given in text. Returns the process exit status.
int runAsChild(const Options& options, const std::string& name, const std::string& reportHandle);

}  // namespace host::validate
