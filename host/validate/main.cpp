// validate: runs the host behaviours real VST 2.4 hosts show against any
// plug-in and says, check by check, whether it survives them. Each check
// runs in a child process; a failure shows the calls that led to it.
//
// Exit status: 0 when no check failed (warnings included), 1 when one did,
// 2 when the plug-in could not be used at all or the command line was wrong.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/validate/checks.h"
#include "host/validate/runner.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

using namespace host::validate;

// Leaves out --check and --report-handle, which main also accepts: they hand a check's name and a
// pipe handle to a child process. The defaults quoted here are plain text, so a change to those in
// Options needs a change here too.
constexpr const char* kUsage =
    "usage: validate [options] PLUGIN\n"
    "Runs host behaviours of real VST 2.4 hosts against the plug-in library PLUGIN\n"
    "(a .so on Linux, a .dll on Windows) and reports each check as PASS, WARN (passed,\n"
    "with something a host should know, e.g. gigabytes taken for a block size), FAIL\n"
    "or SKIP (with the reason: no X display for the editor checks, for instance).\n"
    "\n"
    "  --list             list the checks and what each does\n"
    "  --only NAME        run only this check, or the group NAME-* (e.g. float-state);\n"
    "                     may be repeated or take a comma-separated list\n"
    "  --timeout SECONDS  time allowed per check (default 60)\n"
    "  --max-level X      largest output magnitude accepted, linear (default 1000 = +60 dBFS)\n"
    "  --memory-limit MB  memory each check may take (default 4096; 0 = no limit); a check\n"
    "                     whose allocation fails there and dies ran out of memory\n"
    "  --in-process       run the checks in this process: a crash ends the run (for debuggers)\n"
    "  --verbose          show the calls and notes of passing checks too\n"
    "\n"
    "Exit status: 0 no failure (warnings allowed), 1 a check failed, 2 the plug-in could\n"
    "not be used.\n";

// Repeats shown once with their count: a call, or a short cycle of calls
// (idle and top, audio and idle), "a; b x30".
struct CallGroup {
    // A cycle of several calls that repeats stands in parentheses, so that "(a; b) x30" cannot be
    // read as b alone repeated.
    std::string calls;
    std::size_t count;
};

// Works greedily from the front: at each position it tries cycles of one to four calls, keeps the
// one whose repeats cover the most calls, and goes on behind them. The calls a b a b a b c become
// (a; b) with count 3, then c with count 1. Only the first upTo calls are grouped, which lets a
// caller stop at the moment of a failure; a larger upTo is cut to the number of calls there are.
std::vector<CallGroup> groupCalls(const std::vector<std::string>& calls, std::size_t upTo) {
    constexpr std::size_t kLongestCycle = 4;
    const std::size_t n = upTo < calls.size() ? upTo : calls.size();
    std::vector<CallGroup> groups;
    std::size_t i = 0;
    while (i < n) {
        std::size_t bestLength = 1, bestCount = 1;
        for (std::size_t length = 1; length <= kLongestCycle && i + 2 * length <= n; ++length) {
            std::size_t count = 1;
            // The next repeat must end at or before n, which keeps std::equal inside the calls
            // being grouped.
            while (i + (count + 1) * length <= n &&
                   std::equal(calls.begin() + i, calls.begin() + i + length,
                              calls.begin() + i + count * length))
                ++count;
            // Strictly more, so that on a tie the shorter cycle, tried first, stays: four equal
            // calls are shown as one call x4, not as a pair x2, though both cover four calls.
            if (count > 1 && count * length > bestCount * bestLength) {
                bestLength = length;
                bestCount = count;
            }
        }
        std::string text;
        for (std::size_t k = 0; k < bestLength; ++k) text += (k ? "; " : "") + calls[i + k];
        if (bestLength > 1 && bestCount > 1) text = "(" + text + ")";
        groups.push_back({text, bestCount});
        // Both factors are at least 1, so the loop moves on even where nothing repeats.
        i += bestLength * bestCount;
    }
    return groups;
}

// With markLast the last group is pointed out as the place of the failure, so upTo must then be
// the number of calls made when the failure was found. The numbers printed count groups, not
// single calls.
void printCalls(const Outcome& outcome, std::size_t upTo, bool markLast) {
    const std::vector<CallGroup> groups = groupCalls(outcome.calls, upTo);
    if (groups.empty()) return;
    std::printf("      calls%s:\n",
                markLast ? " (the failure showed in or after the last one)" : "");
    // Long sequences: the start, and the end that led to the failure.
    constexpr std::size_t kHead = 15, kTail = 35;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The extra 1 avoids a notice that would stand in for a single group. With 60 groups this
        // prints 1 to 15, then "... 10 more ...", then 26 to 60, so the numbering shows the gap
        // too.
        if (groups.size() > kHead + kTail + 1 && i == kHead) {
            std::printf("        ... %zu more ...\n", groups.size() - kHead - kTail);
            i = groups.size() - kTail;
        }
        const CallGroup& g = groups[i];
        std::string line = g.calls;
        if (g.count > 1) line += " x" + std::to_string(g.count);
        if (markLast && i + 1 == groups.size()) line += "   <-- here";
        std::printf("        %3zu  %s\n", i + 1, line.c_str());
    }
}

