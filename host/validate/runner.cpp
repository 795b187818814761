#include "host/validate/runner.h"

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

Outcome runInProcess(const Options& options, const std::string& name) {
    Outcome outcome;
    OutcomeReport report(outcome);
    try {
        runNamed(options, name, report);
    } catch (const CheckStopped&) {
    }
    return outcome;
}

}  // namespace host::validate
