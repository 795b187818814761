// 16x interpolator / decimator for one channel: a 2x polyphase IIR half-band
// (two chains of four first-order allpasses) and an 8x polyphase 80-tap FIR.
// Upsampling runs half-band then FIR, downsampling FIR then half-band.
//
// Latency: up and down together delay a low-frequency signal by about 8 host
// samples (the decimator outputs the FIR value at the block's last
// sub-sample); the plug-in reports 8.
//
// Audio thread only; no allocation, no locking. Each record is used in one
// direction only (an upsampler or a downsampler), never both. Both directions
// take one record per lane (lanes as in lane_value.h), so that the two stereo
// channels run side by side.
#pragma once

#include <cstdint>

#include "engine/lane_value.h"

namespace ambrix {

constexpr int kOversampleFactor = 16;

// First-order allpass sections per half-band path.
constexpr int kHalfbandSections = 4;

// Allpass coefficients of the half-band pair. Path A uses the even entries for
// its sections 0..3, path B the odd entries. Dimensionless.
inline constexpr double halfbandCoefficients[2 * kHalfbandSections] = {
    0.029224847909498444, 0.11100633018519479, 0.23034569682098943, 0.36934599510310256,
    0.5132320320968043,   0.6537278571840232,  0.789787692015113,   0.9271638358417171,
};

// The interpolation FIR's length and phases: eight phases of ten taps.
constexpr int kInterpolationFirTaps = 80;
constexpr int kFirPhases = 8;
// Restores the level the 8x interpolation spreads over its phases.
constexpr double kInterpolationGain = kFirPhases;

// Linear-phase interpolation FIR at 16x the host rate: its first 40 taps; the
// filter is symmetric, h[79 - k] == h[k]. Phase j (0..7) is h[8t + j],
// t = 0..9; each phase sums to about 1/8, so the interpolator applies a gain
// of 8 beforehand.
inline constexpr double interpolationFirHalf[kInterpolationFirTaps / 2] = {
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
    double h[kInterpolationFirTaps];
};

constexpr FirTaps mirrorFir(const double (&half)[kInterpolationFirTaps / 2]) {
    FirTaps taps{};
    for (int k = 0; k < kInterpolationFirTaps / 2; ++k) {
        taps.h[k] = half[k];
        taps.h[kInterpolationFirTaps - 1 - k] = half[k];
    }
    return taps;
}

// All 80 taps h[0..79].
inline constexpr FirTaps interpolationFir = mirrorFir(interpolationFirHalf);

struct Oversampler {
    static constexpr int kRingSize = 128;  // positions; stored twice
    static constexpr int kFirTaps = kInterpolationFirTaps;
    static constexpr int kFirTapsPerPhase = kFirTaps / kFirPhases;
    static constexpr int kSections = kHalfbandSections;  // allpasses per half-band path
    // Host frames one downsample call takes at most: their sub-samples all go
    // into the ring before the first frame's window is read, and the ring
    // keeps that window for up to three frames.
    static constexpr int kMaxDownsampleFrames = 3;
    // (The first frame's window reaches kFirTaps - 1 + kFirPhases positions
    // behind its newest sub-sample; the last frame's newest lies 16 per frame
    // ahead of that.)
    static_assert(kOversampleFactor * (kMaxDownsampleFrames - 1) + kFirTaps - 1 + kFirPhases < kRingSize,
                  "the frames' writes leave the first frame's window in the ring");

    // Position p lives at p and p + kRingSize, so every FIR window is one run
    // of consecutive memory starting at 0..kRingSize-1.
    double ring[2 * kRingSize];
    // Position of the newest write. Moves by -2 per upsample (stays even) and
    // by +16 per downsampled frame (stays a multiple of 16).
    std::int32_t index;
    const double* halfband;  // halfbandCoefficients
    const double* fir;       // interpolationFir.h
    double xPrev[kSections][2];  // [section][path A, path B]
    double yPrev[kSections][2];

    // Clears all history and binds the coefficient tables.
    void init();

    // One host frame of lanes 0..Lanes-1 into its sixteen sub-samples (out[0]
    // earliest), lane l through records[l]: each lane bit for bit what its
    // record alone computes. All records must be used in this direction only.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static void upsample(Oversampler* const (&records)[Lanes], LaneValue<Lanes> x, LaneValue<Lanes>* out) {
        const LaneValue<Lanes> gained = kInterpolationGain * x;
        const LaneValue<Lanes> a = runPath<Lanes>(records, 0, gained);
        const LaneValue<Lanes> b = runPath<Lanes>(records, 1, gained);
        int later[Lanes];
        for (int lane = 0; lane < Lanes; ++lane) {
            Oversampler& r = *records[lane];
            r.index = (r.index - 2) & (kRingSize - 1);
            r.write(r.index, laneOf<Lanes>(b, lane));      // B, the later 2x sample
            r.write(r.index + 1, laneOf<Lanes>(a, lane));  // A, the earlier one
            later[lane] = r.index;
        }
        const double* h = records[0]->fir;
        // out[j] interpolates up to the earlier 2x sample (ring from index + 1),
        // out[8 + j] up to the later one (from index); each sums its ten taps
        // h[8t + j] in order of t. The two positions just written come from
        // the registers: read back at once, they would wait for the stores.
        LaneValue<Lanes> acc[kOversampleFactor];
        for (LaneValue<Lanes>& v : acc) v = splatLanes<Lanes>(0.0);
        for (int t = 0; t < kFirTapsPerPhase; ++t) {
            const LaneValue<Lanes> e = t == 0 ? a : sample<Lanes>(records, later, t + 1);
            const LaneValue<Lanes> l = t == 0 ? b : t == 1 ? a : sample<Lanes>(records, later, t);
            for (int j = 0; j < kFirPhases; ++j) {
                acc[j] = acc[j] + h[kFirPhases * t + j] * e;
                acc[kFirPhases + j] = acc[kFirPhases + j] + h[kFirPhases * t + j] * l;
            }
        }
        for (int j = 0; j < kOversampleFactor; ++j) out[j] = acc[j];
    }

