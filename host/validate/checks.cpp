/*
 * Puts a plug-in through call sequences and conditions it can meet in hosts and reports what goes
 * wrong through a Session. allChecks is the table that ties each name and description to its
 * function, and findCheck looks one up. No two checks share a Session, and a check that runs
 * through ends with finish. AudioThread supplies audio on a second thread for the checks on
 * concurrent calls, floatStateSession is the common body of the floating-point checks, and
 * libraryCopyPaths names the files that twoCopies makes and removeLibraryCopies deletes.
 */
#include "host/validate/checks.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "host/validate/editor_frame.h"
#include "host/validate/process_memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host::validate {

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- helpers

// Orderly end of a check: effClose if an instance is open, then unload.
void finish(Session& s) { s.unload(); }

// The host's frame for effEditOpen: on Windows a real window (the check is
// skipped when none can be made); elsewhere a null parent, the one call of
// the kind a plug-in must survive without a window system.
void* editorParent(Session& s, EditorFrame& frame) {
#if defined(_WIN32)
    // Callers ask for the parent before they create the instance, so a missing window is found
    // before the plug-in has been made.
    if (!frame.handle()) s.skip("needs a window: " + frame.problem());
    return frame.handle();
#else
    (void)s;
    (void)frame;
    return nullptr;
#endif
}

// The host's UI thread between two editor calls: messages dispatched for a
// frame time at 60 Hz.
constexpr int kFrameMilliseconds = 16;

std::string rectText(const vst::ERect& r) {
    char text[96];
    std::snprintf(text, sizeof(text), "top %d, left %d, bottom %d, right %d", r.top, r.left,
                  r.bottom, r.right);
    return text;
}

// Overwrites a stretch of stack below the caller's frame, as a host's own
// calls do between asking for a rectangle and using it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void useStack() {
    // volatile keeps the writes from being dropped as dead stores. The array reaches 16 KB down
    // the stack, and its bytes vary with i, so a rectangle left there is unlikely to survive by
    // matching them.
    volatile unsigned char scratch[16384];
    for (std::size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = static_cast<unsigned char>(0xA5 ^ i);
}

// effEditGetRect: no rectangle (null) is an answer; a rectangle must have
// room in it and stay as it was after the call, for hosts keep the pointer.
void checkEditorRect(Session& s, const char* when) {
    // Starts as null so that a plug-in which writes nothing reads as having no rectangle.
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect == nullptr) {
        s.note(std::string("effEditGetRect ") + when + ": no rectangle");
        return;
    }
    // The copy holds the values as first handed back; rect still points at the plug-in's memory
    // and is read again at the end.
    const vst::ERect copy = *rect;
    if (!(copy.right > copy.left && copy.bottom > copy.top))
        s.fail(std::string("effEditGetRect ") + when + " handed back an empty rectangle (" +
               rectText(copy) + "): hosts size their frame from it");
    // A pointer to a local variable of the plug-in can still show the right numbers just after the
    // call. Overwriting the stack and making two more calls brings that out, and also a rectangle
    // that effEditIdle rewrites.
    useStack();
    s.dispatch(vst::effEditIdle);
    s.dispatch(vst::effGetProgram);
    useStack();
    if (std::memcmp(rect, &copy, sizeof(copy)) != 0)
        s.fail(std::string("the rectangle effEditGetRect handed back ") + when +
               " changed after the call, from " + rectText(copy) + " to " + rectText(*rect) +
               ": it must stay valid, hosts read it later");
}

// processReplacing in a loop on a thread of its own, as a host's audio
// thread runs it, every block's outputs checked; stops at the first problem.
class AudioThread {
public:
    // Keeps a reference to the effect, so the instance must outlive the worker. The checks start
    // their Session before making this object and call stop() before they suspend.
    AudioThread(vst::AEffect& effect, int inputs, int outputs, double maxLevel)
        : effect(effect), buffers(inputs, outputs), maxLevel(maxLevel), worker([this] { run(); }) {}
    // Destroying a thread that is still joinable ends the process, so leaving a check early has to
    // join as well.
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop() {
        // A second call is harmless, since the worker is no longer joinable; that happens whenever
        // a check stops the thread itself and the destructor follows.
        running = false;
        // The join orders the worker's write to firstProblem before the caller's read, which is
        // why that string needs no lock.
        if (worker.joinable()) worker.join();
    }
    // After stop().
    const std::string& problem() const { return firstProblem; }
    long blocks() const { return blockCount; }

private:
    void run() {
        // Counts frames across blocks and is handed to prepare, so that one block's input can
        // follow on from the last.
        std::int64_t position = 0;
        while (running) {
            buffers.prepare(kBlockSize, Input::kTone, position);
            // Called on the effect itself instead of through the Session, which the check's own
            // thread may be using at the same moment.
            effect.processReplacing(&effect, buffers.inputs(), buffers.outputs(), kBlockSize);
            position += kBlockSize;
            // Counted before the outputs are verified, so a problem in the very first block is
            // reported as block 1.
            ++blockCount;
            BlockStats stats;
            const std::string p = buffers.verify(kBlockSize, Expect::kValid, maxLevel, stats);
            if (!p.empty()) {
                // The worker stores the problem and ends; the check reads it after stop() and
                // calls fail from its own thread.
                firstProblem = p + " (audio thread, block " + std::to_string(blockCount) + ")";
                return;
            }
            std::this_thread::yield();
        }
    }

