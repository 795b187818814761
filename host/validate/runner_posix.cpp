/*
 * Runs a check in a forked child and gathers its report over a pipe. The child writes protocol
 * lines straight to the descriptor; the parent polls and feeds them to an OutcomeBuilder until the
 * pipe ends or the time is up. It then kills the child if need be, reaps it and lets settleChild
 * explain an unfinished report.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/validate/runner.h"

namespace host::validate {

namespace {

// Global because LineReport takes a plain function pointer, which cannot carry the descriptor.
int reportFd = -1;

void writeReportLine(const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    // write may take only part of the line or be interrupted by a signal, so it goes on until all
    // is out. On another error the rest is dropped.
    while (left > 0) {
        const ssize_t n = write(reportFd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// In the child: the plug-in's own prints go to stderr, so that stdout
// carries the validator's lines only.
void childSetup(int fd) {
    reportFd = fd;
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Words the wait status as a failure message; settleChild uses it only if the child neither
// finished, timed out nor described its own crash.
std::string endOfChild(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return "crashed: signal " + std::to_string(sig) + " (" + strsignal(sig) +
               ") in the last call below";
    }
    if (WIFEXITED(status))
        return "ended the process with exit status " + std::to_string(WEXITSTATUS(status)) +
               " in the last call below (exit() in the plug-in, or a sanitizer's report)";
    return "ended in an unknown way in the last call below";
}

}  // namespace

Outcome runInChild(const Options& options, const std::string& name) {
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.failures.push_back({std::string("cannot make a pipe: ") + std::strerror(errno), 0});
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and could come out twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.failures.push_back({std::string("cannot fork: ") + std::strerror(errno), 0});
        close(fds[0]);
        close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        childSetup(fds[1]);
        LineReport report(writeReportLine);
        runNamed(options, name, report);
        // Leaves without destructors or atexit handlers, which the child has inherited from the
        // parent.
        std::_Exit(0);
    }
    // While the parent held a write end of its own, read would not report the end of the pipe
    // after the child's death.
    close(fds[1]);

    OutcomeBuilder builder(outcome);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Tested on every round, so a child that keeps sending lines is stopped as surely as a
        // silent one.
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A closed pipe also makes poll return, and the read below then gives 0.
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // time is checked above
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is gone (or closed its end)
        builder.feed(buffer, static_cast<std::size_t>(n));
    }
    // Keeps a line that the child's death cut short of its newline.
    builder.end();
    // Has to come before waitpid, which would otherwise wait for the hung child.
    if (timedOut) kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    // Collects the exit status and frees the process entry, trying again when a signal interrupts
    // the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    settleChild(options, name, static_cast<unsigned long>(pid), timedOut, endOfChild(status), outcome);
    return outcome;
}

// The argument of childSetup is evaluated before stdout is redirected, so dup keeps a way to the
// real stdout for the report.
int runAsChild(const Options& options, const std::string& name, const std::string& reportHandle) {
    // Given a descriptor, report through it; without one, on stdout.
    childSetup(reportHandle.empty() ? dup(STDOUT_FILENO) : std::atoi(reportHandle.c_str()));
    LineReport report(writeReportLine);
    return runNamedAsChild(options, name, report);
}

}  // namespace host::validate