    // Frames consecutive host frames of sixteen sub-samples each (in[16 f + 15]
    // the latest of frame f) into one host sample each, lane l through
    // records[l]: bit for bit as many one-frame calls, with the frames' FIR
    // sums side by side (each an 80-term chain in the defined order).
    template <int Lanes, int Frames>
    AMBRIX_ALWAYS_INLINE static void downsample(Oversampler* const (&records)[Lanes], const LaneValue<Lanes>* in,
                           LaneValue<Lanes>* out) {
        static_assert(Frames >= 1 && Frames <= kMaxDownsampleFrames, "the ring holds three frames");
        int newest[Frames][Lanes], older[Frames][Lanes];
        for (int lane = 0; lane < Lanes; ++lane) {
            Oversampler& r = *records[lane];
            for (int f = 0; f < Frames; ++f) {
                const int first = r.index + kOversampleFactor * f;
                for (int j = 0; j < kOversampleFactor; ++j)
                    r.write((first + j) & (kRingSize - 1), laneOf<Lanes>(in[kOversampleFactor * f + j], lane));
                // The FIR at the frame's newest sub-sample and at the 2x sample
                // before it, kFirPhases earlier; window k = 0..79 reads
                // backwards from there.
                const int newestSub = first + kOversampleFactor - 1;
                newest[f][lane] = windowStart(newestSub) + (kFirTaps - 1);
                older[f][lane] = windowStart(newestSub - kFirPhases) + (kFirTaps - 1);
            }
            r.index = (r.index + kOversampleFactor * Frames) & (kRingSize - 1);
        }
        const double* h = records[0]->fir;
        LaneValue<Lanes> sumNewer[Frames], sumOlder[Frames];
        for (int f = 0; f < Frames; ++f) sumNewer[f] = sumOlder[f] = splatLanes<Lanes>(0.0);
        for (int k = 0; k < kFirTaps; ++k) {
            for (int f = 0; f < Frames; ++f) {
                sumNewer[f] = sumNewer[f] + h[k] * sample<Lanes>(records, newest[f], -k);
                sumOlder[f] = sumOlder[f] + h[k] * sample<Lanes>(records, older[f], -k);
            }
        }
        for (int f = 0; f < Frames; ++f)
            out[f] = 0.5 * (runPath<Lanes>(records, 0, sumNewer[f]) + runPath<Lanes>(records, 1, sumOlder[f]));
    }

    // One channel, one frame: the per-sample chain's forms.
    void upsample(double x, double out[kOversampleFactor]) {
        Oversampler* const self[1] = {this};
        upsample<1>(self, x, out);
    }
    double downsample(const double in[kOversampleFactor]) {
        Oversampler* const self[1] = {this};
        double y;
        downsample<1, 1>(self, in, &y);
        return y;
    }

private:
    // Four allpasses (c + z^-1) / (1 + c z^-1) in series on path `path` (0 = A,
    // 1 = B) of each record; the records share the coefficients.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static LaneValue<Lanes> runPath(Oversampler* const (&records)[Lanes], int path,
                                                         LaneValue<Lanes> x) {
        for (int s = 0; s < kSections; ++s) {
            const double c = records[0]->halfband[2 * s + path];
            const LaneValue<Lanes> xPrev =
                makeLanes<Lanes>(records[0]->xPrev[s][path], records[Lanes - 1]->xPrev[s][path]);
            const LaneValue<Lanes> yPrev =
                makeLanes<Lanes>(records[0]->yPrev[s][path], records[Lanes - 1]->yPrev[s][path]);
            const LaneValue<Lanes> y = c * (x - yPrev) + xPrev;
            for (int lane = 0; lane < Lanes; ++lane) {
                records[lane]->xPrev[s][path] = laneOf<Lanes>(x, lane);
                records[lane]->yPrev[s][path] = laneOf<Lanes>(y, lane);
            }
            x = y;
        }
        return x;
    }

    // Ring position base[lane] + offset of each record, as lanes.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE static LaneValue<Lanes> sample(Oversampler* const (&records)[Lanes], const int* base,
                                                        int offset) {
        return makeLanes<Lanes>(records[0]->ring[base[0] + offset],
                                records[Lanes - 1]->ring[base[Lanes - 1] + offset]);
    }

    void write(int position, double v) {
        ring[position] = v;
        ring[position + kRingSize] = v;
    }

    // Lowest ring position of the 80-tap window that ends at `newest`.
    static int windowStart(int newest) {
        return (newest - (kFirTaps - 1)) & (kRingSize - 1);
    }
};

}  // namespace ambrix
