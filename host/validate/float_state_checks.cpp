// Floating-point state: whole sessions run in the state a host may leave
// (flush-to-zero, each rounding mode, x87 precision cut to 24 bits, unmasked
// exceptions); every call must hand it back, and the output stay finite.
#include <vector>

#include "host/validate/check_support.h"

namespace host::validate {

namespace {

enum class HostFloat {
    kDefault,
    kFlushToZero,
    kRoundDown,
    kRoundUp,
    kRoundTowardZero,
    kX87Single,
    kUnmasked
};

FloatState hostFloatState(HostFloat kind, FloatState own) {
    FloatState s = own;
    auto round = [&s](unsigned mode) {
        s.mxcsr = (s.mxcsr & ~(3u << kMxcsrRoundShift)) | (mode << kMxcsrRoundShift);
        s.x87 = static_cast<unsigned short>((s.x87 & ~0x0C00u) | (mode << 10));
    };
    switch (kind) {
        case HostFloat::kDefault:
            break;
        case HostFloat::kFlushToZero:
            s.mxcsr |= kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
            break;
        case HostFloat::kRoundDown:
            round(kRoundDown);
            break;
        case HostFloat::kRoundUp:
            round(kRoundUp);
            break;
        case HostFloat::kRoundTowardZero:
            round(kRoundTowardZero);
            break;
        case HostFloat::kX87Single:
            s.x87 = static_cast<unsigned short>((s.x87 & ~kX87PrecisionBits) | kX87Precision24);
            break;
        case HostFloat::kUnmasked:
            // Invalid operation, division by zero and overflow trap; underflow,
            // inexact and denormal results stay masked, as no real host traps them.
            s.mxcsr &= ~(kMxcsrMaskInvalid | kMxcsrMaskZeroDivide | kMxcsrMaskOverflow);
            s.x87 = static_cast<unsigned short>(
                s.x87 & ~(kX87MaskInvalid | kX87MaskZeroDivide | kX87MaskOverflow));
            break;
    }
    return s;
}

// A whole session in the host's state: every call must hand it back, and the
// output must stay finite. Every parameter is moved once while audio runs,
// so that work done on a change (filter designs) runs in that state too.
void floatStateSession(CheckContext& c, HostFloat kind) {
#if !VALIDATE_HAS_FLOAT_STATE
    Session none(c);
    none.skip("no x86 floating-point state on this processor");
#endif
    const FloatState state = hostFloatState(kind, currentFloatState());
    Session s(c, state);
    s.announce("host floating-point state from here on: " + describe(state));
    s.start();
    s.processFor(0.25);
    std::vector<char> text(512);
    const int n = s.parameters() < 64 ? s.parameters() : 64;
    for (int i = 0; i < n; ++i) {
        const float was = s.getParameter(i);
        s.setParameter(i, was < 0.5f ? 1.0f : 0.0f);
        s.process(kBlockSize);
        s.dispatch(vst::effGetParamDisplay, i, 0, text.data());
        s.setParameter(i, was);
        s.process(kBlockSize);
    }
    s.processFor(0.25);
    s.suspend();
    finish(s);
}

void floatDefault(CheckContext& c) { floatStateSession(c, HostFloat::kDefault); }
void floatFlushToZero(CheckContext& c) { floatStateSession(c, HostFloat::kFlushToZero); }
void floatRoundDown(CheckContext& c) { floatStateSession(c, HostFloat::kRoundDown); }
void floatRoundUp(CheckContext& c) { floatStateSession(c, HostFloat::kRoundUp); }
void floatRoundTowardZero(CheckContext& c) { floatStateSession(c, HostFloat::kRoundTowardZero); }
void floatX87Single(CheckContext& c) { floatStateSession(c, HostFloat::kX87Single); }
void floatUnmasked(CheckContext& c) { floatStateSession(c, HostFloat::kUnmasked); }

}  // namespace

std::vector<Check> floatStateChecks() {
    return {
        {"float-state-default", "the validator's own floating-point state is handed back",
         floatDefault},
        {"float-state-flush-to-zero", "host left flush-to-zero and denormals-are-zero on",
         floatFlushToZero},
        {"float-state-round-down", "host left rounding toward -infinity", floatRoundDown},
        {"float-state-round-up", "host left rounding toward +infinity", floatRoundUp},
        {"float-state-round-toward-zero", "host left rounding toward zero", floatRoundTowardZero},
        {"float-state-x87-24-bit", "host left the x87 precision at 24 bits", floatX87Single},
        {"float-state-exceptions-unmasked",
         "host left invalid, divide-by-zero and overflow exceptions unmasked", floatUnmasked},
    };
}

}  // namespace host::validate
