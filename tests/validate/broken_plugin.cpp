// A stand-in VST 2.4 plug-in for the validator's tests: a plain stereo gain
// of one half with a small editor, correct in every way the validator looks
// at, unless faults are switched on. The environment variable
// AMBRIX_BROKEN_FAULTS, read when an instance is made, names them
// (comma-separated), each a bug real plug-ins have shipped with:
//
//   nan-after-double-open    a second effOpen re-runs its setup over live state: NaN output
//   crash-before-resume      processReplacing before effMainsChanged(1) reads a buffer made on
//                            resume
//   hang-on-suspend          effMainsChanged(0) while not resumed waits for audio that never
//                            comes
//   zero-frames-writes       a do-while sample loop: 0 frames still write one
//   simd-tail-overrun        four frames at a time, the last group whole: writes past odd blocks
//   huge-block-alloc         one buffer per announced frame, zeroed (capped at 400 MB)
//   huge-block-overflow      the buffer for the announced block counted in a 32-bit int, which
//                            wraps: the allocation fails unchecked and the first write crashes
//   huge-block-new           one buffer per announced frame from operator new, uncapped and
//                            zeroed: past the host's memory it throws, and nothing catches it
//   subnormal-tail           a single-precision smoothing filter left to decay into subnormals
//   nan-sticky               the same filter with no guard: one NaN in, NaN out for good
//   zero-rate-nan-sticky     a smoother designed from the rate goes NaN at 0 Hz and is not
//                            cleared on resume: NaN for good after a real rate
//   editor-close-crash       effEditClose with no editor open dereferences its null window record
//   rect-temporary           effEditGetRect hands back storage the next call reuses
//   window-leak              a second effEditOpen makes a second window, close destroys one
//   shared-window-class      (Windows) its editor's window class is registered under a fixed
//                            name with the host's module handle: a second copy of the
//                            library finds it taken and uses the first copy's window procedure
//   parameter-sends-message  (Windows) setParameter updates the editor window with
//                            SendMessage, which waits for the window's thread
//   thread-unsafe-parameters setParameter from another thread than the instance's corrupts it
//   torn-parameter           setParameter(0) stores its level in two steps, a raw figure 48000
//                            times too large first: an audio thread running meanwhile reads it
//   mxcsr-leak               processReplacing sets MXCSR to its own liking and leaves it so
//   x87-single-precision     every call cuts the x87 precision to 24 bits, as a graphics
//                            library set up without preserving the state does, and leaves it so
//
// The same variable names ways of behaving that are not faults, which real
// plug-ins show and the validator must pass:
//
//   loud-order-dependent     the gain is 10000 times the value last set, whichever parameter it
//                            went to: loud on one thread, and dependent on the order of arrival
//   zero-rate-nan            the rate-designed smoother goes NaN at 0 Hz, and resume clears it
//   huge-block-new-caught    huge-block-new's buffer, with the std::bad_alloc caught: it goes
//                            on without the buffer
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "vst/aeffect.h"

#if defined(_WIN32)
#include <windows.h>
#define BROKEN_EXPORT extern "C" __declspec(dllexport)
#else
#define BROKEN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define BROKEN_HAS_X86 1
#else
#define BROKEN_HAS_X86 0
#endif

