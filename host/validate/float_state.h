// The floating-point control state a host leaves for a plug-in: MXCSR (SSE
// rounding, flush-to-zero, denormals-are-zero, exception masks) and the x87
// control word (precision, rounding, masks). x86 and x86-64 only; elsewhere
// there is nothing to set and the checks that need it are skipped.
#pragma once

#include <cstdio>
#include <string>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VALIDATE_HAS_FLOAT_STATE 1
#else
#define VALIDATE_HAS_FLOAT_STATE 0
#endif

namespace host::validate {

struct FloatState {
    unsigned mxcsr;
    unsigned short x87;
};

// MXCSR bits: six sticky exception flags (0-5), DAZ (6), six masks (7-12),
// rounding (13-14), FTZ (15). Only the control bits are the host's state; a
// plug-in may leave flags raised.
constexpr unsigned kMxcsrControlBits = 0xFFC0;
constexpr unsigned kMxcsrDenormalsAreZero = 0x0040;
constexpr unsigned kMxcsrFlushToZero = 0x8000;
constexpr unsigned kMxcsrRoundShift = 13;
constexpr unsigned kMxcsrMaskInvalid = 0x0080;
constexpr unsigned kMxcsrMaskZeroDivide = 0x0200;
constexpr unsigned kMxcsrMaskOverflow = 0x0400;
// x87 control word: masks (0-5), precision (8-9), rounding (10-11),
// infinity control (12); the other bits are reserved.
constexpr unsigned short kX87ControlBits = 0x1F3F;
constexpr unsigned short kX87PrecisionBits = 0x0300;
constexpr unsigned short kX87Precision24 = 0x0000;
constexpr unsigned short kX87MaskInvalid = 0x0001;
constexpr unsigned short kX87MaskZeroDivide = 0x0004;
constexpr unsigned short kX87MaskOverflow = 0x0008;

// Rounding-mode field values, the same in both registers.
enum Rounding : unsigned { kRoundNearest = 0, kRoundDown = 1, kRoundUp = 2, kRoundTowardZero = 3 };

inline FloatState currentFloatState() {
    FloatState s{0, 0};
#if VALIDATE_HAS_FLOAT_STATE
    s.mxcsr = _mm_getcsr();
    __asm__ __volatile__("fnstcw %0" : "=m"(s.x87));
#endif
    return s;
}

// Pending x87 exceptions are cleared first: with a mask cleared, a pending
// one would fire at the next x87 instruction, wherever that is.
inline void setFloatState(const FloatState& s) {
#if VALIDATE_HAS_FLOAT_STATE
    const unsigned short cw = s.x87;
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
    _mm_setcsr(s.mxcsr);
#else
    (void)s;
#endif
}

inline bool sameControl(const FloatState& a, const FloatState& b) {
    return (a.mxcsr & kMxcsrControlBits) == (b.mxcsr & kMxcsrControlBits) &&
           (a.x87 & kX87ControlBits) == (b.x87 & kX87ControlBits);
}

inline std::string describe(const FloatState& s) {
    char text[64];
    std::snprintf(text, sizeof(text), "MXCSR 0x%04X, x87 control 0x%04X",
                  s.mxcsr & kMxcsrControlBits, static_cast<unsigned>(s.x87));
    return text;
}

}  // namespace host::validate
