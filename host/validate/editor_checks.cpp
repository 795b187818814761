// Editor: the loose editor calls of real hosts (rectangle before open, open
// twice, close without open, idle without an editor, a null parent) and an
// editor idling while audio runs. Every one is skipped, before any call,
// where no editor can be shown.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/validate/check_support.h"

namespace host::validate {

namespace {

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
    volatile unsigned char scratch[16384];
    for (std::size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = static_cast<unsigned char>(0xA5 ^ i);
}

// effEditGetRect: no rectangle (null) is an answer; a rectangle must have
// room in it and stay as it was after the call, for hosts keep the pointer.
void checkEditorRect(Session& s, const char* when) {
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect == nullptr) {
        s.note(std::string("effEditGetRect ") + when + ": no rectangle");
        return;
    }
    const vst::ERect copy = *rect;
    if (!(copy.right > copy.left && copy.bottom > copy.top))
        s.fail(std::string("effEditGetRect ") + when + " handed back an empty rectangle (" +
               rectText(copy) + "): hosts size their frame from it");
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

void editorRectBeforeOpen(CheckContext& c) {
    Session s(c);
    requireWindowSystem(s);
    s.create();
    s.open();
    checkEditorRect(s, "before effEditOpen");
    finish(s);
}

void editorOpenThenRect(CheckContext& c) {
    EditorFrame frame;
    Session s(c);
    requireWindowSystem(s);
    void* parent = editorParent(s, frame);
    s.create();
    s.open();
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    checkEditorRect(s, "right after effEditOpen");
    for (int i = 0; i < 10; ++i) {
        frame.pump(kFrameMilliseconds);
        s.dispatch(vst::effEditIdle);
    }
    s.dispatch(vst::effEditClose);
    frame.pump(kFrameMilliseconds);
    finish(s);
}

void editorOpenTwice(CheckContext& c) {
    EditorFrame frame;
    Session s(c);
    requireWindowSystem(s);
    void* parent = editorParent(s, frame);
    s.create();
    s.open();
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    frame.pump(50);
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    frame.pump(50);
    s.dispatch(vst::effEditIdle);
    s.dispatch(vst::effEditClose);
    frame.pump(100);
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
    requireWindowSystem(s);
    s.create();
    s.open();
    s.dispatch(vst::effEditClose);
    s.dispatch(vst::effEditClose);
    s.dispatch(vst::effEditIdle);
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    finish(s);
}

void editorIdleWithoutEditor(CheckContext& c) {
    // effEditIdle and effEditTop come whether or not an editor is open, in
    // bursts or at any rate up to 60 Hz, also while audio runs.
    Session s(c);
    requireWindowSystem(s);
    s.create();
    s.open();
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
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMilliseconds));
    }
    s.suspend();
    finish(s);
}

void editorNullParent(CheckContext& c) {
    Session s(c);
    requireWindowSystem(s);
    s.create();
    s.open();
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
    requireWindowSystem(s);
    void* parent = editorParent(s, frame);
    s.start();
    s.announce("audio thread: processReplacing(512 frames, tone) in a loop, outputs checked");
    vst::AEffect& e = s.effect();
    AudioThread audio(e, s.inputs(), s.outputs(), Expect::kFinite, c.options.maxLevel);
    vst::ERect* rect = nullptr;
    s.dispatch(vst::effEditGetRect, 0, 0, &rect);
    s.dispatch(vst::effEditOpen, 0, 0, parent);
    s.announce(
        "this thread: 60 frames of messages and effEditIdle, a parameter change every tenth");
    const int n = s.parameters();
    for (int i = 0; i < 60; ++i) {
        frame.pump(kFrameMilliseconds);
        e.dispatcher(&e, vst::effEditIdle, 0, 0, nullptr, 0.0f);
        if (n > 0 && i % 10 == 0) {
            const int index = (i / 10) % n;
            e.setParameter(&e, index, 1.0f - e.getParameter(&e, index));
        }
    }
    s.dispatch(vst::effEditClose);
    frame.pump(kFrameMilliseconds);
    audio.stop();
    s.announce("audio thread stopped after " + std::to_string(audio.blocks()) + " blocks");
    if (!audio.problem().empty()) s.fail(audio.problem());
    s.suspend();
    finish(s);
}

}  // namespace

std::vector<Check> editorChecks() {
    return {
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
    };
}

}  // namespace host::validate
