// One chain value per lane: a plain double for mono, an SSE2 pair for stereo
// (left in the low half). The pair's operators are the scalar operations
// applied to each half, so a lane computes bit for bit what the scalar code
// computes; they exist only so that the two stereo lanes run side by side.
// SSE2 is the floating-point unit of both builds (x86-64 and i686 -msse2).
#pragma once

#include <emmintrin.h>

#include <type_traits>

// For the per-sample helpers of the chain: left to itself the compiler stops
// inlining them in the larger chain variants, and every call then spills all
// SSE registers (all are caller-saved). GCC and MinGW GCC build both targets.
#define AMBRIX_ALWAYS_INLINE inline __attribute__((always_inline))

namespace ambrix {

struct LanePair {
    __m128d v;
};

AMBRIX_ALWAYS_INLINE LanePair operator+(LanePair a, LanePair b) { return {_mm_add_pd(a.v, b.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator-(LanePair a, LanePair b) { return {_mm_sub_pd(a.v, b.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator*(LanePair a, LanePair b) { return {_mm_mul_pd(a.v, b.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator/(LanePair a, LanePair b) { return {_mm_div_pd(a.v, b.v)}; }
// A scalar on either side stands for the pair of two copies of it.
AMBRIX_ALWAYS_INLINE LanePair operator+(LanePair a, double c) { return {_mm_add_pd(a.v, _mm_set1_pd(c))}; }
AMBRIX_ALWAYS_INLINE LanePair operator+(double c, LanePair a) { return {_mm_add_pd(_mm_set1_pd(c), a.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator-(LanePair a, double c) { return {_mm_sub_pd(a.v, _mm_set1_pd(c))}; }
AMBRIX_ALWAYS_INLINE LanePair operator-(double c, LanePair a) { return {_mm_sub_pd(_mm_set1_pd(c), a.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator*(double c, LanePair a) { return {_mm_mul_pd(_mm_set1_pd(c), a.v)}; }
AMBRIX_ALWAYS_INLINE LanePair operator*(LanePair a, double c) { return {_mm_mul_pd(a.v, _mm_set1_pd(c))}; }
AMBRIX_ALWAYS_INLINE LanePair operator/(LanePair a, double c) { return {_mm_div_pd(a.v, _mm_set1_pd(c))}; }

template <int Lanes>
using LaneValue = std::conditional_t<Lanes == 1, double, LanePair>;

// Reads / writes lanes 0..Lanes-1 of a per-lane array.
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> loadLanes(const double* p) {
    if constexpr (Lanes == 1)
        return *p;
    else
        return {_mm_loadu_pd(p)};
}
template <int Lanes>
AMBRIX_ALWAYS_INLINE void storeLanes(double* p, LaneValue<Lanes> v) {
    if constexpr (Lanes == 1)
        *p = v;
    else
        _mm_storeu_pd(p, v.v);
}
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> splatLanes(double c) {
    if constexpr (Lanes == 1)
        return c;
    else
        return {_mm_set1_pd(c)};
}
// Lanes 0..Lanes-1 from separate values: low(lane 0) and high(lane 1).
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> makeLanes(double lane0, double lane1) {
    if constexpr (Lanes == 1) {
        static_cast<void>(lane1);
        return lane0;
    } else {
        return {_mm_set_pd(lane1, lane0)};
    }
}
// Lane `lane` of a value.
template <int Lanes>
AMBRIX_ALWAYS_INLINE double laneOf(LaneValue<Lanes> v, int lane) {
    if constexpr (Lanes == 1) {
        static_cast<void>(lane);
        return v;
    } else {
        return lane == 0 ? _mm_cvtsd_f64(v.v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v.v, v.v));
    }
}
// The last lane: mono, or the right lane of a pair (what the scope taps show).
template <int Lanes>
AMBRIX_ALWAYS_INLINE double lastLane(LaneValue<Lanes> v) {
    return laneOf<Lanes>(v, Lanes - 1);
}

}  // namespace ambrix
