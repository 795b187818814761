#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "host/validate/runner.h"

namespace host::validate {

namespace {

// Global because LineReport takes a plain function pointer, which cannot carry the descriptor.
int reportFd = -1;

void writeReportLine(const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(reportFd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif
#else
constexpr bool kCanLimitMemory = true;
#endif

// Tells the parent, once and without the heap, that an allocation failed.
void tellAllocationFailed() {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    const ssize_t ignored = write(reportFd, LineReport::kAllocationFailedLine,
                                  sizeof(LineReport::kAllocationFailedLine) - 1);
    (void)ignored;
}

// Runs inside operator new when an allocation fails; then fails it as
// operator new would have.
void allocationFailed() {
    tellAllocationFailed();
    throw std::bad_alloc();
}

std::terminate_handler defaultTerminate = nullptr;

// A std::bad_alloc nobody caught is an allocation that failed too, also
// when the plug-in threw it itself after malloc gave it nothing.
void terminating() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            tellAllocationFailed();
        } catch (...) {
        }
    }
    if (defaultTerminate) defaultTerminate();
    std::abort();
}

// In the child: the plug-in's own prints go to stderr, so that stdout
// carries the validator's lines only; memory as far as the limit. The limit
// is on data (the heap and every private writable mapping), not on the
// address space, much of which GL drivers reserve without using it.
void childSetup(int fd, const Options& options) {
    reportFd = fd;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (kCanLimitMemory && options.memoryLimitMegabytes > 0) {
        const rlim_t bytes = static_cast<rlim_t>(options.memoryLimitMegabytes) << 20;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_DATA, &limit);
    }
    std::set_new_handler(allocationFailed);
    defaultTerminate = std::set_terminate(terminating);
}

std::string endOfChild(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const std::string name = "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
        // Nothing in the process sends itself SIGKILL: the system's
        // out-of-memory killer does, or a user.
        if (sig == SIGKILL)
            return "was killed from outside with " + name +
                   " (the system's out-of-memory killer does so)";
        return "crashed: " + name;
    }
    if (WIFEXITED(status))
        return "ended the process with exit status " + std::to_string(WEXITSTATUS(status)) +
               " (exit() in the plug-in, or a sanitizer's report)";
    return "ended in an unknown way";
}

}  // namespace

Outcome runInChild(const Options& options, const std::string& name) {
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.failures.push_back({std::string("cannot make a pipe: ") + std::strerror(errno), 0});
        return outcome;
    }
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
        childSetup(fds[1], options);
        LineReport report(writeReportLine);
        runNamed(options, name, report);
        std::_Exit(0);
    }
    close(fds[1]);

    OutcomeBuilder builder(outcome);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // time is checked above
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is gone (or closed its end)
        builder.feed(buffer, static_cast<std::size_t>(n));
    }
    builder.end();
    if (timedOut) kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    settleChild(options, name, static_cast<unsigned long>(pid), timedOut, endOfChild(status), outcome);
    return outcome;
}

int runAsChild(const Options& options, const std::string& name, const std::string& reportHandle) {
    // Given a descriptor, report through it; without one, on stdout.
    const int fd = reportHandle.empty() ? dup(STDOUT_FILENO) : std::atoi(reportHandle.c_str());
    childSetup(fd, options);
    LineReport report(writeReportLine);
    return runNamedAsChild(options, name, report);
}

}  // namespace host::validate
