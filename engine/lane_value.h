// One chain value per lane: a plain double for mono, an SSE2 pair for stereo
// (left in the low half), and four lanes where the chain runs two stages of
// both channels side by side. The wider values' operators are the scalar
// operations applied to each lane, so a lane computes bit for bit what the
// scalar code computes; they exist only so that lanes run side by side.
// SSE2 is the floating-point unit of both builds (x86-64 and i686 -msse2);
// the triode chain's AVX build (block_chain_avx.cpp, chosen at run time)
// holds four lanes in one register, where SSE2 holds them in two pairs.
#pragma once

#include <emmintrin.h>
#ifdef __AVX__
#include <immintrin.h>
#endif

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
AMBRIX_ALWAYS_INLINE LanePair operator/(double c, LanePair a) { return {_mm_div_pd(_mm_set1_pd(c), a.v)}; }

// Its layout differs between the SSE2 and the AVX units, so it lives only
// in code inlined into each unit's own functions, never in an out-of-line
// one that the linker could share (the tests check the AVX object for that).
struct LaneQuad {
#ifdef __AVX__
    __m256d v;
#else
    LanePair low, high;  // lanes 0 and 1, lanes 2 and 3
#endif
};

#ifdef __AVX__
#define AMBRIX_QUAD_OPERATOR(op, intrinsic)                                                                  \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(LaneQuad a, LaneQuad b) { return {intrinsic(a.v, b.v)}; }    \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(LaneQuad a, double c) {                                      \
        return {intrinsic(a.v, _mm256_set1_pd(c))};                                                        \
    }                                                                                                      \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(double c, LaneQuad a) { return {intrinsic(_mm256_set1_pd(c), a.v)}; }
AMBRIX_QUAD_OPERATOR(+, _mm256_add_pd)
AMBRIX_QUAD_OPERATOR(-, _mm256_sub_pd)
AMBRIX_QUAD_OPERATOR(*, _mm256_mul_pd)
AMBRIX_QUAD_OPERATOR(/, _mm256_div_pd)
#else
#define AMBRIX_QUAD_OPERATOR(op)                                                                              \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(LaneQuad a, LaneQuad b) { return {a.low op b.low, a.high op b.high}; } \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(LaneQuad a, double c) { return {a.low op c, a.high op c}; }            \
    AMBRIX_ALWAYS_INLINE LaneQuad operator op(double c, LaneQuad a) { return {c op a.low, c op a.high}; }
AMBRIX_QUAD_OPERATOR(+)
AMBRIX_QUAD_OPERATOR(-)
AMBRIX_QUAD_OPERATOR(*)
AMBRIX_QUAD_OPERATOR(/)
#endif
#undef AMBRIX_QUAD_OPERATOR

template <int Lanes>
using LaneValue = std::conditional_t<Lanes == 1, double, std::conditional_t<Lanes == 2, LanePair, LaneQuad>>;

// Reads / writes lanes 0..Lanes-1 of a per-lane array.
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> loadLanes(const double* p) {
    if constexpr (Lanes == 1)
        return *p;
    else if constexpr (Lanes == 2)
        return {_mm_loadu_pd(p)};
#ifdef __AVX__
    else
        return {_mm256_loadu_pd(p)};
#else
    else
        return {loadLanes<2>(p), loadLanes<2>(p + 2)};
#endif
}
template <int Lanes>
AMBRIX_ALWAYS_INLINE void storeLanes(double* p, LaneValue<Lanes> v) {
    if constexpr (Lanes == 1) {
        *p = v;
    } else if constexpr (Lanes == 2) {
        _mm_storeu_pd(p, v.v);
    } else {
#ifdef __AVX__
        _mm256_storeu_pd(p, v.v);
#else
        storeLanes<2>(p, v.low);
        storeLanes<2>(p + 2, v.high);
#endif
    }
}
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> splatLanes(double c) {
    if constexpr (Lanes == 1)
        return c;
    else if constexpr (Lanes == 2)
        return {_mm_set1_pd(c)};
#ifdef __AVX__
    else
        return {_mm256_set1_pd(c)};
#else
    else
        return {splatLanes<2>(c), splatLanes<2>(c)};
#endif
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
// Twice the lanes: `low` in the lower half, `high` in the upper one; and
// half `half` (0: lower) of a value of twice the lanes.
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<2 * Lanes> joinLanes(LaneValue<Lanes> low, LaneValue<Lanes> high) {
    if constexpr (Lanes == 1)
        return makeLanes<2>(low, high);
#ifdef __AVX__
    else
        return {_mm256_insertf128_pd(_mm256_castpd128_pd256(low.v), high.v, 1)};
#else
    else
        return {low, high};
#endif
}
template <int Lanes>
AMBRIX_ALWAYS_INLINE LaneValue<Lanes> halfOf(LaneValue<2 * Lanes> v, int half) {
    if constexpr (Lanes == 1) {
        return half == 0 ? _mm_cvtsd_f64(v.v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v.v, v.v));
    } else {
#ifdef __AVX__
        return {half == 0 ? _mm256_castpd256_pd128(v.v) : _mm256_extractf128_pd(v.v, 1)};
#else
        return half == 0 ? v.low : v.high;
#endif
    }
}
// Lane `lane` of a value.
template <int Lanes>
AMBRIX_ALWAYS_INLINE double laneOf(LaneValue<Lanes> v, int lane) {
    if constexpr (Lanes == 1) {
        static_cast<void>(lane);
        return v;
    } else if constexpr (Lanes == 2) {
        return halfOf<1>(v, lane);
    } else {
        return laneOf<2>(halfOf<2>(v, lane / 2), lane % 2);
    }
}
// The last lane: mono, or the right lane of a pair (what the scope taps show).
template <int Lanes>
AMBRIX_ALWAYS_INLINE double lastLane(LaneValue<Lanes> v) {
    return laneOf<Lanes>(v, Lanes - 1);
}

}  // namespace ambrix
