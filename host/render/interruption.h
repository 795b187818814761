// Ending the program by SIGINT, SIGTERM or SIGHUP in the middle of a render:
// the handler stops the worker processes, removes the partial files they are
// writing, says so in one line on stderr and ends the program by the same
// signal, so the caller sees the usual status for it.
//
// Everything the handler touches is prepared before: a fixed table with one
// slot per worker, each a process id and a path, edited only while the
// signals are held off. It calls only async-signal-safe functions.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace render::interruption {

// Once, before the first worker starts: a table of slots, and the handler
// for each of the signals that is not ignored (by nohup, say). With
// eraseLine the message first clears the progress line.
void install(std::size_t slots, bool eraseLine);

// Holds the signals off while it lives, so that the handler never sees a
// slot half filled.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sigset_t saved;
};

// A worker started in slot, writing partialPath ("" for stdout). Call under Hold.
void occupy(std::size_t slot, pid_t worker, const std::string& partialPath);
// The worker of slot has been waited for. Call under Hold.
void vacate(std::size_t slot);

// In a new worker process of parent: the signals' actions as the program
// found them, none held off, SIGPIPE ignored (a closed stdout is then an
// error to report), and SIGTERM when parent dies.
void resetInWorker(pid_t parent);

}  // namespace render::interruption
