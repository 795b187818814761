/*
 * Runs jobs in forked worker processes, at most one per slot, and collects their reports. Each
 * worker sends progress, warnings and finally its report as records through its own pipe. The
 * parent's loop starts workers while slots are free, draws the progress, polls the pipes, parses
 * what came and finishes workers whose pipe has closed. Slots are also entered in the interruption
 * table, so a signal can stop the workers and remove their files.
 */
#include "host/render/job_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/render/interruption.h"
#include "host/render/render_error.h"

namespace render {

namespace {

// Worker to parent: a header, then size bytes of the record.
enum RecordType : std::uint32_t { kProgress = 1, kWarning = 2, kReport = 3 };
// Sent as raw memory. Both ends are the same program after a fork, so layout and byte order agree.
struct RecordHeader {
    std::uint32_t type;
    std::uint32_t size;
};
struct ProgressRecord {
    std::uint64_t done;
    std::uint64_t total;  // or kUnknownLength; 0 before the first report
};

// The longest poll() wait, so the progress line is redrawn about ten times a second even when no
// worker writes.
constexpr int kRedrawMilliseconds = 100;

// Header and body go out from one buffer, and short writes are continued. A warning of 40 bytes
// becomes 48 on the pipe. False means the pipe failed; with SIGPIPE ignored in the worker, that
// arrives here as an error and not as a signal.
bool sendRecord(int fd, RecordType type, const void* data, std::size_t size) {
    std::string bytes(sizeof(RecordHeader) + size, '\0');
    const RecordHeader header{type, static_cast<std::uint32_t>(size)};
    std::memcpy(&bytes[0], &header, sizeof(header));
    if (size > 0) std::memcpy(&bytes[sizeof(header)], data, size);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The parent's view of one running process; job indexes jobs and slot the interruption table.
struct Worker {
    std::size_t job = 0;
    std::size_t slot = 0;
    pid_t pid = -1;
    int fd = -1;
    std::string received;  // bytes not yet parsed into records
    ProgressRecord progress{0, 0};
    bool reported = false;
    bool over = false;  // its pipe closed: the worker is to be waited for
    JobReport report;
};

// The worker's side: render, report, and leave without running the parent's
// exit handlers.
[[noreturn]] void workerMain(const JobContext& context, const Job& job, int fd, pid_t parent) {
    // Must come first: the signals are still blocked by the parent's Hold, and the handler
    // inherited is the parent's.
    interruption::resetInWorker(parent);
    auto progress = [fd](std::uint64_t done, std::uint64_t total) {
        const ProgressRecord r{done, total};
        sendRecord(fd, kProgress, &r, sizeof(r));
    };
    auto warn = [fd](const std::string& line) {
        sendRecord(fd, kWarning, line.data(), line.size());
    };
    const JobReport report = runJob(context, job, progress, warn);
    sendRecord(fd, kReport, &report, sizeof(report));
    ::_exit(0);
}

std::string waitStatusText(int status) {
    if (WIFSIGNALED(status))
        return std::string("the render process was stopped by signal ") +
               std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "the render process ended without a result (exit status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

// Of the job's frames done; -1 when its length is not known.
double fractionOf(const ProgressRecord& p) {
    if (p.total == kUnknownLength) return -1.0;
    // Before the first progress record total is 0, which counts as nothing done and avoids
    // dividing by zero. 48000 of 192000 frames give 0.25.
    return p.total == 0 ? 0.0 : static_cast<double>(p.done) / static_cast<double>(p.total);
}

std::string countText(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<JobReport> runJobs(const JobContext& context, const std::vector<Job>& jobs,
                               int parallel, ProgressLine& progress, const RunnerEvents& events) {
    // Indexed by job, so the reports keep the order of jobs whatever order the workers end in.
    std::vector<JobReport> reports(jobs.size());
    // At least one slot and no more than there are jobs: parallel 0 gives 1, and parallel 8 with 3
    // jobs gives 3. Without jobs there are no slots and the loop below does not run.
    const std::size_t slots = std::min<std::size_t>(std::max(parallel, 1), jobs.size());
    interruption::install(slots, progress.enabled());
    std::vector<std::size_t> freeSlots;
    for (std::size_t s = slots; s-- > 0;) freeSlots.push_back(s);

    std::vector<Worker> running;
    std::size_t next = 0, finished = 0, failed = 0;
    // Taken before any fork, so that a worker can compare it with its parent's id and notice that
    // the parent has died.
    const pid_t self = ::getpid();

    // Forks a worker for one job; needs a free slot. The parent closes its copy of the write end
    // before the next fork, so the worker holds the only one and its exit shows as end of file on
    // the read end.
    auto start = [&](std::size_t job) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw RenderError(std::string("cannot start a render: ") + std::strerror(errno),
                              kExitFailure);
        // The child gets a copy of whatever stdio still buffers, and that text could be written
        // twice.
        std::fflush(stdout);
        std::fflush(stderr);
        Worker w;
        w.job = job;
        w.slot = freeSlots.back();
        freeSlots.pop_back();
        w.fd = ends[0];
        {
            // Covers the fork and the table entry together. A signal in between would end the
            // parent without stopping the new worker or removing its file.
            interruption::Hold hold;
            w.pid = ::fork();
            if (w.pid == 0) {
                ::close(ends[0]);
                // These are the read ends of the other workers' pipes. Kept open here, they would
                // stop those workers from getting a write error once the parent is gone.
                for (const Worker& other : running) ::close(other.fd);
                workerMain(context, jobs[job], ends[1], self);
            }
            if (w.pid > 0) interruption::occupy(w.slot, w.pid, jobs[job].temporary);
        }
        ::close(ends[1]);
        if (w.pid < 0) {
            ::close(ends[0]);
            throw RenderError(std::string("cannot start a render: ") + std::strerror(errno),
                              kExitFailure);
        }
        running.push_back(std::move(w));
    };

    // Whole records out of the bytes received so far.
    auto parse = [&](Worker& w) {
        // A read may end inside a record, so the loop stops at the first incomplete one and its
        // bytes wait for the next read.
        while (w.received.size() >= sizeof(RecordHeader)) {
            RecordHeader h;
            // Copied out, since a record may start at an address not aligned for the struct.
            std::memcpy(&h, w.received.data(), sizeof(h));
            if (w.received.size() < sizeof(h) + h.size) return;
            const char* body = w.received.data() + sizeof(h);
            // A record of unknown type or unexpected size matches no branch and is skipped by its
            // stated size.
            if (h.type == kProgress && h.size == sizeof(ProgressRecord)) {
                std::memcpy(&w.progress, body, sizeof(ProgressRecord));
            } else if (h.type == kWarning) {
                progress.clear();
                if (events.warning) events.warning(std::string(body, h.size));
            } else if (h.type == kReport && h.size == sizeof(JobReport)) {
                std::memcpy(&w.report, body, sizeof(JobReport));
                w.reported = true;
            }
            w.received.erase(0, sizeof(h) + h.size);
        }
    };

    // Called once the pipe has closed: waits for the process, frees its slot and settles its
    // report.
    auto finish = [&](Worker& w) {
        int status = 0;
        {
            // The wait and the freeing of the slot go together. Once waited for, the process id
            // may be given to another process, and the handler must not send a signal to that one.
            interruption::Hold hold;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            interruption::vacate(w.slot);
        }
        ::close(w.fd);
        freeSlots.push_back(w.slot);
        JobReport report = w.report;
        // The worker died before it could report, by a crash or a signal, so the failure is put
        // together from its wait status.
        if (!w.reported) {
            report.status = kExitFailure;
            setText(report.source, jobs[w.job].input.empty() ? "built-in riff" : jobs[w.job].input);
            setText(report.message, jobs[w.job].output + ": " + waitStatusText(status));
        }
        if (report.status != kExitOk) {
            ++failed;
            // A worker that was killed could not remove its partial file. The name is empty when
            // the output is written directly, and then there is nothing to remove.
            if (!jobs[w.job].temporary.empty()) ::unlink(jobs[w.job].temporary.c_str());
        }
        ++finished;
        reports[w.job] = report;
        progress.clear();
        if (events.finished) events.finished(w.job, report);
    };

    auto draw = [&]() {
        if (!progress.enabled()) return;
        if (jobs.size() == 1) {
            if (running.empty()) return;
            const Worker& w = running.front();
            const double fraction = fractionOf(w.progress);
            progress.show(jobs[0].output == kStandardStream ? "stdout" : jobs[0].output, fraction,
                          fraction < 0.0 ? std::to_string(w.progress.done) + " frames" : "");
            return;
        }
        double done = static_cast<double>(finished);
        // A job of unknown length gives -1 and counts as 0 until it is finished. Of 4 files with
        // one finished, one half done and one of unknown length, (1 + 0.5 + 0) / 4 = 0.375 is
        // shown.
        for (const Worker& w : running) done += std::max(0.0, fractionOf(w.progress));
        progress.show(countText(jobs.size(), "file", "files"),
                      done / static_cast<double>(jobs.size()),
                      std::to_string(finished) + " done, " + std::to_string(running.size()) +
                          " running" + (failed > 0 ? ", " + std::to_string(failed) + " failed" : ""));
    };

    // Should this process fail while workers run, they stop too, and their
    // partial files go.
    struct StopWorkers {
        std::vector<Worker>& running;
        const std::vector<Job>& jobs;
        // Runs on a normal return too, but running is empty by then. The object is declared after
        // running and so destroyed before it.
        ~StopWorkers() {
            for (Worker& w : running) {
                ::kill(w.pid, SIGTERM);
                ::waitpid(w.pid, nullptr, 0);
                if (!jobs[w.job].temporary.empty()) ::unlink(jobs[w.job].temporary.c_str());
                ::close(w.fd);
            }
        }
    } stopWorkers{running, jobs};

    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && !freeSlots.empty()) start(next++);
        draw();

        // Built anew each round in the order of running, so watched[i] belongs to running[i]. That
        // is why no worker is erased until all pipes have been looked at.
        std::vector<pollfd> watched;
        for (const Worker& w : running) watched.push_back(pollfd{w.fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), watched.size(), kRedrawMilliseconds);
        if (ready < 0 && errno != EINTR)
            throw RenderError(std::string("waiting for the renders failed: ") + std::strerror(errno),
                              kExitFailure);
        // A timeout or an interrupted wait only leads to another redraw.
        if (ready <= 0) continue;

        for (std::size_t i = 0; i < watched.size(); ++i) {
            // A closed pipe sets revents as well, and read() then returns 0 once the remaining
            // bytes are taken. One read per round is enough, as poll() reports what is left the
            // next time.
            if (watched[i].revents == 0) continue;
            Worker& w = running[i];
            char buffer[8192];
            const ssize_t n = ::read(w.fd, buffer, sizeof(buffer));
            if (n > 0) {
                w.received.append(buffer, static_cast<std::size_t>(n));
                parse(w);
            } else if (n == 0 || errno != EINTR) {
                w.over = true;
            }
        }
        // Goes backwards, so that erasing a worker does not shift those still to be checked.
        for (std::size_t i = running.size(); i-- > 0;) {
            if (!running[i].over) continue;
            finish(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    progress.clear();
    return reports;
}

}  // namespace render