namespace {

enum Fault : unsigned {
    kNanAfterDoubleOpen = 1u << 0,
    kCrashBeforeResume = 1u << 1,
    kHangOnSuspend = 1u << 2,
    kZeroFramesWrites = 1u << 3,
    kSimdTailOverrun = 1u << 4,
    kHugeBlockAlloc = 1u << 5,
    kSubnormalTail = 1u << 6,
    kNanSticky = 1u << 7,
    kEditorCloseCrash = 1u << 8,
    kRectTemporary = 1u << 9,
    kWindowLeak = 1u << 10,
    kThreadUnsafeParameters = 1u << 11,
    kMxcsrLeak = 1u << 12,
    kX87Single = 1u << 13,
    kSharedWindowClass = 1u << 14,
    kParameterSendsMessage = 1u << 15,
    kHugeBlockOverflow = 1u << 16,
    kHugeBlockNew = 1u << 17,
    kZeroRateNanSticky = 1u << 18,
    kTornParameter = 1u << 19,
    kLoudOrderDependent = 1u << 20,
    kZeroRateNan = 1u << 21,
    kHugeBlockNewCaught = 1u << 22,
};

struct FaultName {
    const char* name;
    Fault fault;
};
constexpr FaultName kFaultNames[] = {
    {"nan-after-double-open", kNanAfterDoubleOpen},
    {"crash-before-resume", kCrashBeforeResume},
    {"hang-on-suspend", kHangOnSuspend},
    {"zero-frames-writes", kZeroFramesWrites},
    {"simd-tail-overrun", kSimdTailOverrun},
    {"huge-block-alloc", kHugeBlockAlloc},
    {"subnormal-tail", kSubnormalTail},
    {"nan-sticky", kNanSticky},
    {"editor-close-crash", kEditorCloseCrash},
    {"rect-temporary", kRectTemporary},
    {"window-leak", kWindowLeak},
    {"thread-unsafe-parameters", kThreadUnsafeParameters},
    {"mxcsr-leak", kMxcsrLeak},
    {"x87-single-precision", kX87Single},
    {"shared-window-class", kSharedWindowClass},
    {"parameter-sends-message", kParameterSendsMessage},
    {"huge-block-overflow", kHugeBlockOverflow},
    {"huge-block-new", kHugeBlockNew},
    {"zero-rate-nan-sticky", kZeroRateNanSticky},
    {"torn-parameter", kTornParameter},
    {"loud-order-dependent", kLoudOrderDependent},
    {"zero-rate-nan", kZeroRateNan},
    {"huge-block-new-caught", kHugeBlockNewCaught},
};

unsigned faultsFromEnvironment() {
    const char* text = std::getenv("AMBRIX_BROKEN_FAULTS");
    if (!text) return 0;
    const std::string list = std::string(",") + text + ",";
    unsigned faults = 0;
    for (const FaultName& f : kFaultNames)
        if (list.find(std::string(",") + f.name + ",") != std::string::npos) faults |= f.fault;
    return faults;
}

constexpr int kChannels = 2;
constexpr int kParameters = 2;
constexpr float kGain = 0.5f;
constexpr std::size_t kHugeAllocCap = 400u << 20;
// torn-parameter's first step: the level as a raw figure, as if in samples at 48 kHz.
constexpr float kTornScale = 48000.0f;
constexpr float kLoudGain = 10000.0f;
// The rate-designed smoother's time constant, seconds.
constexpr float kSmootherSeconds = 0.01f;
constexpr vst::ERect kEditorRect = {0, 0, 120, 200};

struct Editor {
    bool open = false;
    vst::ERect* rect = nullptr;  // the record's own storage, or a reused one
#if defined(_WIN32)
    HWND window = nullptr;
#endif
};

struct BrokenPlugin {
    vst::AEffect effect;
    vst::HostCallback host;
    unsigned faults;
    std::thread::id owner;
    bool opened = false;
    bool resumed = false;
    float parameters[kParameters] = {0.5f, 0.5f};
    float* resumeBuffer = nullptr;  // made on resume, what crash-before-resume reads
    unsigned char* blockBuffer = nullptr;
    float smoothing[kChannels] = {0.0f, 0.0f};
    float* hugeBuffer = nullptr;  // huge-block-overflow and huge-block-new
    float smootherStep = 1.0f / (kSmootherSeconds * 44100.0f);  // from the rate
    float rateSmoothed[kChannels] = {0.0f, 0.0f};
    std::atomic<float> level{kGain};      // torn-parameter
    std::atomic<float> lastValue{kGain / kLoudGain};  // loud-order-dependent: quiet until set
    bool poisoned = false;
    Editor editor;
    vst::ERect ownRect = kEditorRect;
    vst::ERect scratchRect = kEditorRect;  // rect-temporary: cleared on the next call

