// The engine's output on every scenario of engine_renders.h (each factory
// program at 1x and 16x, mono and stereo; Oversmpl and every voicing setting
// switched mid-render) at 64- and 256-frame host blocks, against the renders
// recorded in tests/engine/fixtures/ from the engine before its block chain
// was rebuilt. A change of rounding may move a sample by at most 1e-9 while
// the render has run at 1x only, and by at most 1e-7 once it has run at 16x,
// where the chain's high gains and the tone stack's poles next to z = 1 lift
// rounding differences furthest. Each case runs the block chain's SSE2 build
// and, where the machine runs AVX, its AVX build. The Windows builds run
// these too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/block_chain.h"
#include "shell/program_bank.h"
#include "tests/engine/engine_renders.h"

namespace {

using enginerender::Scenario;

constexpr double kToleranceAt1x = 1e-9;
constexpr double kToleranceAfter16x = 1e-7;
// A fixture quieter than this would compare nothing.
constexpr double kAudiblePeak = 1e-3;

bool readFixture(const std::string& path, std::vector<double>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    double buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, sizeof(double), 4096, f)) > 0)
        samples.insert(samples.end(), buffer, buffer + got);
    std::fclose(f);
    return true;
}

using ambrix::ChainInstructions;

struct RenderCase {
    Scenario scenario;
    int blockFrames;
    ChainInstructions instructions;
};

const char* nameOf(ChainInstructions instructions) {
    return instructions == ChainInstructions::avx ? "avx" : "sse2";
}

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.scenario.name << ", " << c.blockFrames << ", " << nameOf(c.instructions);
}

std::vector<RenderCase> allCases() {
    std::vector<RenderCase> cases;
    for (const Scenario& s : enginerender::allScenarios())
        for (int blockFrames : enginerender::kBlockSizes)
            for (ChainInstructions instructions : {ChainInstructions::sse2, ChainInstructions::avx})
                cases.push_back({s, blockFrames, instructions});
    return cases;
}

std::string caseName(const testing::TestParamInfo<RenderCase>& info) {
    return info.param.scenario.name + "_block" + std::to_string(info.param.blockFrames) + "_" +
           nameOf(info.param.instructions);
}

class EngineRenders : public testing::TestWithParam<RenderCase> {};

TEST_P(EngineRenders, StayWithinToleranceOfTheRecordedRender) {
    const Scenario& s = GetParam().scenario;
    if (GetParam().instructions == ChainInstructions::avx && !ambrix::block_chain::machineRunsAvx())
        GTEST_SKIP() << "this machine does not run AVX";
    std::vector<double> expected;
    ASSERT_TRUE(readFixture(enginerender::fixturePath(AMBRIX_ENGINE_FIXTURE_DIR, s), expected))
        << "no fixture for " << s.name;
    const enginerender::Render actual = enginerender::render(s, GetParam().blockFrames, GetParam().instructions);
    ASSERT_EQ(actual.samples.size(), static_cast<std::size_t>(s.frames) * s.lanes);
    ASSERT_EQ(expected.size(), actual.samples.size()) << "fixture length";

    double peak = 0.0, worst = 0.0;
    int worstFrame = 0;
    bool ranAt16x = false;
    for (int n = 0; n < s.frames; ++n) {
        ranAt16x = ranAt16x || actual.factor[n] != 1;
        const double tolerance = ranAt16x ? kToleranceAfter16x : kToleranceAt1x;
        for (int lane = 0; lane < s.lanes; ++lane) {
            const std::size_t i = static_cast<std::size_t>(n) * s.lanes + lane;
            const double d = std::fabs(actual.samples[i] - expected[i]);
            peak = std::fmax(peak, std::fabs(expected[i]));
            if (!(d <= worst)) {
                worst = d;
                worstFrame = n;
            }
            ASSERT_LE(d, tolerance) << "frame " << n << ", lane " << lane << " (recorded "
                                    << expected[i] << ", now " << actual.samples[i] << ")";
        }
    }
    EXPECT_GT(peak, kAudiblePeak) << "the scenario produced no signal";
    RecordProperty("largest_difference", std::to_string(worst));
    RecordProperty("at_frame", worstFrame);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EngineRenders, testing::ValuesIn(allCases()), caseName);

// The renders cover every factory program: the ones past the distinct set
// repeat program 0.
TEST(EngineRenderPrograms, LaterProgramsRepeatProgramZero) {
    for (int p = enginerender::kDistinctPrograms; p < ambrix::kNumPrograms; ++p)
        for (int i = 0; i < ambrix::kNumParams; ++i)
            EXPECT_EQ(ambrix::programBank[p].values[i], ambrix::programBank[0].values[i])
                << "program " << p << ", parameter " << i;
}

}  // namespace
