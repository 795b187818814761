// 16x interpolator / decimator: the coefficient tables' responses, the
// polyphase code against a naive zero-stuffing reference, gains, delay and
// channel independence.
#include "engine/oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

using namespace ambrix;

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// ---- Frequency responses computed straight from the tables ----

// Four first-order allpasses (c + z^-1) / (1 + c z^-1) of one path at z.
Complex allpassPath(int path, Complex z) {
    Complex r = 1.0;
    for (int s = 0; s < 4; ++s) {
        const double c = halfbandCoefficients[2 * s + path];
        r *= (c + 1.0 / z) / (1.0 + c / z);
    }
    return r;
}

// Half-band pair at f (in units of the host rate fs), as a filter at 2 fs:
// H(z) = (A(z^2) + z^-1 B(z^2)) / 2.
double halfbandDb(double f) {
    const Complex z = std::polar(1.0, kPi * f);
    return 20.0 * std::log10(std::abs(0.5 * (allpassPath(0, z * z) + allpassPath(1, z * z) / z)));
}

// The 80-tap FIR at f (units of fs), as a filter at 16 fs, relative to DC.
double firDb(double f) {
    Complex s = 0.0;
    double dc = 0.0;
    for (int k = 0; k < 80; ++k) {
        s += interpolationFir.h[k] * std::polar(1.0, -2.0 * kPi * f / 16.0 * k);
        dc += interpolationFir.h[k];
    }
    return 20.0 * std::log10(std::abs(s) / dc);
}

double peakDb(double (*response)(double), double from, double to, int points) {
    double peak = -1e9;
    for (int i = 0; i <= points; ++i) peak = std::max(peak, response(from + (to - from) * i / points));
    return peak;
}

double peakDeviationDb(double (*response)(double), double to, int points) {
    double peak = 0.0;
    for (int i = 0; i <= points; ++i) peak = std::max(peak, std::fabs(response(to * i / points)));
    return peak;
}

TEST(OversamplerTables, FirIsSymmetricAndPhasesSumToAnEighth) {
    double total = 0.0;
    for (int k = 0; k < 80; ++k) {
        EXPECT_EQ(interpolationFir.h[79 - k], interpolationFir.h[k]) << "tap " << k;
        total += interpolationFir.h[k];
    }
    EXPECT_NEAR(total, 1.0001, 1e-5);
    for (int j = 0; j < 8; ++j) {
        double phase = 0.0;
        for (int t = 0; t < 10; ++t) phase += interpolationFir.h[8 * t + j];
        EXPECT_NEAR(phase, 0.125013, 1e-6) << "phase " << j;
    }
}

TEST(OversamplerTables, HalfbandPassbandTransitionAndStopband) {
    // Passband ripple: 0.0212 dB at most (the figure 0.02 is rounded).
    EXPECT_LT(peakDeviationDb(halfbandDb, 0.48, 960), 0.022);
    EXPECT_NEAR(halfbandDb(0.5), -3.01, 0.01);
    EXPECT_NEAR(halfbandDb(0.52), -23.1, 0.1);
    EXPECT_NEAR(halfbandDb(0.56), -82.3, 0.1);
    EXPECT_LT(peakDb(halfbandDb, 0.6, 1.0, 8000), -119.7);
}

TEST(OversamplerTables, FirPassbandTransitionAndStopband) {
    // Passband deviation: 0.0413 dB at most (the figure 0.04 is rounded).
    EXPECT_LT(peakDeviationDb(firDb, 0.4, 800), 0.042);
    EXPECT_NEAR(firDb(0.5), -0.26, 0.01);
    EXPECT_NEAR(firDb(1.0), -13.9, 0.05);
    EXPECT_NEAR(firDb(1.28), -41.8, 0.1);
    EXPECT_LT(peakDb(firDb, 1.6, 8.0, 16000), -113.5);
}

// ---- Naive reference: the same filters run on full-rate streams ----

struct AllpassChainRef {
    double x1[4] = {}, y1[4] = {};
    double run(int path, double x) {
        for (int s = 0; s < 4; ++s) {
            const double c = halfbandCoefficients[2 * s + path];
            const double y = c * (x - y1[s]) + x1[s];
            x1[s] = x;
            y1[s] = y;
            x = y;
        }
        return x;
    }
};

