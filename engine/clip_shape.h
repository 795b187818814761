// Shape of the rational soft-knee clipper used by the "Hard" and "Soft" clip
// modes. Written by AmpEngine::init and AmpEngine::setClipMode (audio thread
// after construction); read per sample by AmpEngine::rationalClip.
#pragma once

#include "engine/lane_value.h"

struct ClipShape {
    double inGain;   // applied to the stage input; 5/22 from init on
    double bias;     // added after inGain; always 0
    double outGain;  // applied after the curve: the stage output's bound
    double kneeLow, kneeHigh;  // ends of the unity-slope region, after inGain
    // Derived terms of the two outer branches, kept in step with the knees.
    double kneeLowSq;    // kneeLow^2
    double kneeLowDen;   // 2 kneeLow + 1
    double kneeHighSq;   // kneeHigh^2
    double kneeHighDen;  // 1 - 2 kneeHigh

    // Sets the half width of the linear region, keeping the knees' relative
    // offset (zero for every shape the engine reaches, so the knees become
    // -width and +width).
    void setKneeWidth(double width) {
        const double offset = (kneeLow + kneeHigh) / (kneeLow + 2.0 - kneeHigh);
        const double centre = offset * (1.0 - width);
        setKnees(centre - width, centre + width);
    }

    // Audio thread: the curve for one stage input, then for both stereo lanes
    // at once (each lane as the scalar curve; outside the linear region both
    // outer branches are computed and each lane takes its own).
    AMBRIX_ALWAYS_INLINE double curve(double x) const {
        double u = inGain * x + bias;
        if (u < kneeLow)
            u = (kneeLowSq + u) / (kneeLowDen - u);
        else if (u > kneeHigh)
            u = (u - kneeHighSq) / (kneeHighDen + u);
        return outGain * u;
    }
    AMBRIX_ALWAYS_INLINE LanePair curve(LanePair x) const {
        const LanePair u = inGain * x + splatLanes<2>(bias);
        const __m128d isBelow = _mm_cmplt_pd(u.v, _mm_set1_pd(kneeLow));
        const __m128d isAbove = _mm_andnot_pd(isBelow, _mm_cmpgt_pd(u.v, _mm_set1_pd(kneeHigh)));
        // Both lanes in the unity-slope region: no division to wait for.
        if (_mm_movemask_pd(_mm_or_pd(isBelow, isAbove)) == 0) return outGain * u;
        const LanePair below = {_mm_div_pd((splatLanes<2>(kneeLowSq) + u).v,
                                           (splatLanes<2>(kneeLowDen) - u).v)};
        const LanePair above = {_mm_div_pd((u - splatLanes<2>(kneeHighSq)).v,
                                           (splatLanes<2>(kneeHighDen) + u).v)};
        __m128d r = _mm_or_pd(_mm_and_pd(isBelow, below.v), _mm_andnot_pd(isBelow, u.v));
        r = _mm_or_pd(_mm_and_pd(isAbove, above.v), _mm_andnot_pd(isAbove, r));
        return outGain * LanePair{r};
    }

    void setKnees(double low, double high) {
        kneeLow = low;
        kneeHigh = high;
        kneeLowSq = low * low;
        kneeLowDen = 2.0 * low + 1.0;
        kneeHighSq = high * high;
        kneeHighDen = 1.0 - 2.0 * high;
    }
};
