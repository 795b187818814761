/*
 * Decides which source lane feeds each plug-in input and which plug-in output reaches each output
 * lane, then keeps the pointer arrays for processing in step with that. routeChannels makes the
 * plan and PluginChannels allocates the spare buffers it calls for. Each block then needs connect,
 * the plug-in's processing call and complete, in that order and with the same frame count.
 */
#include "host/render/plugin_channels.h"

#include <algorithm>

#include "host/render/render_error.h"

namespace render {

// An empty pick passes. Picking 3 on a plug-in with two outputs throws with "the plug-in has 2
// outputs (1 to 2)".
void checkOutputChannels(int pluginOutputs, const std::vector<int>& pickedOutputs) {
    const std::string outputs = std::to_string(pluginOutputs);
    for (int c : pickedOutputs)
        if (c < 1 || c > pluginOutputs)
            throw RenderError("--output-channels " + std::to_string(c) + ": the plug-in has " +
                              (pluginOutputs == 1 ? "1 output"
                                                  : outputs + " outputs (1 to " + outputs + ")"));
}

// Needs at least one plug-in output, since the default sends output 0 to the left lane;
// makeInstance refuses plug-ins with fewer.
ChannelRouting routeChannels(int pluginInputs, int pluginOutputs, int sourceLanes,
                             const std::vector<int>& pickedOutputs) {
    checkOutputChannels(pluginOutputs, pickedOutputs);
    ChannelRouting routing;
    // With four inputs a mono source gives lanes 0, 0, silence, silence, and a stereo one 0, 1,
    // silence, silence. With one input only lane 0 is used.
    for (int i = 0; i < pluginInputs; ++i) {
        int lane = ChannelRouting::kSilence;
        if (i < sourceLanes)
            lane = i;
        else if (sourceLanes == 1 && i == 1)
            lane = 0;  // a mono input on both of the pair
        routing.inputLane.push_back(lane);
    }
    if (pickedOutputs.empty()) {
        routing.outputOfLane[0] = 0;
        routing.outputOfLane[1] = pluginOutputs > 1 ? 1 : 0;
        return routing;
    }
    // Turns numbers from 1 into indexes from 0. With a single pick front and back are the same
    // element: {3} gives 2 and 2, {3,4} gives 2 and 3.
    routing.outputOfLane[0] = pickedOutputs.front() - 1;
    routing.outputOfLane[1] = pickedOutputs.back() - 1;
    return routing;
}

std::vector<std::string> unfedInputWarnings(int pluginInputs, int sourceLanes,
                                            const std::string& inputName) {
    if (pluginInputs == 0)
        return {"the plug-in has no audio inputs: it gets none of " + inputName +
                ", and the output is as long as the input"};
    if (pluginInputs == 1 && sourceLanes > 1)
        return {"the plug-in has one input: the right channel of " + inputName +
                " is not used (--input-channels picks the one to feed)"};
    return {};
}

PluginChannels::PluginChannels(const ChannelRouting& r, int pluginOutputs, std::size_t blockFrames)
    : routing(r),
      rightOwnOutput(r.outputOfLane[1] != r.outputOfLane[0]),
      inputArray(r.inputLane.size() + 1, nullptr),
      outputArray(static_cast<std::size_t>(pluginOutputs) + 1, nullptr) {
    // Room for all first, so that no buffer moves once an array points at it.
    silence.reserve(routing.inputLane.size());
    for (std::size_t i = 0; i < routing.inputLane.size(); ++i)
        if (routing.inputLane[i] == ChannelRouting::kSilence) {
            silence.emplace_back(blockFrames, 0.0f);
            inputArray[i] = silence.back().data();
        }
    unread.reserve(static_cast<std::size_t>(pluginOutputs));
    for (int k = 0; k < pluginOutputs; ++k) {
        // Outputs on a lane stay null here and get their pointer in connect, so connect must run
        // before the first processing call.
        const bool onLane = k == routing.outputOfLane[0] ||
                            (rightOwnOutput && k == routing.outputOfLane[1]);
        if (!onLane) {
            unread.emplace_back(blockFrames, 0.0f);
            outputArray[k] = unread.back().data();
        }
    }
}

// frames must not exceed the blockFrames given to the constructor, the length of the silence and
// unread buffers.
void PluginChannels::connect(const float* const source[], float* const lanes[kOutputLanes],
                             std::size_t frames) {
    for (std::size_t i = 0; i < routing.inputLane.size(); ++i)
        if (routing.inputLane[i] != ChannelRouting::kSilence)
            inputArray[i] = const_cast<float*>(source[routing.inputLane[i]]);
    // Laid again every block: a plug-in may have written into its inputs.
    for (std::vector<float>& s : silence) std::fill(s.begin(), s.begin() + frames, 0.0f);
    outputArray[routing.outputOfLane[0]] = lanes[0];
    // When both lanes take one output, the plug-in writes the left lane only, and complete fills
    // the right one.
    if (rightOwnOutput) outputArray[routing.outputOfLane[1]] = lanes[1];
}

void PluginChannels::complete(float* const lanes[kOutputLanes], std::size_t frames) const {
    if (!rightOwnOutput) std::copy(lanes[0], lanes[0] + frames, lanes[1]);
}

}  // namespace render