    vst::AEffect& effect;
    AudioBuffers buffers;
    const double maxLevel;
    std::atomic<bool> running{true};
    std::atomic<long> blockCount{0};
    std::string firstProblem;
    std::thread worker;  // last: starts once everything above exists
};

// ---------------------------------------------------------------- call order

void createAndClose(CheckContext& c) {
    // Hosts scanning their plug-in folders: make the instance, read the
    // record, close, without effOpen.
    Session s(c);
    s.create();
    s.close();
    // A second instance in the same Session takes the ordinary way through effOpen, so harm done
    // by closing the unopened one has a chance to show.
    s.create();
    s.open();
    s.close();
    finish(s);
}

void openTwice(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // No close comes in between. Harm from a repeated effOpen need not show in the call itself, so
    // a second of audio follows.
    s.open();
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.resume();
    s.processFor(1.0);
    s.suspend();
    finish(s);
}

void processBeforeResume(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // The early blocks come in two groups because a plug-in may have no buffers at all until the
    // rate and block size are announced.
    for (int b = 0; b < 4; ++b) s.process(kBlockSize);
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    for (int b = 0; b < 4; ++b) s.process(kBlockSize);
    s.resume();
    s.processFor(0.5);
    s.suspend();
    finish(s);
}

void noRateNoBlockSize(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // With neither rate nor block size announced, the plug-in has to run on whatever it set for
    // itself when it was made.
    s.resume();
    s.processFor(1.0);
    s.suspend();
    finish(s);
}

void zeroRateAndBlockSize(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // Formulas that divide by the rate turn to infinity or NaN at 0, and buffers sized by the
    // block may end up empty. Audio runs in that state before the real values arrive.
    s.setSampleRate(0.0f);
    s.setBlockSize(0);
    s.resume();
    s.processFor(0.25);
    s.suspend();
    // Sent while suspended, in the usual order, so the half second after it tests whether anything
    // of the zeros is left in the plug-in's state.
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.resume();
    s.processFor(0.5);
    s.suspend();
    finish(s);
}

void unpairedMains(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.suspend();  // before any resume
    s.resume();
    // A plug-in that toggles on effMainsChanged instead of taking the given state would be off
    // after this second call. The doubled suspend below tests the same from the other side.
    s.resume();
    s.processFor(0.25);
    s.suspend();
    s.suspend();
    s.resume();
    s.processFor(0.25);
    s.suspend();
    finish(s);
}

void closeWhileResumed(CheckContext& c) {
    Session s(c);
    s.start();
    s.processFor(0.25);
    s.close();  // no effMainsChanged(0)
    s.start();
    s.close();  // resumed, never processed
    finish(s);
}

void rateChangeWhileResumed(CheckContext& c) {
    Session s(c);
    s.start();
    s.processFor(0.25);
    s.setSampleRate(48000.0f);
    // The last argument repeats the new rate, so that the helper works with the rate the plug-in
    // was just given.
    s.processFor(0.25, kBlockSize, Input::kTone, Expect::kValid, 48000.0f);
    // A new block size may make the plug-in replace its buffers between two blocks of running
    // audio. From here on the blocks sent have the new size.
    s.setBlockSize(256);
    s.processFor(0.25, 256, Input::kTone, Expect::kValid, 48000.0f);
    s.setSampleRate(96000.0f);
    s.processFor(0.25, 256, Input::kTone, Expect::kValid, 96000.0f);
    s.suspend();
    finish(s);
}

// A second copy of the library under another file name, in the same folder
// when it can be written (a plug-in may load files beside itself), else in
// the temporary folder. Empty when no copy could be made.
std::string copyLibrary(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
#if defined(_WIN32)
    // The process ID in the name keeps two validators running at once from overwriting each
    // other's copy.
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    for (const std::string& target : libraryCopyPaths(path, pid)) {
        std::error_code error;
        if (fs::copy_file(fs::u8path(path), fs::u8path(target),
                          fs::copy_options::overwrite_existing, error))
            return target;
        // Overwritten at each failure, so the caller sees the reason for the last target tried.
        why = error.message();
    }
    return "";
}

