// 16x interpolator / decimator for one channel: a 2x polyphase IIR half-band
// (two chains of four first-order allpasses) and an 8x polyphase 80-tap FIR.
// Upsampling runs half-band then FIR, downsampling FIR then half-band.
//
// Latency: up and down together delay a low-frequency signal by about 8 host
// samples (the decimator outputs the FIR value at the block's last
// sub-sample); the plug-in reports 8.
//
// Audio thread only; no allocation, no locking. Each record is used in one
// direction only (an upsampler or a downsampler), never both.
#pragma once

#include <cstdint>

constexpr int kOversampleFactor = 16;

// Allpass coefficients of the half-band pair. Path A uses the even entries for
// its sections 0..3, path B the odd entries. Dimensionless.
inline constexpr double halfbandCoefficients[8] = {
    0.029224847909498444, 0.11100633018519479, 0.23034569682098943, 0.36934599510310256,
    0.5132320320968043,   0.6537278571840232,  0.789787692015113,   0.9271638358417171,
};

// Linear-phase interpolation FIR at 16x the host rate: its first 40 taps; the
// filter is symmetric, h[79 - k] == h[k]. Phase j (0..7) is h[8t + j],
// t = 0..9; each phase sums to about 1/8, so the interpolator applies a gain
// of 8 beforehand.
inline constexpr double interpolationFirHalf[40] = {
    -5.209750513827e-06,  -1.563664577118e-05, -3.60597443816e-05,  -6.938765443094e-05,
    -0.0001168479582324,  -0.0001758735034237, -0.0002381531342617, -0.000288202482375,
    -0.000303149800459,   -0.0002544233985412, -0.0001118279466691, 0.0001499053544536,
    0.0005426015202616,   0.001055331369699,   0.001646140731779,   0.002237047934574,
    0.00271465314972,     0.002938218587228,   0.002756197870744,   0.002030717973649,
    0.0006678625659938,   -0.001350097721266,  -0.003935749023775,  -0.006876702726794,
    -0.009830480609544,   -0.01233834108823,   -0.01385987231532,   -0.01382707046305,
    -0.01171320477853,    -0.007108612727801,  0.0002066762377259,  0.01020449475956,
    0.02257447092918,     0.03672200697379,    0.05180195557239,    0.066786719636,
    0.08056237614987,     0.09204193053073,    0.1002817549679,     0.1045861596209,
};

struct FirTaps {
    double h[80];
};

constexpr FirTaps mirrorFir(const double (&half)[40]) {
    FirTaps taps{};
    for (int k = 0; k < 40; ++k) {
        taps.h[k] = half[k];
        taps.h[79 - k] = half[k];
    }
    return taps;
}

// All 80 taps h[0..79].
inline constexpr FirTaps interpolationFir = mirrorFir(interpolationFirHalf);

struct Oversampler {
    static constexpr int kRingSize = 128;   // positions; stored twice
    static constexpr int kFirTaps = 80;
    static constexpr int kFirTapsPerPhase = 10;
    static constexpr int kFirPhases = 8;
    static constexpr int kSections = 4;     // allpasses per half-band path

    // Position p lives at p and p + kRingSize, so every FIR window is one run
    // of consecutive memory starting at 0..kRingSize-1.
    double ring[2 * kRingSize];
    // Position of the newest write. Moves by -2 per upsample (stays even) and
    // by +16 per downsample (stays a multiple of 16).
    std::int32_t index;
    const double* halfband;  // halfbandCoefficients
    const double* fir;       // interpolationFir.h
    double xPrev[kSections][2];  // [section][path A, path B]
    double yPrev[kSections][2];

    // Clears all history and binds the coefficient tables.
    void init();

    // One host sample in, sixteen sub-samples out (out[0] earliest).
    void upsample(double x, double out[kOversampleFactor]) {
        const double a = runPath(0, 8.0 * x);
        const double b = runPath(1, 8.0 * x);
        index = (index - 2) & (kRingSize - 1);
        write(index, b);      // the later 2x sample
        write(index + 1, a);  // the earlier one
        const double* later = ring + index;
        const double* earlier = ring + index + 1;
        double acc[kOversampleFactor] = {};
        // Each phase reads its ten taps h[8t + j]; sweeping j inside t keeps
        // both the taps and the ring reads consecutive.
        for (int t = 0; t < kFirTapsPerPhase; ++t) {
            const double* h = fir + kFirPhases * t;
            const double e = earlier[t];
            const double l = later[t];
            for (int j = 0; j < kFirPhases; ++j) {
                acc[j] += h[j] * e;
                acc[kFirPhases + j] += h[j] * l;
            }
        }
        for (int j = 0; j < kOversampleFactor; ++j) out[j] = acc[j];
    }

    // Sixteen sub-samples in (in[15] latest), one host sample out.
    double downsample(const double in[kOversampleFactor]) {
        for (int j = 0; j < kOversampleFactor; ++j) write(index + j, in[j]);
        // FIR at the newest sub-sample (index + 15) and eight sub-samples
        // earlier; window k = 0..79 reads backwards from there.
        const double* newestEnd = ring + windowStart(index + 15) + (kFirTaps - 1);
        const double* olderEnd = ring + windowStart(index + 7) + (kFirTaps - 1);
        double newer = 0.0;
        double older = 0.0;
        for (int k = 0; k < kFirTaps; ++k) {
            newer += fir[k] * newestEnd[-k];
            older += fir[k] * olderEnd[-k];
        }
        index = (index + kOversampleFactor) & (kRingSize - 1);
        return 0.5 * (runPath(0, newer) + runPath(1, older));
    }

private:
    void write(int position, double v) {
        ring[position] = v;
        ring[position + kRingSize] = v;
    }

    // Lowest ring position of the 80-tap window that ends at `newest`.
    static int windowStart(int newest) {
        return (newest - (kFirTaps - 1)) & (kRingSize - 1);
    }

    // Four allpasses (c + z^-1) / (1 + c z^-1) in series; path 0 = A, 1 = B.
    double runPath(int path, double x) {
        for (int s = 0; s < kSections; ++s) {
            const double c = halfband[2 * s + path];
            const double y = c * (x - yPrev[s][path]) + xPrev[s][path];
            xPrev[s][path] = x;
            yPrev[s][path] = y;
            x = y;
        }
        return x;
    }
};
