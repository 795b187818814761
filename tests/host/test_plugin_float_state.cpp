// Hosts leave the floating-point state as they like it. The plug-in must give
// the same audio whatever it finds, and hand the host's state back unchanged.
#include <xmmintrin.h>

#include <vector>

#include "tests/host/plugin_under_test.h"

namespace {

// Round toward zero, flush denormals to zero, treat denormal inputs as zero.
constexpr unsigned kHostileMxcsr = 0x1F80 | 0x6000 | 0x8000 | 0x0040;
// x87 with every exception masked but precision cut to 24 bits.
constexpr unsigned short kHostileX87 = 0x007F;

unsigned short x87Control() {
    unsigned short cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}
void setX87Control(unsigned short cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

// Makes an instance and renders a few blocks of a plucked tone through
// program 0 at 1x and then at 16x, checking after every call into the
// plug-in that the caller's state is back.
std::vector<float> render(unsigned mxcsr, unsigned short x87) {
    // The input is made before the state changes: only the plug-in runs in it.
    std::vector<float> input(12 * 128);
    float v = 0.5f;
    for (float& x : input) x = (v *= 0.99f);
    const unsigned savedMxcsr = _mm_getcsr();
    const unsigned short savedX87 = x87Control();
    _mm_setcsr(mxcsr);
    setX87Control(x87);
    auto plugin = plugintest::makeInstance();
    std::vector<float> out;
    if (plugin) {
        plugin->setSampleRate(44100.0f);
        plugin->setBlockSize(128);
        plugin->resume();
        std::vector<float> in(128), left(128), right(128);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {left.data(), right.data()};
        for (int b = 0; b < 12; ++b) {
            if (b == 6) plugin->setParameter(0, 1.0f);
            for (int n = 0; n < 128; ++n) in[n] = input[b * 128 + n];
            plugin->processReplacing(ins, outs, 128);
            EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsr) << "block " << b;
            EXPECT_EQ(x87Control(), x87) << "block " << b;
            out.insert(out.end(), left.begin(), left.end());
        }
        plugin->close();
    }
    _mm_setcsr(savedMxcsr);
    setX87Control(savedX87);
    return out;
}

TEST(PluginFloatState, HostileHostStateChangesNothing) {
    const std::vector<float> reference = render(0x1F80, 0x027F);
    const std::vector<float> hostile = render(kHostileMxcsr, kHostileX87);
    ASSERT_EQ(reference.size(), 12u * 128u);
    EXPECT_EQ(reference, hostile);
}

}  // namespace