void twoCopies(CheckContext& c) {
    // Hosts that find one plug-in twice (two folders, a renamed copy) load
    // both files: each copy must keep to itself, and unloading one must not
    // break the other.
    Session first(c);
    // The labels tell the two Sessions apart in what they report.
    first.setLabel("original");
    first.announce("copy the library under another name");
    std::string why;
    const std::string copyPath = copyLibrary(c.options.pluginPath, why);
    if (copyPath.empty()) first.skip("cannot copy the library: " + why);
    // Declared before the copy's Session and so destroyed after it: the file is deleted once that
    // Session is gone, since Windows refuses to delete a library that is still loaded. Errors are
    // ignored.
    struct RemoveCopy {
        std::string path;
        ~RemoveCopy() {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::u8path(path), ignored);
        }
    } removeCopy{copyPath};  // after a failure the runner removes it

    EditorFrame firstFrame, secondFrame;
    // The original starts before the copy is loaded, so anything both register under one
    // process-wide name belongs to the library that is unloaded first.
    first.start();
    Session second(c);
    second.setLibraryPath(copyPath);
    second.setLabel("copy");
    second.start();
    // Editors are opened in both copies or in neither, so both go through the same calls.
    const bool windows = firstFrame.handle() && secondFrame.handle();
    if (windows) {
        first.dispatch(vst::effEditOpen, 0, 0, firstFrame.handle());
        second.dispatch(vst::effEditOpen, 0, 0, secondFrame.handle());
    } else {
        first.note("editors not opened: " + firstFrame.problem());
    }
    for (int b = 0; b < 8; ++b) {
        first.process(kBlockSize);
        second.process(kBlockSize);
        if (windows) {
            first.dispatch(vst::effEditIdle);
            second.dispatch(vst::effEditIdle);
        }
        firstFrame.pump(kFrameMilliseconds);
    }
    if (windows) first.dispatch(vst::effEditClose);
    first.suspend();
    finish(first);  // the first file is gone from the process now
    if (windows) {
        second.announce("the host repaints the copy's frame");
        // Painting makes the copy's window code run after the original is unloaded. Had the copy's
        // window been made from a window class of the original, this would call code that is no
        // longer there.
        secondFrame.repaint();
    }
    for (int b = 0; b < 16; ++b) {
        second.process(kBlockSize);
        if (windows) second.dispatch(vst::effEditIdle);
        secondFrame.pump(kFrameMilliseconds);
    }
    if (windows) {
        second.dispatch(vst::effEditClose);
        // Messages still waiting after the close are delivered while the copy's code is loaded.
        secondFrame.pump(kFrameMilliseconds);
    }
    second.suspend();
    finish(second);
}

// ---------------------------------------------------------------- block sizes

void zeroFrames(CheckContext& c) {
    Session s(c);
    s.start();
    for (int b = 0; b < 3; ++b) s.process(0);
    s.processFor(0.1);
    // This empty block falls between two stretches of audio, where a plug-in that divides by the
    // frame count or disturbs its state would show it in the blocks that follow.
    s.process(0);
    s.processFor(0.1);
    s.suspend();
    finish(s);
}

void oddBlockSizes(CheckContext& c) {
    // Sizes offline renderers send: tiny, prime, one off a power of two, the
    // announced maximum; then a fixed pseudo-random walk over 0..512.
    static constexpr int kSizes[] = {1,   2,   3,   5,   7,   13,  31,  64, 100,
                                     127, 129, 255, 256, 257, 333, 511, 512};
    Session s(c);
    s.start();
    // Two rounds, so the step from the largest block to the smallest, 512 to 1, is taken as well.
    for (int round = 0; round < 2; ++round)
        for (int frames : kSizes) s.process(frames);
    std::uint32_t state = 12345u;
    for (int b = 0; b < 300; ++b) {
        // A fixed seed and unsigned wrap-around give the same sizes on every run, so a failure can
        // be repeated.
        state = state * 1664525u + 1013904223u;
        // The low eight bits are dropped because in a generator modulo 2^32 they repeat after at
        // most 256 steps. The remainder by 513 lies in 0..512, so an empty block can come up too.
        s.process(static_cast<int>((state >> 8) % (kBlockSize + 1)));
    }
    s.suspend();
    finish(s);
}

void hugeBlockSize(CheckContext& c) {
    // Hosts that do not know their block size announce 2^31 - 1. What the
    // plug-in sets aside per block must not grow with that figure; memory is
    // looked at after every call, so the one that took it is the last shown.
    constexpr std::uint64_t kAllowedGrowth = 256ull << 20;
    Session s(c);
    s.create();
    s.open();
    s.setSampleRate(kSampleRate);
    // Taken after create and open, so the plug-in's start-up memory is not counted as growth.
    // Because it is a peak, memory taken and given back within one call still shows. A figure of 0
    // switches the test off.
    const std::uint64_t before = peakResidentBytes();
    auto checkGrowth = [&] {
        const std::uint64_t now = peakResidentBytes();
        // From 100 MB at the start, the check fails above 356 MB. A single float buffer of the
        // announced length would be about 8 GB.
        if (before != 0 && now > before + kAllowedGrowth)
            s.fail("the process's peak memory grew by " + std::to_string((now - before) >> 20) +
                   " MB after effSetBlockSize(2147483647): the plug-in sizes its buffers by the "
                   "announced block size");
    };
    s.setBlockSize(2147483647);
    checkGrowth();
    s.resume();
    checkGrowth();
    // Memory reserved but not yet written is not resident, so audio runs before the next look.
    for (int b = 0; b < 20; ++b) s.process(kBlockSize);
    checkGrowth();
    // Far more frames than in the blocks before, yet well below the announced maximum, so the
    // plug-in has been told to expect them.
    for (int b = 0; b < 2; ++b) s.process(65536);
    checkGrowth();
    s.suspend();
    finish(s);
}

