// Renders one fixed scenario through a plug-in library with our host and
// writes both output channels as raw 32-bit floats, so that the Linux and the
// Windows build of the plug-in can be compared sample by sample.
//   scenario-render PLUGIN OUTPUT.raw
//   scenario-render --compare A.raw B.raw TOLERANCE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/vst_host.h"
#include "tests/support/plucked_signal.h"

namespace {

constexpr int kBlock = 256;
constexpr float kRate = 48000.0f;

struct Step {
    int blocks;       // blocks rendered after the changes below
    int index;        // parameter changed first, -1 for none
    float value;
};

// Program 0, then a tour of the settings: stereo, each clip mode, 16x and
// back, tone and voicing changes.
const Step kScenario[] = {
    {40, -1, 0.0f},  {20, 10, 1.0f},  {20, 4, 0.5f},  {20, 4, 0.0f},  {10, 1, 0.5f},
    {10, 7, 0.2f},   {10, 8, 0.9f},   {20, 0, 1.0f},  {10, 4, 1.0f},  {10, 2, 0.0f},
    {10, 0, 0.0f},   {10, 3, 1.0f},   {10, 9, 0.0f},  {20, 5, 0.9f},
};

// The input (tests/support/plucked_signal.h): plucked again every 1.5 s at
// 0.25, decaying by about 2 nepers per second.
constexpr long kPluckFrames = 72000;
constexpr double kPluckPeak = 0.25;
constexpr double kPluckDecay = 0.99995835;  // per frame

int render(const std::string& pluginPath, const std::string& outPath) {
    std::string error;
    auto library = host::PluginLibrary::open(pluginPath, error);
    if (!library) {
        std::fprintf(stderr, "scenario-render: %s\n", error.c_str());
        return 2;
    }
    auto plugin = host::PluginInstance::create(*library, host::HostOptions{}, error);
    if (!plugin) {
        std::fprintf(stderr, "scenario-render: %s\n", error.c_str());
        return 2;
    }
    plugin->open();
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(kBlock);
    plugin->resume();

    std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock), all;
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    testsignal::PluckedSignal signal(kPluckFrames, kPluckPeak, kPluckDecay);
    for (const Step& step : kScenario) {
        if (step.index >= 0) plugin->setParameter(step.index, step.value);
        for (int b = 0; b < step.blocks; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                in0[i] = signal.next(0);
                in1[i] = signal.next(1);
            }
            plugin->processReplacing(ins, outs, kBlock);
            for (int i = 0; i < kBlock; ++i) {
                all.push_back(out0[i]);
                all.push_back(out1[i]);
            }
        }
    }
    plugin->suspend();
    plugin->close();

    std::FILE* f = std::fopen(outPath.c_str(), "wb");
    if (!f || std::fwrite(all.data(), sizeof(float), all.size(), f) != all.size()) {
        std::fprintf(stderr, "scenario-render: cannot write %s\n", outPath.c_str());
        if (f) std::fclose(f);
        return 2;
    }
    std::fclose(f);
    return 0;
}

bool readAll(const std::string& path, std::vector<float>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    float buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, sizeof(float), 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + got);
    std::fclose(f);
    return true;
}

int compare(const std::string& a, const std::string& b, double tolerance) {
    std::vector<float> x, y;
    if (!readAll(a, x) || !readAll(b, y)) {
        std::fprintf(stderr, "scenario-render: cannot read %s or %s\n", a.c_str(), b.c_str());
        return 2;
    }
    if (x.size() != y.size() || x.empty()) {
        std::fprintf(stderr, "scenario-render: lengths differ (%zu and %zu samples)\n", x.size(), y.size());
        return 1;
    }
    double worst = 0.0, peak = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = std::fabs(static_cast<double>(x[i]) - y[i]);
        if (!(d <= worst)) {
            worst = d;
            where = i;
        }
        peak = std::fmax(peak, std::fabs(x[i]));
    }
    std::printf("%zu samples, output peak %.4f, largest difference %.3g at sample %zu (frame %zu)\n",
                x.size(), peak, worst, where, where / 2);
    if (peak < 1e-3) {
        std::fprintf(stderr, "scenario-render: the scenario produced no signal\n");
        return 1;
    }
    return worst <= tolerance ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--compare") return compare(argv[2], argv[3], std::atof(argv[4]));
    if (argc == 3) return render(argv[1], argv[2]);
    std::fprintf(stderr, "usage: scenario-render PLUGIN OUTPUT.raw | --compare A B TOLERANCE\n");
    return 2;
}