// A failing outcome must hold at least one failure, since the first one is read unchecked. An
// unfinished outcome counts as failed even with an empty list, which is why settleChild adds a
// failure for a child that did not finish.
void printOutcome(const std::string& name, const Outcome& outcome, bool verbose) {
    switch (outcome.status()) {
        case Status::kPass:
            std::printf("PASS  %s\n", name.c_str());
            break;
        case Status::kWarn:
            std::printf("WARN  %s: %s\n", name.c_str(), outcome.warnings.front().c_str());
            for (std::size_t i = 1; i < outcome.warnings.size(); ++i)
                std::printf("      %s\n", outcome.warnings[i].c_str());
            break;
        case Status::kSkip:
            std::printf("SKIP  %s: %s\n", name.c_str(), outcome.skipReason.c_str());
            break;
        case Status::kFail: {
            const Failure& first = outcome.failures.front();
            std::printf("FAIL  %s: %s\n", name.c_str(), first.message.c_str());
            for (std::size_t i = 1; i < outcome.failures.size(); ++i)
                std::printf("      %s\n", outcome.failures[i].message.c_str());
            for (const std::string& warning : outcome.warnings)
                std::printf("      warning: %s\n", warning.c_str());
            // The calls stop at the first failure, even if the check went on and reported more,
            // because those up to it are the ones that can have led to it.
            printCalls(outcome, first.callsMade, true);
            break;
        }
    }
    if (verbose) {
        for (const std::string& note : outcome.notes) std::printf("      note: %s\n", note.c_str());
        // A failed check has had its calls printed above, so only its notes are added here.
        if (outcome.status() != Status::kFail) printCalls(outcome, outcome.calls.size(), false);
    }
    // Text still in the buffer would be lost if a later check run in this process crashed, and
    // would show up late when stdout is a pipe or a file.
    std::fflush(stdout);
}

// The first entry with the key wins; a key the check did not report gives "?", so the header can
// be printed from an incomplete description.
std::string infoValue(const Outcome& outcome, const std::string& key) {
    for (const auto& kv : outcome.info)
        if (kv.first == key) return kv.second;
    return "?";
}

void printHeader(const std::string& plugin, const Outcome& info) {
    std::printf("plug-in: %s\n", plugin.c_str());
    std::printf("  \"%s\" by \"%s\" (product \"%s\"), unique ID '%s', version %s, VST %s\n",
                infoValue(info, "effect").c_str(), infoValue(info, "vendor").c_str(),
                infoValue(info, "product").c_str(), infoValue(info, "unique-id").c_str(),
                infoValue(info, "version").c_str(), infoValue(info, "vst-version").c_str());
    std::printf("  %s inputs, %s outputs, %s parameters, %s programs, latency %s; flags: %s\n",
                infoValue(info, "inputs").c_str(), infoValue(info, "outputs").c_str(),
                infoValue(info, "parameters").c_str(), infoValue(info, "programs").c_str(),
                infoValue(info, "latency").c_str(), infoValue(info, "flags").c_str());
}

// An empty list selects everything. A pattern matches a whole name or a prefix that ends right
// before a hyphen: "float-state" and "float" both select "float-state-default", but "float-st"
// does not.
bool selected(const std::string& name, const std::vector<std::string>& only) {
    if (only.empty()) return true;
    for (const std::string& pattern : only)
        if (name == pattern || name.compare(0, pattern.size() + 1, pattern + "-") == 0) return true;
    return false;
}

