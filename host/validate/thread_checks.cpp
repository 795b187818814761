// Threads: setParameter from another thread than the audio thread's, with
// audio running, and with the editor open while the UI thread is busy.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/validate/check_support.h"

namespace host::validate {

namespace {

using Clock = std::chrono::steady_clock;

struct ParameterChange {
    int index;
    float value;
};

// Changes made together, then one block heard.
struct Step {
    std::vector<ParameterChange> changes;
};

// Parameters beyond these are left alone: the schedule below, heard whole
// on one thread, must stay short.
constexpr int kMaxAutomated = 256;
constexpr int kAutomationRounds = 8;
// The schedule hears at most about this many states of the cycle.
constexpr std::size_t kMaxScheduleBlocks = 1024;
// Blocks run while one step's changes are made, at most: beyond, the audio
// thread waits for them (a slow setParameter, an impulse response loaded),
// and the one-thread run, which plays as many, stays short.
constexpr int kMaxHeldBlocks = 32;
// How far beyond the one-thread run the two-thread run may go: +24 dB.
constexpr double kRaceHeadroom = 16.0;
constexpr int kHammerMilliseconds = 1000;

// The automation every run plays, in this order: every automated parameter
// in turn, round after round; the first round all at 0, the second all at 1
// (the ends, where designs break), the rest a fixed pseudo-random walk that
// favours the ends and the middle.
std::vector<ParameterChange> automationCycle(int automated) {
    static constexpr float kValues[] = {0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.999f, 0.001f};
    std::vector<ParameterChange> cycle;
    std::uint32_t state = 777u;
    for (int round = 0; round < kAutomationRounds; ++round) {
        for (int i = 0; i < automated; ++i) {
            float v = static_cast<float>(round);
            if (round >= 2) {
                state = state * 1664525u + 1013904223u;
                v = (state >> 28) < 7 ? kValues[state >> 28]
                                      : static_cast<float>(state >> 8) / 16777216.0f;
            }
            cycle.push_back({i, v});
        }
    }
    return cycle;
}

// The cycle as steps: a whole round a step first (from the defaults to the
// last round's values), then round the whole cycle again a change a step
// (a few for plug-ins with many parameters), so that the states the
// automation passes through on its way are heard, the wrap from the last
// round to the first included.
std::vector<Step> automationSchedule(const std::vector<ParameterChange>& cycle, int automated) {
    std::vector<Step> steps;
    for (std::size_t at = 0; at < cycle.size(); at += automated)
        steps.push_back({{cycle.begin() + at, cycle.begin() + at + automated}});
    const std::size_t perStep = (cycle.size() + kMaxScheduleBlocks - 1) / kMaxScheduleBlocks;
    for (std::size_t at = 0; at < cycle.size(); at += perStep)
        steps.push_back(
            {{cycle.begin() + at, cycle.begin() + std::min(at + perStep, cycle.size())}});
    return steps;
}

struct ScheduleRun {
    std::string problem;  // the first, "" when none
    double peak = 0.0;
    // Per step, the blocks run while its changes were being made.
    std::vector<int> heldBlocks;
};

// Plays the schedule, each step heard in a block of its own after its
// changes. With `held` null the changes are made on another thread, in step
// with this one: once step k's changes have begun, blocks run back to back
// until they are made (at least one, the input block played again, so that the
// time goes into processReplacing; at most kMaxHeldBlocks), so that each
// change lands in a processReplacing call; how many is kept. With `held` given, the changes are
// made on this thread, between blocks, after as many blocks in the state
// before them: the same sequence of states for the same lengths, on one
// thread.
ScheduleRun playSchedule(vst::AEffect& e, int inputs, int outputs, const std::vector<Step>& steps,
                         const std::vector<int>* held) {
    const long count = static_cast<long>(steps.size());
    std::atomic<long> started{-1}, changing{-1}, changed{-1};
    std::atomic<bool> audioEnded{false};
    auto change = [&](long k) {
        for (const ParameterChange& c : steps[k].changes) e.setParameter(&e, c.index, c.value);
    };
    std::thread automation;
    if (!held)
        automation = std::thread([&] {
            for (long k = 0; k < count; ++k) {
                while (started.load() < k) {
                    if (audioEnded) return;
                    std::this_thread::yield();
                }
                changing = k;
                change(k);
                changed = k;
            }
        });
    ScheduleRun run;
    AudioBuffers buffers(inputs, outputs);
    std::int64_t position = 0;
    long blocks = 0;
    auto block = [&](bool freshInput) {
        if (freshInput) {
            buffers.prepare(kBlockSize, Input::kTone, position);
            position += kBlockSize;
        } else {
            buffers.again(kBlockSize);
        }
        e.processReplacing(&e, buffers.inputs(), buffers.outputs(), kBlockSize);
        ++blocks;
        BlockStats stats;
        run.problem = buffers.verify(kBlockSize, Expect::kFinite, 0.0, stats);
        run.peak = std::max(run.peak, stats.peak);
        if (!run.problem.empty())
            run.problem += " (" + std::string(held ? "one thread" : "audio thread") + ", block " +
                           std::to_string(blocks) + ")";
        return run.problem.empty();
    };
    for (long k = 0; k < count; ++k) {
        buffers.prepare(kBlockSize, Input::kTone, position);
        bool fine = true;
        int during = 0;
        if (held) {
            const int length = static_cast<std::size_t>(k) < held->size() ? (*held)[k] : 1;
            for (; fine && during < length; ++during) fine = block(false);
            change(k);
        } else {
            started = k;
            while (changing.load() < k) std::this_thread::yield();
            do fine = block(false), ++during;
            while (fine && changed.load() < k && during < kMaxHeldBlocks);
            while (changed.load() < k) std::this_thread::yield();
        }
        run.heldBlocks.push_back(during);
        if (!fine || !block(true)) break;
    }
    audioEnded = true;
    if (automation.joinable()) automation.join();
    return run;
}

void parametersFromThreads(CheckContext& c) {
    // A plug-in's output depends on its parameters, and honestly on the order
    // and the moments their values arrive in too: smoothing and crossfades
    // (a bypass fading over hides settings that are loud without it),
    // envelopes caught mid-way, one parameter's range set by another. So a
    // run with the values changed on another thread cannot be held to a
    // fixed level (ordinary settings of a compressor or an EQ go far beyond
    // any), nor to the one-thread run's samples, nor even to its level when
    // the values come faster than a host sends them, for then the plug-in
    // is in states no one-thread run was in. What a race does (a coefficient
    // set read half-written, a buffer swapped under the audio thread) is
    // crash, go non-finite, or blow up: unstable filters grow without bound.
    // Three runs, then:
    //   in step     the schedule of values, each step's changes made on
    //               another thread while blocks run, then a block in the
    //               state they left: the largest output;
    //   one thread  on a new instance, the same states for the same numbers
    //               of blocks, the changes made between blocks: the largest
    //               output. Either run failing to be finite fails; the
    //               in-step run beyond kRaceHeadroom times the one-thread
    //               run's peak (or, for a plug-in quiet on one thread, the
    //               input's) fails as a race;
    //   hammering   the same values as fast as they come while audio runs
    //               and a third thread reads values and texts: a crash,
    //               output that is not finite, or getParameter outside 0..1
    //               fails; the level is not judged, for the plug-in is in
    //               states no one-thread run was in.
    Session s(c);
    s.start();
    const int n = s.parameters();
    if (n == 0) {
        s.note("the plug-in has no parameters");
        finish(s);
        return;
    }
    const int automated = std::min(n, kMaxAutomated);
    const std::vector<ParameterChange> cycle = automationCycle(automated);
    const std::vector<Step> steps = automationSchedule(cycle, automated);

    s.announce("in step: the schedule of " + std::to_string(steps.size()) +
               " steps, each step's changes made on another thread while blocks run");
    const ScheduleRun paced = playSchedule(s.effect(), s.inputs(), s.outputs(), steps, nullptr);
    if (!paced.problem.empty())
        s.fail(paced.problem + ", while setParameter ran on another thread");
    // A new instance for the one-thread run, to start from the same defaults.
    s.suspend();
    s.close();
    s.start();
    s.announce("one thread: the same schedule, the changes between blocks after as many blocks");
    const ScheduleRun alone =
        playSchedule(s.effect(), s.inputs(), s.outputs(), steps, &paced.heldBlocks);
    if (!alone.problem.empty())
        s.fail(alone.problem + ": ordinary parameter values, on one thread");
    char figures[320];
    std::snprintf(figures, sizeof(figures),
                  "the output peaked at %g with the values set on another thread, at %g with the "
                  "same values for the same blocks on the audio thread",
                  paced.peak, alone.peak);
    s.note(figures);
    if (paced.peak > kRaceHeadroom * std::max(alone.peak, kTonePeak))
        s.fail(std::string(figures) + ": over " + formatFloat(kRaceHeadroom) +
               " times louder, the mark of a race between setParameter and processReplacing");

    vst::AEffect& e = s.effect();
    s.announce("audio thread: processReplacing(512 frames, tone) in a loop, outputs checked");
    s.announce("automation thread: setParameter(the same values in the same order) in a loop");
    s.announce("this thread: getParameter and effGetParamDisplay of every index, effEditIdle, "
               "for " + std::to_string(kHammerMilliseconds) + " ms");
    AudioThread audio(e, s.inputs(), s.outputs(), Expect::kFinite, c.options.maxLevel);
    std::atomic<bool> automating{true};
    std::atomic<long> changes{0};
    std::thread automation([&] {
        for (std::size_t k = 0; automating; k = (k + 1) % cycle.size()) {
            e.setParameter(&e, cycle[k].index, cycle[k].value);
            ++changes;
        }
    });
    std::string uiProblem;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHammerMilliseconds);
    std::vector<char> text(512);
    while (Clock::now() < end && uiProblem.empty()) {
        for (int i = 0; i < n && uiProblem.empty(); ++i) {
            const float v = e.getParameter(&e, i);
            if (!(v >= 0.0f && v <= 1.0f))
                uiProblem = "getParameter(" + std::to_string(i) + ") returned " + formatFloat(v) +
                            " while another thread set values in 0..1";
            std::fill(text.begin(), text.end(), '\0');
            e.dispatcher(&e, vst::effGetParamDisplay, i, 0, text.data(), 0.0f);
        }
        e.dispatcher(&e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    automating = false;
    automation.join();
    audio.stop();
    s.announce("threads stopped: " + std::to_string(audio.blocks()) + " blocks, " +
               std::to_string(changes.load()) + " setParameter calls");
    if (!audio.problem().empty())
        s.fail(audio.problem() + ", while setParameter ran on another thread");
    if (!uiProblem.empty()) s.fail(uiProblem);
    s.processFor(0.25, kBlockSize, Input::kTone, Expect::kFinite);
    s.suspend();
    finish(s);
}

void parametersWhileEditorBusy(CheckContext& c) {
    // setParameter from an automation thread while the UI thread is busy
    // elsewhere (not pumping messages): a plug-in that updates its editor
    // window from setParameter (SendMessage) waits for the UI thread, which
    // in a host may be waiting for the automation thread: a deadlock.
    constexpr int kAllowedMilliseconds = 2000;
    EditorFrame frame;
    Session s(c);
#if !defined(_WIN32)
    s.skip("runs on Windows only: the wait it looks for (SendMessage to the UI thread) is Win32's");
#endif
    void* parent = editorParent(s, frame);
    s.start();
    const int n = s.parameters();
    if (n == 0) s.skip("the plug-in has no parameters");
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    frame.pump(100);
    vst::AEffect& e = s.effect();
    s.announce(
        "automation thread: setParameter(every index, twice) while this thread pumps no messages");
    std::atomic<bool> done{false};
    std::thread automation([&] {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < n; ++i) e.setParameter(&e, i, 1.0f - e.getParameter(&e, i));
        done = true;
    });
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kAllowedMilliseconds);
    while (!done && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool returned = done;
    // Let a waiting call through before judging, so that the thread can end.
    while (!done) frame.pump(kFrameMilliseconds);
    automation.join();
    if (!returned)
        s.fail("setParameter from another thread did not return within " +
               std::to_string(kAllowedMilliseconds) +
               " ms while the UI thread pumped no messages: it waits for the editor's window");
    s.dispatch(vst::effEditClose);
    frame.pump(kFrameMilliseconds);
    s.suspend();
    finish(s);
}


}  // namespace

std::vector<Check> threadChecks() {
    return {
        {"parameters-from-threads",
         "automation from another thread in step with audio (no louder than on one thread), "
         "then as fast as it comes: no crash, finite output",
         parametersFromThreads},
        {"parameters-while-editor-busy",
         "setParameter from another thread, editor open, while the UI thread pumps no messages",
         parametersWhileEditorBusy},
    };
}

}  // namespace host::validate