    bool has(Fault f) const { return (faults & f) != 0; }
};

BrokenPlugin* self(vst::AEffect* e) { return static_cast<BrokenPlugin*>(e->object); }

void leaveX87Single(const BrokenPlugin& p) {
#if BROKEN_HAS_X86
    if (p.has(kX87Single)) {
        unsigned short cw;
        __asm__ __volatile__("fnstcw %0" : "=m"(cw));
        cw = static_cast<unsigned short>(cw & ~0x0300u);
        __asm__ __volatile__("fldcw %0" : : "m"(cw));
    }
#else
    (void)p;
#endif
}

#if defined(_WIN32)
LRESULT CALLBACK editorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

constexpr const char* kSharedClassName = "BrokenStandInEditor";

HWND makeEditorWindow(const BrokenPlugin& p, HWND parent) {
    if (!p.has(kSharedWindowClass))
        return CreateWindowExA(0, "STATIC", "broken", WS_CHILD | WS_VISIBLE, 0, 0,
                               kEditorRect.right, kEditorRect.bottom, parent, nullptr, nullptr,
                               nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = editorProcedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kSharedClassName;
    RegisterClassA(&wc);  // a second copy fails here and goes on with the first one's class
    return CreateWindowExA(0, kSharedClassName, "broken", WS_CHILD | WS_VISIBLE, 0, 0,
                           kEditorRect.right, kEditorRect.bottom, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
#endif

void editorOpen(BrokenPlugin& p, void* parent) {
#if defined(_WIN32)
    if (p.editor.window && !p.has(kWindowLeak)) DestroyWindow(p.editor.window);
    p.editor.window = nullptr;
    if (parent) p.editor.window = makeEditorWindow(p, static_cast<HWND>(parent));
#else
    (void)parent;
#endif
    p.editor.open = true;
    p.editor.rect = &p.ownRect;
}

void editorClose(BrokenPlugin& p) {
    if (!p.editor.open && p.has(kEditorCloseCrash)) {
        volatile int* record = nullptr;
        *record = 0;
    }
#if defined(_WIN32)
    if (p.editor.window) DestroyWindow(p.editor.window);
    p.editor.window = nullptr;
#endif
    p.editor.open = false;
}

vst::intptr VST_CALL dispatch(vst::AEffect* e, vst::int32 opcode, vst::int32 index,
                              vst::intptr value, void* ptr, float opt) {
    BrokenPlugin& p = *self(e);
    if (p.has(kRectTemporary)) std::memset(&p.scratchRect, 0, sizeof(p.scratchRect));
    vst::intptr result = 0;
    switch (opcode) {
        case vst::effOpen:
            if (p.opened && p.has(kNanAfterDoubleOpen))
                p.smoothing[0] = p.smoothing[1] = std::nanf("");
            p.opened = true;
            break;
        case vst::effClose:
            if (p.editor.open) editorClose(p);
            delete[] p.resumeBuffer;
            delete[] p.blockBuffer;
            if (p.has(kHugeBlockNew) || p.has(kHugeBlockNewCaught)) delete[] p.hugeBuffer;
            else std::free(p.hugeBuffer);
            delete &p;
            return 1;
        case vst::effSetSampleRate:
            p.smootherStep = 1.0f / (kSmootherSeconds * opt);  // infinite at 0 Hz
            break;
        case vst::effSetBlockSize:
            delete[] p.blockBuffer;
            p.blockBuffer = nullptr;
            if (p.has(kHugeBlockOverflow) && value > 0) {
                std::free(p.hugeBuffer);
                const int samples = static_cast<int>(static_cast<unsigned>(value) * kChannels);
                p.hugeBuffer = static_cast<float*>(std::malloc(samples * sizeof(float)));
                p.hugeBuffer[0] = 0.0f;
            }
            if ((p.has(kHugeBlockNew) || p.has(kHugeBlockNewCaught)) && value > 0) {
                delete[] p.hugeBuffer;
                p.hugeBuffer = nullptr;
                const std::size_t samples = static_cast<std::size_t>(value) * kChannels;
                if (p.has(kHugeBlockNew)) {
                    p.hugeBuffer = new float[samples]();
                } else {
                    try {
                        p.hugeBuffer = new float[samples]();
                    } catch (const std::bad_alloc&) {
                    }
                }
            }
            if (p.has(kHugeBlockAlloc) && value > 0) {
                const std::size_t bytes =
                    static_cast<std::size_t>(value) * sizeof(float) * kChannels;
                const std::size_t size = bytes < kHugeAllocCap ? bytes : kHugeAllocCap;
                p.blockBuffer = new (std::nothrow) unsigned char[size];
                if (p.blockBuffer) std::memset(p.blockBuffer, 0, size);
            }
            break;
        case vst::effMainsChanged:
            if (value) {
                if (!p.resumeBuffer) p.resumeBuffer = new float[kChannels]();
                if (!p.has(kZeroRateNanSticky)) p.rateSmoothed[0] = p.rateSmoothed[1] = 0.0f;
                p.resumed = true;
            } else {
                if (!p.resumed && p.has(kHangOnSuspend))
                    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                p.resumed = false;
            }
            break;
        case vst::effEditGetRect:
            if (ptr) {
                if (p.has(kRectTemporary)) {
                    p.scratchRect = kEditorRect;
                    *static_cast<vst::ERect**>(ptr) = &p.scratchRect;
                } else {
                    *static_cast<vst::ERect**>(ptr) = &p.ownRect;
                }
                result = 1;
            }
            break;
        case vst::effEditOpen:
            editorOpen(p, ptr);
            result = 1;
            break;
        case vst::effEditClose:
            editorClose(p);
            break;
        case vst::effGetEffectName:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Broken");
            result = 1;
            break;
        case vst::effGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Ambrix tests");
            result = 1;
            break;
        case vst::effGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Broken stand-in");
            result = 1;
            break;
        case vst::effGetParamDisplay:
            if (ptr)
                std::strcpy(static_cast<char*>(ptr),
                            index >= 0 && index < kParameters ? "0.5" : "");
            break;
        case vst::effGetVstVersion:
            result = vst::kVstVersion;
            break;
        default:
            break;
    }
    leaveX87Single(p);
    return result;
}

void VST_CALL setParameter(vst::AEffect* e, vst::int32 index, float value) {
    BrokenPlugin& p = *self(e);
    if (p.has(kThreadUnsafeParameters) && std::this_thread::get_id() != p.owner) p.poisoned = true;
    if (index >= 0 && index < kParameters) p.parameters[index] = value;
    if (p.has(kTornParameter) && index == 0) {
        p.level.store(value * kTornScale, std::memory_order_relaxed);
        // Between the two stores the conversion waits, as for a lock or an
        // allocation: an audio thread runs meanwhile even on the same core.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p.level.store(value * kGain, std::memory_order_relaxed);
    }
    p.lastValue.store(value, std::memory_order_relaxed);
#if defined(_WIN32)
    if (p.has(kParameterSendsMessage) && p.editor.window)
        SendMessageA(p.editor.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("changed"));
#endif
    leaveX87Single(p);
}

float VST_CALL getParameter(vst::AEffect* e, vst::int32 index) {
    BrokenPlugin& p = *self(e);
    leaveX87Single(p);
    return index >= 0 && index < kParameters ? p.parameters[index] : 0.0f;
}

void VST_CALL processReplacing(vst::AEffect* e, float** inputs, float** outputs,
                               vst::int32 frames) {
    BrokenPlugin& p = *self(e);
    if (p.has(kCrashBeforeResume)) p.smoothing[0] += p.resumeBuffer[0];
#if BROKEN_HAS_X86
    if (p.has(kMxcsrLeak)) _mm_setcsr(0x1F80);
#endif
    const bool filtered = p.has(kSubnormalTail) || p.has(kNanSticky);
    // How many frames the loop touches: the bugs are in the loop's bounds.
    vst::int32 touched = frames;
    if (p.has(kZeroFramesWrites) && frames == 0) touched = 1;
    if (p.has(kSimdTailOverrun)) touched = (frames + 3) / 4 * 4;
    for (int c = 0; c < kChannels; ++c) {
        for (vst::int32 n = 0; n < touched; ++n) {
            const float x = n < frames ? inputs[c][n] : 0.0f;
            float y = kGain * x;
            if (filtered) {
                // Smoothing in single precision. subnormal-tail guards against
                // NaN but lets the state decay into subnormals (0.9 times the
                // smallest one rounds back to it: it never reaches zero);
                // nan-sticky flushes small states but lets NaN in.
                float& s = p.smoothing[c];
                if (p.has(kSubnormalTail)) {
                    s = 0.1f * (std::isfinite(x) ? x : 0.0f) + 0.9f * s;
                } else {
                    s = 0.1f * x + 0.9f * s;
                    if (std::fabs(s) < 1e-30f) s = 0.0f;
                }
                y = s;
            } else if (!std::isfinite(p.smoothing[c])) {
                y = p.smoothing[c];
            }
            if (p.has(kTornParameter)) y = x * p.level.load(std::memory_order_relaxed);
            if (p.has(kLoudOrderDependent))
                y = x * kLoudGain * p.lastValue.load(std::memory_order_relaxed);
            if (p.has(kZeroRateNan) || p.has(kZeroRateNanSticky)) {
                // Guarded against NaN input and subnormals; not against its
                // own step, infinite at 0 Hz.
                float& s = p.rateSmoothed[c];
                s += p.smootherStep * ((std::isfinite(x) ? x : 0.0f) - s);
                if (std::fabs(s) < 1e-30f) s = 0.0f;
                y = s;
            }
            if (p.poisoned) y = std::nanf("");
            outputs[c][n] = y;
        }
    }
    leaveX87Single(p);
}

void VST_CALL process(vst::AEffect*, float**, float**, vst::int32) {}

}  // namespace

BROKEN_EXPORT vst::AEffect* VST_CALL VSTPluginMain(vst::HostCallback host) {
    if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* p = new (std::nothrow) BrokenPlugin();
    if (!p) return nullptr;
    std::memset(&p->effect, 0, sizeof(p->effect));
    p->host = host;
    p->faults = faultsFromEnvironment();
    p->owner = std::this_thread::get_id();
    vst::AEffect& e = p->effect;
    e.magic = vst::kEffectMagic;
    e.dispatcher = dispatch;
    e.process = process;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 1;
    e.numParams = kParameters;
    e.numInputs = kChannels;
    e.numOutputs = kChannels;
    e.flags = vst::effFlagsCanReplacing | vst::effFlagsHasEditor;
    e.ioRatio = 1.0f;
    e.object = p;
    e.uniqueID = vst::fourCC('B', 'r', 'k', 'n');
    e.version = 1;
    e.processReplacing = processReplacing;
    leaveX87Single(*p);
    return &e;
}