// ---------------------------------------------------------------- input

void longSilence(CheckContext& c) {
    // Silence for a long time: feedback paths that decay into subnormal
    // numbers cost hosts (and every plug-in after this one) many times the
    // usual time per sample.
    constexpr double kSilenceSeconds = 10.0;
    Session s(c);
    s.start();
    // The tone fills filters and feedback paths first; from a silent start there would be nothing
    // to decay.
    s.processFor(1.0);
    const long long blocks = static_cast<long long>(kSilenceSeconds * kSampleRate / kBlockSize);
    for (long long b = 0; b < blocks; ++b) {
        const BlockStats stats = s.process(kBlockSize, Input::kSilence);
        // Judged block by block, because a decaying tail can pass through the subnormal range and
        // reach zero, which a look at the end would miss. The time in the message counts the
        // current block, hence b + 1.
        if (stats.subnormals > 0) {
            char text[200];
            std::snprintf(text, sizeof(text),
                          "%d output samples are subnormal (denormal) numbers after %.2f s of "
                          "silence",
                          stats.subnormals,
                          (b + 1) * static_cast<double>(kBlockSize) / kSampleRate);
            s.fail(text);
        }
    }
    s.suspend();
    finish(s);
}

void denormalInput(CheckContext& c) {
    Session s(c);
    s.start();
    s.processFor(0.5);
    // The tiny input begins while the plug-in still holds what the tone left in it, and the tone
    // after it shows whether normal operation returns.
    s.processFor(2.0, kBlockSize, Input::kSubnormal);
    s.processFor(0.5);
    s.suspend();
    finish(s);
}

void nanInput(CheckContext& c) {
    // Bugs upstream feed NaN, infinities and absurd levels. While they last
    // the output is not judged; afterwards the plug-in must recover: finite,
    // bounded, and not silenced for good.
    Session s(c);
    s.start();
    // The peak under normal input is the reference for the comparison at the end.
    const BlockStats before = s.processFor(1.0);
    for (Input bad : {Input::kNaN, Input::kInfinity, Input::kHuge, Input::kToneWithNaN})
        s.processFor(0.1, kBlockSize, bad, Expect::kWrittenOnly);
    s.processFor(1.0, kBlockSize, Input::kTone, Expect::kWrittenOnly);  // time to settle
    const BlockStats after = s.processFor(1.0);
    // Falling below a thousandth of the earlier peak counts as silenced: after 0.5 before,
    // anything under 0.0005 fails. A reference of 0.001 or less is too quiet to judge by.
    if (before.peak > 1e-3 && after.peak < before.peak * 1e-3) {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "silenced by NaN and infinite input: the output peak was %g before, %g "
                      "two seconds after",
                      before.peak, after.peak);
        s.fail(text);
    }
    s.suspend();
    finish(s);
}

// ---------------------------------------------------------------- editor

void editorRectBeforeOpen(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // Hosts may ask for the size first, to make a window that fits, so the rectangle is tested
    // here without any editor.
    checkEditorRect(s, "before effEditOpen");
    finish(s);
}

void editorOpenThenRect(CheckContext& c) {
    // Declared before the Session and so destroyed after it: however the check ends, the parent
    // window outlasts the plug-in's Session.
    EditorFrame frame;
    Session s(c);
    void* parent = editorParent(s, frame);
    s.create();
    s.open();
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    // No messages are pumped in between, so an editor that completes its layout in a later message
    // is asked before it has done so.
    checkEditorRect(s, "right after effEditOpen");
    for (int i = 0; i < 10; ++i) {
        frame.pump(kFrameMilliseconds);
        s.dispatch(vst::effEditIdle);
    }
    s.dispatch(vst::effEditClose);
    // Gives messages left over from the close a chance to arrive before finish unloads the code
    // that handles them.
    frame.pump(kFrameMilliseconds);
    finish(s);
}

void editorOpenTwice(CheckContext& c) {
    EditorFrame frame;
    Session s(c);
    void* parent = editorParent(s, frame);
    s.create();
    s.open();
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    frame.pump(50);
    // The first editor has had 50 ms of messages by now, so its windows are likely to be up when
    // the second open arrives.
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    frame.pump(50);
    s.dispatch(vst::effEditIdle);
    s.dispatch(vst::effEditClose);
    frame.pump(100);
    // Counted after 100 ms of messages, so windows that are destroyed with a delay are not taken
    // for leftovers. One close has to clear away what both opens made.
    if (const int left = frame.descendantCount())
        s.fail(std::to_string(left) +
               " windows are left in the host's frame after effEditClose: the editor of the first "
               "effEditOpen stayed behind");
    s.dispatch(vst::effEditClose);  // a second close, without an open
    frame.pump(kFrameMilliseconds);
    finish(s);
}

