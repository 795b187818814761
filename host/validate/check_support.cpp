/*
 * Gates the editor checks on a usable window and runs the audio loop that goes on beside the UI
 * thread's calls. The loop ends when stop() clears the atomic flag or at its first bad block; the
 * plain result fields are read once stop() has joined the thread.
 */
#include "host/validate/check_support.h"

namespace host::validate {

void requireWindowSystem(Session& s) {
    const std::string problem = windowSystemProblem();
    if (!problem.empty()) s.skip("no editor can be shown here: " + problem);
}

void* editorParent(Session& s, EditorFrame& frame) {
    if (!frame.handle()) s.skip("needs a window: " + frame.problem());
    return frame.handle();
}

void AudioThread::run() {
    std::int64_t position = 0;
    while (running) {
        buffers.prepare(kBlockSize, Input::kTone, position);
        effect.processReplacing(&effect, buffers.inputs(), buffers.outputs(), kBlockSize);
        position += kBlockSize;
        // Counted before the check, so the first block is reported as block 1.
        ++blockCount;
        BlockStats stats;
        const std::string p = buffers.verify(kBlockSize, expect, maxLevel, stats);
        if (stats.peak > largest) largest = stats.peak;
        if (!p.empty()) {
            firstProblem = p + " (audio thread, block " + std::to_string(blockCount) + ")";
            return;
        }
        std::this_thread::yield();
    }
}

}  // namespace host::validate
