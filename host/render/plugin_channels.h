// The channel arrays processReplacing is called with, and which channel of
// the input and of the output file each plug-in channel meets. A plug-in
// gets exactly as many input and output buffers as its record declares, any
// number of each, and every one is valid for the whole block and its own:
// a plug-in may read an input after writing an output, or write into any
// buffer it was given.
//
// - The input's lanes feed the plug-in's first inputs. A mono input feeds
//   both of the first two when the plug-in has two or more (its stereo
//   pair), as a host feeds a mono track to a stereo insert. Every further
//   input gets silence.
// - The two output lanes (left, right) take the picked outputs: by default
//   the first two, or the only output on both lanes. Every other output is
//   written into a buffer of its own that nothing reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace render {

constexpr int kOutputLanes = 2;  // left and right; a mono file writes the left

struct ChannelRouting {
    static constexpr int kSilence = -1;
    // Per plug-in input: the source lane it reads, or kSilence.
    std::vector<int> inputLane;
    // Per output lane: the plug-in output (from 0) it takes.
    int outputOfLane[kOutputLanes] = {0, 0};
};

// pickedOutputs: --output-channels as given (one or two numbers from 1), or
// empty for the default. Throws RenderError (status 2) for an output the
// plug-in does not have.
void checkOutputChannels(int pluginOutputs, const std::vector<int>& pickedOutputs);

// The same check, then the routing of a source of sourceLanes (1 or 2).
ChannelRouting routeChannels(int pluginInputs, int pluginOutputs, int sourceLanes,
                             const std::vector<int>& pickedOutputs);

// The lines to tell the user when the plug-in gets less than the input
// holds: nothing of it (no inputs), or not its right channel (one input).
std::vector<std::string> unfedInputWarnings(int pluginInputs, int sourceLanes,
                                            const std::string& inputName);

class PluginChannels {
public:
    // Every buffer is made here, blockFrames long.
    PluginChannels(const ChannelRouting& routing, int pluginOutputs, std::size_t blockFrames);

    // Render thread, once per block of up to blockFrames frames: points the
    // inputs at the source lanes (silence for the rest) and the picked
    // outputs at the output lanes (their own buffers for the rest).
    void connect(const float* const source[], float* const lanes[kOutputLanes], std::size_t frames);
    float** inputs() { return inputArray.data(); }
    float** outputs() { return outputArray.data(); }
    // Render thread, after processing: a right lane that takes the same
    // output as the left gets a copy of it.
    void complete(float* const lanes[kOutputLanes], std::size_t frames) const;

private:
    ChannelRouting routing;
    bool rightOwnOutput;                      // the right lane's output is not the left's
    std::vector<std::vector<float>> silence;  // per silent input, in input order
    std::vector<std::vector<float>> unread;   // per output on no lane, in output order
    // One entry beyond the plug-in's count, null, so that a plug-in with no
    // inputs still gets an array.
    std::vector<float*> inputArray;
    std::vector<float*> outputArray;
};

}  // namespace render
