// A host's audio thread in miniature: blocks of a stereo sine through the
// plug-in's processReplacing, paced to real time, so that an open editor's
// scopes and analyzer get fed while its user-interface thread runs (the test
// thread pumping messages on Windows, the editor's own thread on X11).
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "host/vst_host.h"

namespace host::gui {

struct TestSignal {
    float amplitude = 0.5f;
    float frequencyHz = 220.0f;
};

class AudioFeeder {
public:
    // sampleRate and blockSize must be those the plug-in was given
    // (effSetSampleRate, effSetBlockSize); blockSize frames per call.
    AudioFeeder(PluginInstance& plugin, float sampleRate, int blockSize, TestSignal signal = {});
    ~AudioFeeder();  // stops the thread
    AudioFeeder(const AudioFeeder&) = delete;
    AudioFeeder& operator=(const AudioFeeder&) = delete;

    // Starts or stops the audio thread; both are harmless when repeated.
    void start();
    void stop();
    // Processes blocks on the calling thread instead (no thread may run).
    void processBlocks(int count);

    long blocksProcessed() const { return blocks.load(); }
    // The largest absolute output sample so far (the plug-in made sound).
    float peakOutput() const { return peak.load(); }

private:
    void processOneBlock();
    void run();

    PluginInstance& plugin;
    float sampleRate;
    int blockSize;
    TestSignal signal;
    double phase = 0.0;  // of the sine, in cycles
    std::vector<float> inputs[2];
    std::vector<float> outputs[2];
    std::atomic<bool> running{false};
    std::atomic<long> blocks{0};
    std::atomic<float> peak{0.0f};
    std::thread worker;
};

}  // namespace host::gui