void editorCloseWithoutOpen(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    s.dispatch(vst::effEditClose);
    s.dispatch(vst::effEditClose);
    s.dispatch(vst::effEditIdle);
    vst::ERect* rect = nullptr;
    // The answer is not looked at; here it counts that the calls return with no editor there.
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    finish(s);
}

void editorIdleWithoutEditor(CheckContext& c) {
    // effEditIdle and effEditTop come whether or not an editor is open, in
    // bursts or at any rate up to 60 Hz, also while audio runs.
    Session s(c);
    s.create();
    s.open();
    // The burst comes before any rate, block size or resume, when the plug-in has the least set
    // up.
    for (int i = 0; i < 50; ++i) {
        s.dispatch(vst::effEditIdle);
        s.dispatch(vst::effEditTop);
    }
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.resume();
    for (int b = 0; b < 30; ++b) {
        s.process(kBlockSize);
        s.dispatch(vst::effEditIdle);
        s.dispatch(vst::effEditTop);
        // The sleep sets the pace. Audio and idle calls share one thread here, where
        // editorIdleWhileAudio gives audio a thread of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMilliseconds));
    }
    s.suspend();
    finish(s);
}

void editorNullParent(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    // Whether the editor opens or refuses is not judged; the idle, rectangle and close calls after
    // it have to cope with either.
    s.dispatch(vst::effEditOpen, 0, 0, nullptr);
    s.dispatch(vst::effEditIdle);
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    s.dispatch(vst::effEditClose);
    finish(s);
}

