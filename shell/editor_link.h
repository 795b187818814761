// What an editor may do with its effect beyond the kit's parameter calls
// (getParameter, setParameterAutomated): the hand-overs from the audio thread.
// The effect implements it; the editor library of each platform provides
// createEditor, so the shell never sees editor code, and programs that want
// the effect without an editor link the version that makes none.
#pragma once

#include "shell/scope_rings.h"

namespace vst {
class AudioEffect;
}

namespace ambrix {

// One analyzer point: the PRE (preamplifier filters) and POST (speaker
// simulation) responses in dB.
struct AnalyzerPair {
    float pre;
    float post;
};
constexpr int kAnalyzerPairCount = 182;

// All of it runs on the editor's (window) thread, except that the Linux
// editor starts and stops the feed from the host's thread that opens and
// closes it.
class EditorLink {
public:
    // The editor's ring store, attached for the editor's whole life (null detaches).
    virtual void attachScopeRings(ScopeRingStore* store) = 0;
    // Starts and stops the audio thread's scope feed: write positions to 0 and
    // the step for the current rate, or -1. Both wait for a feed in progress.
    virtual void startScopeFeed() = 0;
    virtual void stopScopeFeed() = 0;
    // Copies the analyzer pairs when the audio thread left fresh ones and marks
    // them taken; tries the lock only, so a busy lock gives false (retry later).
    virtual bool takeAnalyzerPairs(AnalyzerPair (&out)[kAnalyzerPairCount]) = 0;

protected:
    ~EditorLink() = default;
};

// Makes the effect's editor, which attaches itself (AudioEffect::setEditor)
// and sets effFlagsHasEditor; leaves the effect without one when it cannot be
// made. Called last in the effect's construction, on the control thread.
void createEditor(vst::AudioEffect& effect, EditorLink& link);

}  // namespace ambrix
