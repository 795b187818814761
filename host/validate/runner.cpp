/*
 * Runs one check by name and completes the outcome of a child once it has ended. Both ways of
 * running meet in runNamed, which sends the end mark only when the check returns normally; a check
 * that stops early has its Report send or set that mark. settleChild relies on the mark to tell an
 * orderly end from a death.
 */
#include "host/validate/runner.h"

#include <cstdio>

#include "host/validate/checks.h"

namespace host::validate {

bool runNamed(const Options& options, const std::string& name, Report& report) {
    CheckContext context{options, report};
    if (name == kInfoName) {
        describePlugin(context);
    } else {
        const Check* check = findCheck(name);
        if (!check) return false;
        check->run(context);
    }
    report.finished();
    return true;
}

int runNamedAsChild(const Options& options, const std::string& name, Report& report) {
    if (runNamed(options, name, report)) return 0;
    std::fprintf(stderr, "validate: no check named '%s'\n", name.c_str());
    return 2;
}

void settleChild(const Options& options, const std::string& name, unsigned long processId, bool timedOut,
                 const std::string& howItEnded, Outcome& outcome) {
    if (name == "two-copies") removeLibraryCopies(options.pluginPath, processId);
    const std::string limit =
        options.memoryLimitMegabytes > 0
            ? " (limit " + std::to_string(options.memoryLimitMegabytes) + " MB)"
            : "";
    // A time-out overrules an end mark that may have arrived just before.
    if (timedOut) {
        outcome.finished = false;
        outcome.failures.push_back({"timed out after " + std::to_string(options.timeoutSeconds) +
                                        " s: the last call below did not return (or the check "
                                        "as a whole took too long)",
                                    outcome.calls.size()});
    } else if (!outcome.finished) {
        // The child's own account is preferred, as howItEnded names no call. The failure goes
        // behind those already reported, so an earlier one stays first.
        const std::string how = outcome.crash.empty() ? howItEnded : outcome.crash;
        outcome.failures.push_back(
            {outcome.allocationFailed
                 ? "ran out of memory" + limit +
                       ": an allocation failed in the last call below; then it " + how
                 : how + " in the last call below",
             outcome.calls.size()});
    } else if (outcome.allocationFailed) {
        outcome.warnings.push_back("an allocation failed" + limit +
                                   " and the plug-in went on without it");
    }
}

Outcome runInProcess(const Options& options, const std::string& name) {
    Outcome outcome;
    OutcomeReport report(outcome);
    try {
        // A stopped check has already marked the outcome finished, so the exception needs no
        // handling; other exceptions pass through to the caller.
        runNamed(options, name, report);
    } catch (const CheckStopped&) {
    }
    return outcome;
}

}  // namespace host::validate
