// Switching Oversmpl while audio runs designs nothing on the audio thread:
// the host rate's designs for both settings are made when the rate is set
// (control thread), and the block that applies a switch only installs them.
// Design passes are counted as the allocation test counts allocations.
#include "engine/design_passes.h"
#include "tests/shell/plugin_fixture.h"

namespace {

using shelltest::Block;
using shelltest::fillGuitar;
using shelltest::PluginFixture;

constexpr int kFrames = 256;

class DesignAhead : public PluginFixture {
protected:
    // One host block of guitar input; returns the design passes it ran.
    std::uint32_t runBlock() {
        fillGuitar(block.in0, position);
        fillGuitar(block.in1, position + 100);
        position += kFrames;
        const std::uint32_t before = ambrix::designPassCount();
        plugin->processReplacing(block.inputs(), block.outputs(), kFrames);
        return ambrix::designPassCount() - before;
    }
    Block block{kFrames};
    int position = 0;
};

TEST_F(DesignAhead, OversmplSwitchesDesignNothingInProcessReplacing) {
    const std::uint32_t beforeRate = ambrix::designPassCount();
    plugin->setSampleRate(44100.0f);
    EXPECT_GT(ambrix::designPassCount(), beforeRate) << "the new rate is designed on the calling thread";
    EXPECT_EQ(runBlock(), 0u) << "the block applying program 0 at the new rate";

    struct Switch {
        int index;
        float value;
        int factorAfter;
        const char* meaning;
    };
    const Switch switches[] = {
        {ambrix::kOversample, 1.0f, 16, "Triode, mono, to 16x"},
        {ambrix::kOversample, 0.0f, 1, "Triode, mono, back to 1x"},
        {ambrix::kChannels, 1.0f, 1, "stereo"},
        {ambrix::kOversample, 1.0f, 16, "Triode, stereo, to 16x"},
        {ambrix::kClip, 0.0f, 16, "Hard"},
        {ambrix::kOversample, 0.0f, 1, "Hard, stereo, back to 1x"},
        {ambrix::kOversample, 1.0f, 16, "Hard, stereo, to 16x again"},
        {ambrix::kOversample, 1.0f, 16, "Oversmpl written with its current value"},
    };
    for (const Switch& s : switches) {
        plugin->setParameter(s.index, s.value);
        EXPECT_EQ(runBlock(), 0u) << s.meaning;
        EXPECT_EQ(engine().oversampleFactor, s.factorAfter) << s.meaning;
    }
    EXPECT_EQ(engine().tubeModel.tables->designRate, 16 * 44100.0);
}

// The count does see design work on the audio thread: a tone change designs
// the tone stack in the block that applies it.
TEST_F(DesignAhead, AToneChangeIsDesignWorkTheCountSees) {
    EXPECT_EQ(runBlock(), 0u);
    plugin->setParameter(ambrix::kLow, 0.2f);
    EXPECT_GT(runBlock(), 0u);
}

}  // namespace