void editorIdleWhileAudio(CheckContext& c) {
    // A host's session: audio on its own thread, the editor open in a frame,
    // idle calls at 60 Hz and parameter changes from the UI thread.
    EditorFrame frame;
    Session s(c);
#if !defined(_WIN32)
    s.skip("needs a window (Windows only)");
#endif
    void* parent = editorParent(s, frame);
    s.start();
    s.announce("audio thread: processReplacing(512 frames, tone) in a loop, outputs checked");
    vst::AEffect& e = s.effect();
    AudioThread audio(e, s.inputs(), s.outputs(), c.options.maxLevel);
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    s.announce(
        "this thread: 60 frames of messages and effEditIdle, a parameter change every tenth");
    const int n = s.parameters();
    for (int i = 0; i < 60; ++i) {
        frame.pump(kFrameMilliseconds);
        // The loop was announced as a whole above, and its calls go straight to the effect while
        // the audio thread is running.
        e.dispatcher(&e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        if (n > 0 && i % 10 == 0) {
            // i = 0, 10 up to 50 gives six changes, on parameters 0 to 5, starting over when there
            // are fewer. Each value is mirrored, so 0.2 becomes 0.8.
            const int index = (i / 10) % n;
            e.setParameter(&e, index, 1.0f - e.getParameter(&e, index));
        }
    }
    s.dispatch(vst::effEditClose);
    frame.pump(kFrameMilliseconds);
    // The editor was closed with audio still running, as in a host. The worker must have ended
    // before its problem is read and before the plug-in is suspended.
    audio.stop();
    s.announce("audio thread stopped after " + std::to_string(audio.blocks()) + " blocks");
    if (!audio.problem().empty()) s.fail(audio.problem());
    s.suspend();
    finish(s);
}

// ---------------------------------------------------------------- threads

void parametersFromThreads(CheckContext& c) {
    Session s(c);
    s.start();
    const int n = s.parameters();
    // The audio thread's own automation, between its blocks: each parameter
    // to both ends and back.
    const int sameThread = n < 64 ? n : 64;
    for (int i = 0; i < sameThread; ++i) {
        const float was = s.getParameter(i);
        // The original value comes last, so each parameter is tried from the starting settings.
        // With at most 64 parameters this loop runs 192 blocks at most.
        for (float v : {0.0f, 1.0f, was}) {
            s.setParameter(i, v);
            s.process(kBlockSize);
        }
    }
    // Leaving here also protects the automation thread below, whose remainder by n would divide by
    // zero.
    if (n == 0) {
        s.note("the plug-in has no parameters");
        finish(s);
        return;
    }

    s.announce("audio thread: processReplacing(512 frames, tone) in a loop, outputs checked");
    s.announce("automation thread: setParameter(every index in turn, values 0 to 1) in a loop");
    s.announce(
        "this thread: getParameter and effGetParamDisplay of every index, effEditIdle, for 1.5 s");
    vst::AEffect& e = s.effect();
    AudioThread audio(e, s.inputs(), s.outputs(), c.options.maxLevel);
    std::atomic<bool> automating{true};
    std::atomic<long> changes{0};
    std::thread automation([&] {
        static constexpr float kValues[] = {0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.999f, 0.001f};
        std::uint32_t state = 777u;
        int index = 0;
        while (automating) {
            state = state * 1664525u + 1013904223u;
            // The top four bits choose: 0 to 6 pick a listed value, 7 to 15 use the upper 24 bits
            // as a fraction of 2^24. Those draws therefore lie from 0.4375 to just under 1, while
            // the list covers the low end and both extremes.
            const float v = (state >> 28) < 7 ? kValues[state >> 28]
                                              : static_cast<float>(state >> 8) / 16777216.0f;
            e.setParameter(&e, index, v);
            index = (index + 1) % n;
            ++changes;
        }
    });
    // Kept until the threads have been joined, since a std::thread destroyed while still joinable
    // ends the process.
    std::string uiProblem;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1500);
    std::vector<char> text(512);
    while (Clock::now() < end && uiProblem.empty()) {
        for (int i = 0; i < n && uiProblem.empty(); ++i) {
            const float v = e.getParameter(&e, i);
            // Written as a negated range test so that NaN, for which each comparison is false, is
            // caught as well.
            if (!(v >= 0.0f && v <= 1.0f))
                uiProblem = "getParameter(" + std::to_string(i) + ") returned " + formatFloat(v) +
                            " while another thread set values in 0..1";
            std::fill(text.begin(), text.end(), '\0');
            e.dispatcher(&e, vst::effGetParamDisplay, i, 0, text.data(), 0.0f);
        }
        e.dispatcher(&e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Automation ends first and audio after it, so blocks go on until the last change is in. Both
    // threads are joined before any result is judged.
    automating = false;
    automation.join();
    audio.stop();
    s.announce("threads stopped: " + std::to_string(audio.blocks()) + " blocks, " +
               std::to_string(changes.load()) + " setParameter calls");
    if (!audio.problem().empty())
        s.fail(audio.problem() + ", while setParameter ran on another thread");
    if (!uiProblem.empty()) s.fail(uiProblem);
    // Runs on this thread with the values the competing changes left behind, to show that the
    // plug-in still gives valid output afterwards.
    s.processFor(0.25);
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
    s.skip("needs a window (Windows only)");
#endif
    void* parent = editorParent(s, frame);
    s.start();
    const int n = s.parameters();
    if (n == 0) s.skip("the plug-in has no parameters");
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    // Lets the editor finish building its window before this thread stops handling messages.
    frame.pump(100);
    vst::AEffect& e = s.effect();
    s.announce(
        "automation thread: setParameter(every index, twice) while this thread pumps no messages");
    std::atomic<bool> done{false};
    std::thread automation([&] {
        // Two rounds bring the parameters back to about where they were: 0.3 becomes 0.7, then 0.3
        // again.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < n; ++i) e.setParameter(&e, i, 1.0f - e.getParameter(&e, i));
        done = true;
    });
    // This thread sleeps without pumping: a SendMessage to a window it owns cannot return during
    // that time, so a plug-in that sends one from setParameter stays stuck until the deadline.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kAllowedMilliseconds);
    while (!done && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read before the pumping below, which frees a waiting call and would let done become true
    // after all.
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

// ---------------------------------------------------------------- floating-point state

enum class HostFloat {
    kDefault,
    kFlushToZero,
    kRoundDown,
    kRoundUp,
    kRoundTowardZero,
    kX87Single,
    kUnmasked
};

FloatState hostFloatState(HostFloat kind, FloatState own) {
    // Begins with the validator's own state, so the variants differ from it in the bits of their
    // kind and nowhere else.
    FloatState s = own;
    auto round = [&s](unsigned mode) {
        // SSE and x87 use the same two-bit rounding codes at different places, in the x87 control
        // word at bits 10 and 11. Both are set, because plug-in code may calculate in either unit.
        s.mxcsr = (s.mxcsr & ~(3u << kMxcsrRoundShift)) | (mode << kMxcsrRoundShift);
        s.x87 = static_cast<unsigned short>((s.x87 & ~0x0C00u) | (mode << 10));
    };
    switch (kind) {
        case HostFloat::kDefault:
            break;
        case HostFloat::kFlushToZero:
            // These two flags exist for SSE alone, so the x87 control word stays as it is.
            s.mxcsr |= kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
            break;
        case HostFloat::kRoundDown:
            // The bare name is the rounding code from the enclosing scope, not the HostFloat value
            // of that name, which as a scoped enumerator needs its prefix.
            round(kRoundDown);
            break;
        case HostFloat::kRoundUp:
            round(kRoundUp);
            break;
        case HostFloat::kRoundTowardZero:
            round(kRoundTowardZero);
            break;
        case HostFloat::kX87Single:
            // Precision control exists in the x87 unit alone, so mxcsr is left unchanged.
            s.x87 = static_cast<unsigned short>((s.x87 & ~kX87PrecisionBits) | kX87Precision24);
            break;
        case HostFloat::kUnmasked:
            // Invalid operation, division by zero and overflow trap; underflow,
            // inexact and denormal results stay masked, as no real host traps them.
            s.mxcsr &= ~(kMxcsrMaskInvalid | kMxcsrMaskZeroDivide | kMxcsrMaskOverflow);
            // A set mask bit silences its exception, so the bits are cleared to make it trap, here
            // for x87 as above for SSE.
            s.x87 = static_cast<unsigned short>(
                s.x87 & ~(kX87MaskInvalid | kX87MaskZeroDivide | kX87MaskOverflow));
            break;
    }
    return s;
}

// A whole session in the host's state: every call must hand it back, and the
// output must stay finite. Every parameter is moved once while audio runs,
// so that work done on a change (filter designs) runs in that state too.
void floatStateSession(CheckContext& c, HostFloat kind) {
#if !VALIDATE_HAS_FLOAT_STATE
    Session none(c);
    none.skip("no x86 floating-point state on this processor");
#endif
    // Read before the Session exists, so the variant is built on the state the validator itself
    // runs in.
    const FloatState state = hostFloatState(kind, currentFloatState());
    Session s(c, state);
    s.announce("host floating-point state from here on: " + describe(state));
    s.start();
    s.processFor(0.25);
    std::vector<char> text(512);
    // The limit of 64 bounds the running time for plug-ins with very many parameters.
    const int n = s.parameters() < 64 ? s.parameters() : 64;
    for (int i = 0; i < n; ++i) {
        const float was = s.getParameter(i);
        // Goes to the far end, 0.3 to 1 and 0.8 to 0, so each change covers at least half the
        // range and is unlikely to be ignored as too small.
        s.setParameter(i, was < 0.5f ? 1.0f : 0.0f);
        s.process(kBlockSize);
        // Turning a value into text is floating-point work too, so it is run under the host's
        // state as well.
        s.dispatch(vst::effGetParamDisplay, i, 0, text.data());
        s.setParameter(i, was);
        s.process(kBlockSize);
    }
    s.processFor(0.25);
    s.suspend();
    finish(s);
}

// The functions in the allChecks table take a CheckContext and nothing else, so each kind of state
// needs a small function of its own.
void floatDefault(CheckContext& c) { floatStateSession(c, HostFloat::kDefault); }
void floatFlushToZero(CheckContext& c) { floatStateSession(c, HostFloat::kFlushToZero); }
void floatRoundDown(CheckContext& c) { floatStateSession(c, HostFloat::kRoundDown); }
void floatRoundUp(CheckContext& c) { floatStateSession(c, HostFloat::kRoundUp); }
void floatRoundTowardZero(CheckContext& c) { floatStateSession(c, HostFloat::kRoundTowardZero); }
void floatX87Single(CheckContext& c) { floatStateSession(c, HostFloat::kX87Single); }
void floatUnmasked(CheckContext& c) { floatStateSession(c, HostFloat::kUnmasked); }

}  // namespace

const std::vector<Check>& allChecks() {
    // Built at the first call and kept until the program ends, so the pointers findCheck hands out
    // stay valid. The names are what findCheck compares, so renaming one changes what callers have
    // to ask for.
    static const std::vector<Check> checks = {
        {"create-and-close",
         "make an instance and effClose it without effOpen, as scanning hosts do", createAndClose},
        {"open-twice", "effOpen twice, then audio", openTwice},
        {"process-before-resume",
         "processReplacing before effMainsChanged(1), before and after rate and block size",
         processBeforeResume},
        {"no-rate-no-block-size", "resume and audio without effSetSampleRate or effSetBlockSize",
         noRateNoBlockSize},
        {"zero-rate-and-block-size",
         "effSetSampleRate(0) and effSetBlockSize(0), audio, then real values",
         zeroRateAndBlockSize},
        {"unpaired-mains", "suspend before resume, resume twice, suspend twice", unpairedMains},
        {"close-while-resumed", "effClose without effMainsChanged(0)", closeWhileResumed},
        {"rate-change-while-resumed",
         "effSetSampleRate and effSetBlockSize between blocks without a suspend",
         rateChangeWhileResumed},
        {"two-copies",
         "the library and a renamed copy loaded together, editors open, one unloaded while the "
         "other runs",
         twoCopies},
        {"zero-frames", "processReplacing with 0 frames writes nothing", zeroFrames},
        {"odd-block-sizes", "blocks of 1 to 512 frames in odd sizes; nothing written past a block",
         oddBlockSizes},
        {"huge-block-size",
         "effSetBlockSize(2147483647), the host's 'unknown': no memory growth with it",
         hugeBlockSize},
        {"long-silence", "10 s of silence after a tone: no subnormal output", longSilence},
        {"denormal-input", "2 s of subnormal input", denormalInput},
        {"nan-input", "NaN, infinite and 1e30 input, then recovery: finite and not silenced",
         nanInput},
        {"editor-rect-before-open", "effEditGetRect before effEditOpen; the rectangle stays valid",
         editorRectBeforeOpen},
        {"editor-open-then-rect", "effEditOpen, then effEditGetRect right after",
         editorOpenThenRect},
        {"editor-open-twice",
         "effEditOpen twice without a close, then two closes; no window left behind",
         editorOpenTwice},
        {"editor-close-without-open", "effEditClose, twice, with no editor open",
         editorCloseWithoutOpen},
        {"editor-idle-without-editor",
         "effEditIdle and effEditTop with no editor, in bursts and at 60 Hz",
         editorIdleWithoutEditor},
        {"editor-null-parent", "effEditOpen with a null parent window", editorNullParent},
        {"editor-idle-while-audio", "editor open at 60 Hz idle while audio runs on its own thread",
         editorIdleWhileAudio},
        {"parameters-from-threads",
         "setParameter from the audio thread, and from another thread while audio runs",
         parametersFromThreads},
        {"parameters-while-editor-busy",
         "setParameter from another thread, editor open, while the UI thread pumps no messages",
         parametersWhileEditorBusy},
        {"float-state-default", "the validator's own floating-point state is handed back",
         floatDefault},
        {"float-state-flush-to-zero", "host left flush-to-zero and denormals-are-zero on",
         floatFlushToZero},
        {"float-state-round-down", "host left rounding toward -infinity", floatRoundDown},
        {"float-state-round-up", "host left rounding toward +infinity", floatRoundUp},
        {"float-state-round-toward-zero", "host left rounding toward zero", floatRoundTowardZero},
        {"float-state-x87-24-bit", "host left the x87 precision at 24 bits", floatX87Single},
        {"float-state-exceptions-unmasked",
         "host left invalid, divide-by-zero and overflow exceptions unmasked", floatUnmasked},
    };
    return checks;
}

std::vector<std::string> libraryCopyPaths(const std::string& pluginPath, unsigned long processId) {
    namespace fs = std::filesystem;
    const fs::path original = fs::u8path(pluginPath);
    // For Amp.so and process 42 the name is Amp-validate-copy-42.so. The extension stays at the
    // end, so the copy still looks like a plug-in library.
    const fs::path name = fs::u8path(original.stem().u8string() + "-validate-copy-" +
                                     std::to_string(processId) + original.extension().u8string());
    std::vector<std::string> paths{(original.parent_path() / name).u8string()};
    std::error_code error;
    // The error_code form does not throw for a missing temporary folder; the list then holds just
    // the path beside the plug-in.
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error) paths.push_back((temporary / name).u8string());
    return paths;
}

void removeLibraryCopies(const std::string& pluginPath, unsigned long processId) {
    // Tries each path the copy could have had, since the caller need not know which one worked.
    // The process ID is a parameter, so another process can clean up after a validator that
    // crashed. A file that is not there is no error.
    for (const std::string& path : libraryCopyPaths(pluginPath, processId)) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(path), ignored);
    }
}