// Returns the arguments without the program name, in UTF-8 on Windows.
std::vector<std::string> commandLine(int argc, char** argv) {
#if defined(_WIN32)
    // Wide, so that plug-in paths beyond the ANSI code page arrive whole.
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the split failed, wide is null and the list stays empty, which main then reports as a
    // missing plug-in.
    for (int i = 1; wide && i < count; ++i) {
        // With a length of -1 the count n includes the terminating zero, so the string gets n - 1
        // characters. The conversion below writes n, its last zero landing on the string's own
        // terminator.
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? n - 1 : 0, '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], n, nullptr, nullptr);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

// Returns the exit status, so that main can report the error and leave in one statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "validate: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

// Parses the options, then takes one of three ways: the list of checks, a single check as a child
// process, or the full run. The full run first loads the plug-in for its description and goes on
// to the checks only if that worked.
int main(int argc, char** argv) {
    const std::vector<std::string> args = commandLine(argc, argv);
    Options options;
    std::vector<std::string> only;
    std::string childCheck, reportHandle;
    bool list = false, inProcess = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and steps i past it, so that the loop does
        // not read it as an option or a plug-in path. False when the option was the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--in-process") {
            inProcess = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--only") {
            if (!value(v)) return usageError("--only needs a check name");
            // Splits at commas and drops empty pieces, so "a,,b" adds a and b. Repeated --only
            // options add to the same list.
            for (std::size_t start = 0; start <= v.size();) {
                const std::size_t comma = v.find(',', start);
                const std::string name =
                    v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!name.empty()) only.push_back(name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--timeout") {
            // atoi gives 0 for text that does not start with a number, so the test for a positive
            // value refuses that too.
            if (!value(v) || std::atoi(v.c_str()) <= 0)
                return usageError("--timeout needs a number of seconds");
            options.timeoutSeconds = std::atoi(v.c_str());
        } else if (a == "--max-level") {
            // Written as a negated comparison so that NaN, which strtod accepts, is refused as
            // well.
            if (!value(v) || !(std::strtod(v.c_str(), nullptr) > 0.0))
                return usageError("--max-level needs a positive number");
            options.maxLevel = std::strtod(v.c_str(), nullptr);
        } else if (a == "--memory-limit") {
            char* end = nullptr;
            // When the value is missing, the -1 makes the test below stop at its first part,
            // before end, still null, is dereferenced.
            const long megabytes = value(v) ? std::strtol(v.c_str(), &end, 10) : -1;
            // Text without digits would parse as 0, which means no limit, so it has to be told
            // apart by end. The upper bound keeps the cast to int below in range.
            if (megabytes < 0 || megabytes > (1L << 30) || end == v.c_str() || *end != '\0')
                return usageError("--memory-limit needs a number of megabytes");
            options.memoryLimitMegabytes = static_cast<int>(megabytes);
        } else if (a == "--check") {
            if (!value(childCheck)) return usageError("--check needs a check name");
        } else if (a == "--report-handle") {
            if (!value(reportHandle)) return usageError("--report-handle needs a handle");
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a);
        } else if (options.pluginPath.empty()) {
            options.pluginPath = a;
        } else {
            return usageError("one plug-in at a time");
        }
    }

    if (list) {
        for (const Check& check : allChecks())
            std::printf("%-32s %s\n", check.name, check.description);
        return 0;
    }
    if (options.pluginPath.empty()) return usageError("no plug-in given");
    // Comes before the checks on --only and before any header, as a child runs exactly one named
    // check and reports through its handle.
    if (!childCheck.empty()) return runAsChild(options, childCheck, reportHandle);

    // Each pattern is tried alone against all checks, so one mistyped name stops the run here
    // instead of quietly selecting nothing.
    for (const std::string& pattern : only) {
        bool any = false;
        for (const Check& check : allChecks()) any = any || selected(check.name, {pattern});
        if (!any) return usageError("no check named " + pattern + " (validate --list shows them)");
    }
    auto run = [&](const std::string& name) {
        return inProcess ? runInProcess(options, name) : runInChild(options, name);
    };

    // The description runs the same way as a check, so unless --in-process is given a plug-in that
    // crashes while loading takes only the child with it.
    const Outcome info = run(kInfoName);
    if (info.status() == Status::kFail) {
        std::printf("plug-in: %s\n", options.pluginPath.c_str());
        printOutcome("load", info, options.verbose);
        std::printf("summary: the plug-in could not be used, no check ran\n");
        return 2;
    }
    printHeader(options.pluginPath, info);
    std::fflush(stdout);

    int passed = 0, warned = 0, skipped = 0;
    std::vector<std::string> failed;
    for (const Check& check : allChecks()) {
        // Checks run in the order of allChecks, whatever the order of the patterns, and once even
        // if several patterns match.
        if (!selected(check.name, only)) continue;
        const Outcome outcome = run(check.name);
        printOutcome(check.name, outcome, options.verbose);
        switch (outcome.status()) {
            case Status::kPass:
                ++passed;
                break;
            case Status::kWarn:
                ++warned;
                break;
            case Status::kSkip:
                ++skipped;
                break;
            case Status::kFail:
                failed.push_back(check.name);
                break;
        }
    }
    std::string failedList;
    // Builds " (a, b)" behind the number of failures, and stays empty when there are none.
    for (const std::string& name : failed) failedList += (failedList.empty() ? " (" : ", ") + name;
    if (!failedList.empty()) failedList += ")";
    std::printf("summary: %d checks, %d passed, %d warned, %zu failed%s, %d skipped\n",
                passed + warned + static_cast<int>(failed.size()) + skipped, passed, warned,
                failed.size(), failedList.c_str(), skipped);
    return failed.empty() ? 0 : 1;
}