// Upsamples a whole signal: 2x stream (A then B per host sample), zero-stuffed
// by 8 and convolved with all 80 taps.
std::vector<double> naiveUpsample(const std::vector<double>& x) {
    AllpassChainRef a, b;
    std::vector<double> twice;
    for (double v : x) {
        twice.push_back(a.run(0, 8.0 * v));
        twice.push_back(b.run(1, 8.0 * v));
    }
    std::vector<double> stuffed(twice.size() * 8, 0.0);
    for (size_t q = 0; q < twice.size(); ++q) stuffed[8 * q] = twice[q];
    std::vector<double> out(stuffed.size(), 0.0);
    for (size_t m = 0; m < stuffed.size(); ++m) {
        double s = 0.0;
        for (int k = 0; k < 80 && k <= static_cast<int>(m); ++k) s += interpolationFir.h[k] * stuffed[m - k];
        out[m] = s;
    }
    return out;
}

// Downsamples a 16x signal: full-rate FIR, then sub-samples 7 and 15 of each
// block through paths B and A.
std::vector<double> naiveDownsample(const std::vector<double>& v) {
    AllpassChainRef a, b;
    auto fir = [&](long m) {
        double s = 0.0;
        for (int k = 0; k < 80 && k <= m; ++k) s += interpolationFir.h[k] * v[m - k];
        return s;
    };
    std::vector<double> out;
    for (size_t n = 0; n < v.size() / 16; ++n) {
        const double newer = fir(16 * n + 15);
        const double older = fir(16 * n + 7);
        out.push_back(0.5 * (a.run(0, newer) + b.run(1, older)));
    }
    return out;
}

std::vector<double> testSignal(int n, unsigned seed) {
    std::vector<double> x(n);
    unsigned s = seed;
    for (double& v : x) {
        s = s * 1664525u + 1013904223u;
        v = (static_cast<double>(s) / 4294967296.0 - 0.5) * 2.0;
    }
    return x;
}

// Long enough to wrap the 128-position ring many times.
TEST(Oversampler, UpsampleMatchesZeroStuffedReference) {
    const std::vector<double> x = testSignal(300, 7);
    const std::vector<double> ref = naiveUpsample(x);
    Oversampler up;
    up.init();
    for (size_t n = 0; n < x.size(); ++n) {
        double out[kOversampleFactor];
        up.upsample(x[n], out);
        for (int j = 0; j < kOversampleFactor; ++j)
            ASSERT_NEAR(out[j], ref[16 * n + j], 1e-12) << "host sample " << n << " sub-sample " << j;
    }
}

TEST(Oversampler, DownsampleMatchesFullRateReference) {
    const std::vector<double> v = testSignal(16 * 300, 11);
    const std::vector<double> ref = naiveDownsample(v);
    Oversampler down;
    down.init();
    for (size_t n = 0; n < ref.size(); ++n)
        ASSERT_NEAR(down.downsample(&v[16 * n]), ref[n], 1e-12) << "host sample " << n;
}

TEST(Oversampler, ConstantInputUpsamplesToPhaseGains) {
    Oversampler up;
    up.init();
    double out[kOversampleFactor];
    for (int n = 0; n < 400; ++n) up.upsample(-0.75, out);
    for (int j = 0; j < kOversampleFactor; ++j) {
        double phase = 0.0;
        for (int t = 0; t < 10; ++t) phase += interpolationFir.h[8 * t + j % 8];
        const double ratio = out[j] / -0.75;
        EXPECT_NEAR(ratio, 8.0 * phase, 1e-12) << "sub-sample " << j;
        // Between 1.00010 and 1.00011 to five places.
        EXPECT_GE(ratio, 1.000095) << "sub-sample " << j;
        EXPECT_LE(ratio, 1.000110) << "sub-sample " << j;
    }
}

TEST(Oversampler, ConstantBlockDownsamplesToFirGain) {
    Oversampler down;
    down.init();
    double in[kOversampleFactor];
    std::fill(in, in + kOversampleFactor, 0.5);
    double y = 0.0;
    for (int n = 0; n < 400; ++n) y = down.downsample(in);
    EXPECT_NEAR(y / 0.5, 1.0001, 1e-5);
}

// Host-rate response of up then down to a unit impulse at sample 0.
std::vector<double> roundTripImpulse(int length) {
    Oversampler up, down;
    up.init();
    down.init();
    std::vector<double> y(length);
    for (int n = 0; n < length; ++n) {
        double sub[kOversampleFactor];
        up.upsample(n == 0 ? 1.0 : 0.0, sub);
        y[n] = down.downsample(sub);
    }
    return y;
}

TEST(Oversampler, ImpulsePeaksOnTheNinthHostSample) {
    const std::vector<double> y = roundTripImpulse(64);
    const int peak = static_cast<int>(std::max_element(y.begin(), y.end()) - y.begin());
    EXPECT_EQ(peak, 9) << "nine host samples after the impulse";
    EXPECT_NEAR(y[peak], 0.59, 0.005);
}

