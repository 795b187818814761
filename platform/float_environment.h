// Hosts call in with whatever floating-point state they left: flush-to-zero,
// another rounding mode, or (on 32-bit Windows) x87 precision cut to 24 bits.
// Every entry that computes runs under FloatEnvironment, which sets the state
// our numbers are defined in and gives the host its own back on the way out:
// round to nearest, denormals kept, all exceptions masked, x87 at 53 bits.
// Costs a handful of instructions per call; never waits.
#pragma once

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define AMBRIX_HAS_MXCSR 1
#endif

namespace platform {

class FloatEnvironment {
public:
    // MXCSR: all six exceptions masked, round to nearest, no FTZ, no DAZ.
    static constexpr unsigned kMxcsr = 0x1F80;
    // x87 control word: all exceptions masked, 53-bit precision, round to nearest.
    static constexpr unsigned short kX87Control = 0x027F;

    FloatEnvironment() {
#if AMBRIX_HAS_MXCSR
        savedMxcsr = _mm_getcsr();
        if (savedMxcsr != kMxcsr) _mm_setcsr(kMxcsr);
#endif
#if defined(__i386__) || defined(__x86_64__)
        __asm__ __volatile__("fnstcw %0" : "=m"(savedX87));
        if (savedX87 != kX87Control) {
            const unsigned short wanted = kX87Control;
            __asm__ __volatile__("fldcw %0" : : "m"(wanted));
        }
#endif
    }

    ~FloatEnvironment() {
#if defined(__i386__) || defined(__x86_64__)
        if (savedX87 != kX87Control) {
            // Clear anything our code raised before the host's mask returns.
            __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(savedX87));
        }
#endif
#if AMBRIX_HAS_MXCSR
        _mm_setcsr(savedMxcsr);
#endif
    }

    FloatEnvironment(const FloatEnvironment&) = delete;
    FloatEnvironment& operator=(const FloatEnvironment&) = delete;

private:
#if AMBRIX_HAS_MXCSR
    unsigned savedMxcsr = kMxcsr;
#endif
#if defined(__i386__) || defined(__x86_64__)
    unsigned short savedX87 = kX87Control;
#endif
};

}  // namespace platform