const Check* findCheck(const std::string& name) {
    // The comparison is exact, including case, and an unknown name gives null, which the caller
    // has to test for.
    for (const Check& check : allChecks())
        if (name == check.name) return &check;
    return nullptr;
}

void describePlugin(CheckContext& c) {
    Session s(c);
    // The instance is made but not opened; what follows asks for texts and reads the effect's
    // record without running audio.
    s.create();
    host::PluginInstance& p = s.instance();
    const vst::AEffect& e = s.effect();
    auto text = [&s](const char* call, std::string value) {
        s.announce(call);
        return value;
    };
    c.report.info("effect", text("effGetEffectName", p.effectName()));
    c.report.info("vendor", text("effGetVendorString", p.vendorString()));
    c.report.info("product", text("effGetProductString", p.productString()));
    s.announce("effGetVstVersion");
    c.report.info("vst-version",
                  std::to_string(static_cast<long long>(p.dispatch(vst::effGetVstVersion))));
    // The ID holds four characters, highest byte first, and the fifth element ends the string.
    char id[5] = {static_cast<char>(e.uniqueID >> 24), static_cast<char>(e.uniqueID >> 16),
                  static_cast<char>(e.uniqueID >> 8), static_cast<char>(e.uniqueID), 0};
    // Bytes outside printable ASCII become '?', so a control character cannot upset the report.
    // Where char is signed, bytes above 127 are negative and caught by the first comparison.
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e) id[i] = '?';
    c.report.info("unique-id", id);
    c.report.info("version", std::to_string(e.version));
    c.report.info("inputs", std::to_string(e.numInputs));
    c.report.info("outputs", std::to_string(e.numOutputs));
    c.report.info("parameters", std::to_string(e.numParams));
    c.report.info("programs", std::to_string(e.numPrograms));
    c.report.info("latency", std::to_string(e.initialDelay));
    std::string flags;
    auto flag = [&](vst::int32 bit, const char* name) {
        // Names are joined as they are found: the editor and chunks bits give "editor, chunks".
        // When none of the tested bits is set, the report says "none".
        if (e.flags & bit) flags += (flags.empty() ? "" : ", ") + std::string(name);
    };
    flag(vst::effFlagsHasEditor, "editor");
    flag(vst::effFlagsCanReplacing, "processReplacing");
    flag(vst::effFlagsCanDoubleReplacing, "double precision");
    flag(vst::effFlagsProgramChunks, "chunks");
    flag(vst::effFlagsIsSynth, "instrument");
    c.report.info("flags", flags.empty() ? "none" : flags);
    finish(s);
}

}  // namespace host::validate