// The low-frequency delay is the impulse response's centroid; the decimator
// outputs the FIR value at the block's last sub-sample, which makes the round
// trip about 8.02 host samples.
TEST(Oversampler, RoundTripDelayIsAboutEightSamples) {
    const std::vector<double> y = roundTripImpulse(4000);
    double moment = 0.0, area = 0.0;
    for (size_t n = 0; n < y.size(); ++n) {
        moment += n * y[n];
        area += y[n];
    }
    EXPECT_NEAR(area, 1.0001 * 1.0001, 1e-4);
    EXPECT_NEAR(moment / area, 8.02, 0.02);
}

TEST(Oversampler, RecordsShareNoState) {
    const std::vector<double> left = testSignal(200, 3);
    const std::vector<double> right = testSignal(200, 5);
    Oversampler upL, upR, soloUp, downL, downR, soloDown;
    for (Oversampler* o : {&upL, &upR, &soloUp, &downL, &downR, &soloDown}) o->init();
    for (size_t n = 0; n < left.size(); ++n) {
        double subL[kOversampleFactor], subR[kOversampleFactor], subSolo[kOversampleFactor];
        upL.upsample(left[n], subL);
        upR.upsample(right[n], subR);
        soloUp.upsample(left[n], subSolo);
        for (int j = 0; j < kOversampleFactor; ++j) ASSERT_EQ(subL[j], subSolo[j]);
        const double yL = downL.downsample(subL);
        downR.downsample(subR);
        ASSERT_EQ(yL, soloDown.downsample(subSolo)) << "host sample " << n;
    }
}

// Two channels side by side (one record per lane) and up to three frames per
// downsampling call compute, per channel, bit for bit what one channel's
// one-frame calls compute.
TEST(Oversampler, LanesAndFrameBatchesMatchOneChannelOneFrame) {
    constexpr int kFrames = 150;  // a multiple of 1, 2 and 3
    const std::vector<double> in[2] = {testSignal(kFrames, 3), testSignal(kFrames, 5)};
    for (int batch = 1; batch <= Oversampler::kMaxDownsampleFrames; ++batch) {
        Oversampler solo[2][2], paired[2][2];  // [up, down][channel]
        for (auto* set : {&solo, &paired})
            for (auto& direction : *set)
                for (Oversampler& o : direction) o.init();
        Oversampler* const up[2] = {&paired[0][0], &paired[0][1]};
        Oversampler* const down[2] = {&paired[1][0], &paired[1][1]};
        for (int n = 0; n < kFrames; n += batch) {
            LanePair sub[Oversampler::kMaxDownsampleFrames * kOversampleFactor];
            LanePair y[Oversampler::kMaxDownsampleFrames];
            for (int f = 0; f < batch; ++f)
                Oversampler::upsample<2>(up, makeLanes<2>(in[0][n + f], in[1][n + f]), sub + kOversampleFactor * f);
            if (batch == 1) Oversampler::downsample<2, 1>(down, sub, y);
            if (batch == 2) Oversampler::downsample<2, 2>(down, sub, y);
            if (batch == 3) Oversampler::downsample<2, 3>(down, sub, y);
            for (int f = 0; f < batch; ++f) {
                for (int lane = 0; lane < 2; ++lane) {
                    double expected[kOversampleFactor];
                    solo[0][lane].upsample(in[lane][n + f], expected);
                    for (int j = 0; j < kOversampleFactor; ++j)
                        ASSERT_EQ(laneOf<2>(sub[kOversampleFactor * f + j], lane), expected[j])
                            << "sub-sample " << j << ", frame " << n + f << ", lane " << lane;
                    ASSERT_EQ(laneOf<2>(y[f], lane), solo[1][lane].downsample(expected))
                        << "frame " << n + f << ", lane " << lane << ", batches of " << batch;
                }
            }
        }
    }
}

TEST(Oversampler, IndexStepsAndInitClearsHistory) {
    Oversampler up, down;
    up.init();
    down.init();
    double sub[kOversampleFactor];
    for (int n = 0; n < 70; ++n) {
        up.upsample(1.0, sub);
        ASSERT_EQ(up.index % 2, 0);
        down.downsample(sub);
        ASSERT_EQ(down.index % 16, 0);
    }
    EXPECT_EQ(up.index, ((0 - 2 * 70) % 128 + 128) % 128);
    EXPECT_EQ(down.index, (16 * 70) % 128);
    up.init();
    up.upsample(0.0, sub);
    for (int j = 0; j < kOversampleFactor; ++j) EXPECT_EQ(sub[j], 0.0);
    EXPECT_EQ(up.halfband, halfbandCoefficients);
    EXPECT_EQ(up.fir, interpolationFir.h);
}

}  // namespace
