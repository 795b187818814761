// An AmpPlugin made as the entry point makes it, with a recording host.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "shell/amp_plugin.h"

namespace shelltest {

struct Automated {
    int index;
    float value;
};

inline std::vector<Automated>& automations() {
    static std::vector<Automated> log;
    return log;
}

inline vst::intptr VST_CALL recordingHost(vst::AEffect*, vst::int32 opcode, vst::int32 index,
                                          vst::intptr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return vst::kVstVersion;
    if (opcode == vst::audioMasterAutomate) automations().push_back({index, opt});
    return 0;
}

// Input and output buffers for two channels, with the pointer arrays a host passes.
struct Block {
    explicit Block(int frames) : in0(frames), in1(frames), out0(frames), out1(frames) {}
    float** inputs() {
        inPtr[0] = in0.data();
        inPtr[1] = in1.empty() ? nullptr : in1.data();
        return inPtr;
    }
    float** outputs() {
        outPtr[0] = out0.data();
        outPtr[1] = out1.empty() ? nullptr : out1.data();
        return outPtr;
    }
    int frames() const { return static_cast<int>(in0.size()); }

    std::vector<float> in0, in1, out0, out1;
    float* inPtr[2] = {};
    float* outPtr[2] = {};
};

// A plucked-string-like test input: a decaying, slightly detuned pair of partials.
inline void fillGuitar(std::vector<float>& samples, int start, float amplitude = 0.25f) {
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(start + static_cast<int>(n)) / 48000.0;
        const double v = std::sin(2.0 * 3.14159265358979 * 196.0 * t) +
                         0.5 * std::sin(2.0 * 3.14159265358979 * 392.7 * t);
        samples[n] = static_cast<float>(amplitude * v * std::exp(-1.5 * t));
    }
}

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        automations().clear();
        plugin = std::make_unique<ambrix::AmpPlugin>(recordingHost);
        ASSERT_TRUE(plugin->isUsable());
    }
    // One block with no frames: applies pending parameters and refreshes the analyzer.
    void applyPending() {
        Block none(1);
        plugin->processReplacing(none.inputs(), none.outputs(), 0);
    }
    const ambrix::AmpEngine& engine() const { return plugin->getEngine(); }
    std::unique_ptr<ambrix::AmpPlugin> plugin;
};

}  // namespace shelltest
