// What the check groups share: each group's list, the orderly end of a
// check, the host's editor frame, and an audio thread like a host's.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/validate/checks.h"
#include "host/validate/editor_frame.h"
#include "host/validate/session.h"

namespace host::validate {

// The groups, each in its own file, their checks in the order they run.
std::vector<Check> callOrderChecks();  // call_order_checks.cpp
std::vector<Check> blockSizeChecks();  // block_size_checks.cpp
std::vector<Check> inputChecks();      // input_checks.cpp
std::vector<Check> editorChecks();     // editor_checks.cpp
std::vector<Check> threadChecks();     // thread_checks.cpp
std::vector<Check> floatStateChecks();  // float_state_checks.cpp

// Orderly end of a check: effClose if an instance is open, then unload.
inline void finish(Session& s) { s.unload(); }

// The host's UI thread between two editor calls: messages dispatched for a
// frame time at 60 Hz.
constexpr int kFrameMilliseconds = 16;

// Editor checks start with this: skipped, before any call, where no editor
// can be shown (on Linux without an X display, whose absence makes plug-ins
// fail in ways no host would show them).
void requireWindowSystem(Session& s);

// The frame's window for effEditOpen; the check is skipped when none could
// be made.
void* editorParent(Session& s, EditorFrame& frame);

// processReplacing in a loop on a thread of its own, as a host's audio
// thread runs it, every block's outputs checked as `expect` says; stops at
// the first problem.
class AudioThread {
public:
    AudioThread(vst::AEffect& effect, int inputs, int outputs, Expect expect, double maxLevel)
        : effect(effect),
          buffers(inputs, outputs),
          expect(expect),
          maxLevel(maxLevel),
          worker([this] { run(); }) {}
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop() {
        running = false;
        if (worker.joinable()) worker.join();
    }
    // After stop().
    const std::string& problem() const { return firstProblem; }
    double peak() const { return largest; }
    long blocks() const { return blockCount; }

private:
    void run();

    vst::AEffect& effect;
    AudioBuffers buffers;
    const Expect expect;
    const double maxLevel;
    std::atomic<bool> running{true};
    std::atomic<long> blockCount{0};
    double largest = 0.0;
    std::string firstProblem;
    std::thread worker;  // last: starts once everything above exists
};

}  // namespace host::validate
