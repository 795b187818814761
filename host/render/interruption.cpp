/*
 * Keeps a table of running workers and their partial files, and cleans up after them when a signal
 * ends the program. install() builds the table before it sets the handler, and occupy() and
 * vacate() edit it under a Hold as workers come and go. On a signal the handler walks the table
 * three times, to stop, wait and unlink, then lets the same signal end the process. A forked
 * worker calls resetInWorker() first, since it inherits both table and handler.
 */
#include "host/render/interruption.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace render::interruption {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

struct Slot {
    volatile sig_atomic_t worker;  // process id, 0 when free
    char path[PATH_MAX];           // the partial file, "" for none
};

Slot* slots = nullptr;
std::size_t slotCount = 0;
bool eraseProgressLine = false;
struct sigaction found[kSignalCount];  // the actions the program started with
// Stays false for a signal that was ignored at the start; resetInWorker() then leaves its action
// alone.
bool handled[kSignalCount] = {};

struct Text {
    const char* text;
    std::size_t size;
};

// Takes the size from the array type, less the closing NUL: "abc" has N = 4 and size 3. The
// handler thus has finished texts and builds none.
template <std::size_t N>
constexpr Text text(const char (&s)[N]) {
    return Text{s, N - 1};
}

constexpr Text kEraseLine = text("\r\033[K");
constexpr Text kInterrupted = text("ambrix-render: interrupted (SIGINT); unfinished output removed\n");
constexpr Text kTerminated = text("ambrix-render: terminated (SIGTERM); unfinished output removed\n");
constexpr Text kHungUp = text("ambrix-render: hung up (SIGHUP); unfinished output removed\n");

// write() may take only part of the text, so the loop goes on from where it stopped. Any error but
// EINTR ends it quietly, as the handler has nowhere else to report to.
void say(Text t) {
    const char* text = t.text;
    std::size_t left = t.size;
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

Text messageFor(int signal) {
    return signal == SIGINT ? kInterrupted : signal == SIGTERM ? kTerminated : kHungUp;
}

extern "C" void onInterruption(int signal) {
    // All workers are told to stop before the first is waited for, so they end side by side.
    for (std::size_t i = 0; i < slotCount; ++i)
        if (slots[i].worker > 0) ::kill(slots[i].worker, SIGTERM);
    for (std::size_t i = 0; i < slotCount; ++i)
        if (slots[i].worker > 0)
            while (::waitpid(slots[i].worker, nullptr, 0) < 0 && errno == EINTR) {
            }
    // A worker that finished has renamed its file already; the unlink then fails harmlessly.
    for (std::size_t i = 0; i < slotCount; ++i)
        if (slots[i].worker > 0 && slots[i].path[0] != '\0') ::unlink(slots[i].path);
    if (eraseProgressLine) say(kEraseLine);
    say(messageFor(signal));

    // The signal is blocked while its own handler runs, so it needs both the default action and
    // unblocking before raise() can end the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

sigset_t ourSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void install(std::size_t count, bool eraseLine) {
    // The trailing () zeroes the slots, which marks them free. The table must be in place before
    // the first sigaction() below, as the handler may run right after it.
    slots = new Slot[count]();
    slotCount = count;
    eraseProgressLine = eraseLine;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &found[i]);
        if (found[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onInterruption;
        action.sa_mask = ourSignals();  // one handler at a time
        ::sigaction(kSignals[i], &action, nullptr);
        handled[i] = true;
    }
}

// Keeps the mask it found, so a Hold inside another leaves the signals blocked until the outer one
// ends. A signal that came meanwhile is delivered then.
Hold::Hold() {
    sigset_t block = ourSignals();
    ::sigprocmask(SIG_BLOCK, &block, &saved);
}

Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &saved, nullptr); }

void occupy(std::size_t slot, pid_t worker, const std::string& partialPath) {
    const std::size_t n = std::min<std::size_t>(partialPath.size(), PATH_MAX - 1);
    std::memcpy(slots[slot].path, partialPath.data(), n);
    slots[slot].path[n] = '\0';
    slots[slot].worker = worker;
}

void vacate(std::size_t slot) {
    slots[slot].worker = 0;
    slots[slot].path[0] = '\0';
}

void resetInWorker(pid_t parent) {
    // The old actions come back while the signals are still blocked from the fork. Unblocked
    // first, a signal could run the parent's handler here and kill the other workers.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (handled[i]) ::sigaction(kSignals[i], &found[i], nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);  // it died before the line above
}

}  // namespace render::interruption
