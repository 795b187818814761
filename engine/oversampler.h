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

#include "engine/lane_value.h"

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
        const LanePair ab = runPaths(splatLanes<2>(8.0 * x));
        index = (index - 2) & (kRingSize - 1);
        write(index, _mm_cvtsd_f64(_mm_unpackhi_pd(ab.v, ab.v)));  // B, the later 2x sample
        write(index + 1, _mm_cvtsd_f64(ab.v));                     // A, the earlier one
        const double* later = ring + index;
        const double* earlier = ring + index + 1;
        // acc[j] holds the sums of out[2j] and out[2j + 1] (phases side by
        // side, each summed over t in order).
        LanePair acc[kOversampleFactor / 2];
        for (LanePair& v : acc) v = splatLanes<2>(0.0);
        // Each phase reads its ten taps h[8t + j]; sweeping j inside t keeps
        // both the taps and the ring reads consecutive.
        for (int t = 0; t < kFirTapsPerPhase; ++t) {
            const double* h = fir + kFirPhases * t;
            const LanePair e = splatLanes<2>(earlier[t]);
            const LanePair l = splatLanes<2>(later[t]);
            for (int j = 0; j < kFirPhases / 2; ++j) {
                const LanePair taps = loadLanes<2>(h + 2 * j);
                acc[j] = acc[j] + taps * e;
                acc[kFirPhases / 2 + j] = acc[kFirPhases / 2 + j] + taps * l;
            }
        }
        for (int j = 0; j < kOversampleFactor / 2; ++j) storeLanes<2>(out + 2 * j, acc[j]);
    }

    // Sixteen sub-samples in (in[15] latest), one host sample out.
    double downsample(const double in[kOversampleFactor]) {
        for (int j = 0; j < kOversampleFactor; ++j) write(index + j, in[j]);
        // FIR at the newest sub-sample (index + 15) and eight sub-samples
        // earlier, side by side; window k = 0..79 reads backwards from there.
        const double* newestEnd = ring + windowStart(index + 15) + (kFirTaps - 1);
        const double* olderEnd = ring + windowStart(index + 7) + (kFirTaps - 1);
        LanePair sums = splatLanes<2>(0.0);  // newer, older
        for (int k = 0; k < kFirTaps; ++k)
            sums = sums + fir[k] * LanePair{_mm_set_pd(olderEnd[-k], newestEnd[-k])};
        index = (index + kOversampleFactor) & (kRingSize - 1);
        const LanePair ab = runPaths(sums);
        return 0.5 * (_mm_cvtsd_f64(ab.v) + _mm_cvtsd_f64(_mm_unpackhi_pd(ab.v, ab.v)));
    }

    // upsample() and downsample() of two channels at once, left in the low
    // halves: each channel bit for bit as its own call, the arithmetic of
    // both side by side. Both records must be used in the same direction.
    static void upsamplePair(Oversampler& left, Oversampler& right, LanePair x,
                             LanePair out[kOversampleFactor]) {
        const LanePair gained = 8.0 * x;
        const LanePair a = runPathPair(left, right, 0, gained);
        const LanePair b = runPathPair(left, right, 1, gained);
        left.index = (left.index - 2) & (kRingSize - 1);
        right.index = (right.index - 2) & (kRingSize - 1);
        left.write(left.index, _mm_cvtsd_f64(b.v));
        right.write(right.index, _mm_cvtsd_f64(_mm_unpackhi_pd(b.v, b.v)));
        left.write(left.index + 1, _mm_cvtsd_f64(a.v));
        right.write(right.index + 1, _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)));
        const double* laterL = left.ring + left.index;
        const double* laterR = right.ring + right.index;
        LanePair acc[kOversampleFactor];
        for (LanePair& v : acc) v = splatLanes<2>(0.0);
        for (int t = 0; t < kFirTapsPerPhase; ++t) {
            const double* h = left.fir + kFirPhases * t;
            const LanePair e = {_mm_set_pd(laterR[t + 1], laterL[t + 1])};
            const LanePair l = {_mm_set_pd(laterR[t], laterL[t])};
            for (int j = 0; j < kFirPhases; ++j) {
                acc[j] = acc[j] + h[j] * e;
                acc[kFirPhases + j] = acc[kFirPhases + j] + h[j] * l;
            }
        }
        for (int j = 0; j < kOversampleFactor; ++j) out[j] = acc[j];
    }

    static LanePair downsamplePair(Oversampler& left, Oversampler& right,
                                   const LanePair in[kOversampleFactor]) {
        for (int j = 0; j < kOversampleFactor; ++j) {
            left.write(left.index + j, _mm_cvtsd_f64(in[j].v));
            right.write(right.index + j, _mm_cvtsd_f64(_mm_unpackhi_pd(in[j].v, in[j].v)));
        }
        const double* newestL = left.ring + windowStart(left.index + 15) + (kFirTaps - 1);
        const double* newestR = right.ring + windowStart(right.index + 15) + (kFirTaps - 1);
        const double* olderL = left.ring + windowStart(left.index + 7) + (kFirTaps - 1);
        const double* olderR = right.ring + windowStart(right.index + 7) + (kFirTaps - 1);
        LanePair newer = splatLanes<2>(0.0);
        LanePair older = splatLanes<2>(0.0);
        for (int k = 0; k < kFirTaps; ++k) {
            newer = newer + left.fir[k] * LanePair{_mm_set_pd(newestR[-k], newestL[-k])};
            older = older + left.fir[k] * LanePair{_mm_set_pd(olderR[-k], olderL[-k])};
        }
        left.index = (left.index + kOversampleFactor) & (kRingSize - 1);
        right.index = (right.index + kOversampleFactor) & (kRingSize - 1);
        return 0.5 * (runPathPair(left, right, 0, newer) + runPathPair(left, right, 1, older));
    }

private:
    // Path `path` (0 = A, 1 = B) of both records side by side; they share the
    // coefficients.
    static LanePair runPathPair(Oversampler& left, Oversampler& right, int path, LanePair x) {
        for (int s = 0; s < kSections; ++s) {
            const double c = left.halfband[2 * s + path];
            const LanePair xPrev = {_mm_set_pd(right.xPrev[s][path], left.xPrev[s][path])};
            const LanePair yPrev = {_mm_set_pd(right.yPrev[s][path], left.yPrev[s][path])};
            const LanePair y = c * (x - yPrev) + xPrev;
            _mm_storel_pd(&left.xPrev[s][path], x.v);
            _mm_storeh_pd(&right.xPrev[s][path], x.v);
            _mm_storel_pd(&left.yPrev[s][path], y.v);
            _mm_storeh_pd(&right.yPrev[s][path], y.v);
            x = y;
        }
        return x;
    }

    void write(int position, double v) {
        ring[position] = v;
        ring[position + kRingSize] = v;
    }

    // Lowest ring position of the 80-tap window that ends at `newest`.
    static int windowStart(int newest) {
        return (newest - (kFirTaps - 1)) & (kRingSize - 1);
    }

    // Four allpasses (c + z^-1) / (1 + c z^-1) in series on each path, path A
    // in the low half and B in the high half: per section their coefficients
    // and histories are adjacent.
    LanePair runPaths(LanePair x) {
        for (int s = 0; s < kSections; ++s) {
            const LanePair c = loadLanes<2>(halfband + 2 * s);
            const LanePair y = c * (x - loadLanes<2>(yPrev[s])) + loadLanes<2>(xPrev[s]);
            storeLanes<2>(xPrev[s], x);
            storeLanes<2>(yPrev[s], y);
            x = y;
        }
        return x;
    }
};
