// Shape of the rational soft-knee clipper used by the "Hard" and "Soft" clip
// modes. Written by AmpEngine::init and AmpEngine::setClipMode (audio thread
// after construction); read per sample by AmpEngine::rationalClip.
#pragma once

#include "engine/lane_value.h"

namespace ambrix {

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

    // Audio thread: the curve for lanes 0..Lanes-1 of a stage input, each
    // lane as the curve of one value. Between the knees (a knee itself
    // included) there is nothing to divide: the one branch skips the
    // division, which would otherwise lengthen the chain's path by its
    // latency at every stage; the one division serves whichever outer branch
    // each lane is on.
    template <int Lanes>
    AMBRIX_ALWAYS_INLINE LaneValue<Lanes> curve(LaneValue<Lanes> x) const {
        const LaneValue<Lanes> u = inGain * x + bias;
        if constexpr (Lanes == 1) {
            const bool below = u < kneeLow;
            if (!(below || u > kneeHigh)) return outGain * u;
            const double numerator = below ? kneeLowSq + u : u - kneeHighSq;
            const double denominator = below ? kneeLowDen - u : kneeHighDen + u;
            return outGain * (numerator / denominator);
        } else {
            const __m128d below = _mm_cmplt_pd(u.v, _mm_set1_pd(kneeLow));
            const __m128d bent = _mm_or_pd(below, _mm_cmpgt_pd(u.v, _mm_set1_pd(kneeHigh)));
            if (_mm_movemask_pd(bent) == 0) return outGain * u;
            const LanePair numerator = select(below, kneeLowSq + u, u - kneeHighSq);
            const LanePair denominator = select(below, kneeLowDen - u, kneeHighDen + u);
            return outGain * select(bent, numerator / denominator, u);
        }
    }

    void setKnees(double low, double high) {
        kneeLow = low;
        kneeHigh = high;
        kneeLowSq = low * low;
        kneeLowDen = 2.0 * low + 1.0;
        kneeHighSq = high * high;
        kneeHighDen = 1.0 - 2.0 * high;
    }

private:
    // Per lane: `a` where the mask is set, `b` elsewhere.
    AMBRIX_ALWAYS_INLINE static LanePair select(__m128d mask, LanePair a, LanePair b) {
        return {_mm_or_pd(_mm_and_pd(mask, a.v), _mm_andnot_pd(mask, b.v))};
    }
};

}  // namespace ambrix
