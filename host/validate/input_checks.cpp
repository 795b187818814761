// Input: long silence (subnormal tails), subnormal input, and the NaN,
// infinite and absurd input that bugs upstream feed.
#include <cstdio>

#include "host/validate/check_support.h"

namespace host::validate {

namespace {

void longSilence(CheckContext& c) {
    // Silence for a long time: feedback paths that decay into subnormal
    // numbers cost hosts (and every plug-in after this one) many times the
    // usual time per sample.
    constexpr double kSilenceSeconds = 10.0;
    Session s(c);
    s.start();
    s.processFor(1.0);
    const long long blocks = static_cast<long long>(kSilenceSeconds * kSampleRate / kBlockSize);
    for (long long b = 0; b < blocks; ++b) {
        const BlockStats stats = s.process(kBlockSize, Input::kSilence);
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
    const BlockStats before = s.processFor(1.0);
    for (Input bad : {Input::kNaN, Input::kInfinity, Input::kHuge, Input::kToneWithNaN})
        s.processFor(0.1, kBlockSize, bad, Expect::kWrittenOnly);
    s.processFor(1.0, kBlockSize, Input::kTone, Expect::kWrittenOnly);  // time to settle
    const BlockStats after = s.processFor(1.0);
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

}  // namespace

std::vector<Check> inputChecks() {
    return {
        {"long-silence", "10 s of silence after a tone: no subnormal output", longSilence},
        {"denormal-input", "2 s of subnormal input", denormalInput},
        {"nan-input", "NaN, infinite and 1e30 input, then recovery: finite and not silenced",
         nanInput},
    };
}

}  // namespace host::validate
