// Host-call fuzzer: libFuzzer turns each input into a sequence of host calls
// on the plug-in, built from its own sources with AddressSanitizer and
// UndefinedBehaviorSanitizer, and entered through VSTPluginMain as a host
// would. Any sanitizer report, crash or broken promise below ends the run
// (__builtin_trap after a line on stderr saying which).
//
// Input format: a stream of operations, each an opcode byte (taken modulo
// the number of operations) and its operands; a stream that runs out reads
// zeros.
//   dispatch      opcode (int8; -128 means an int32 follows), index (int32),
//                 value (int64), pointer mode (byte), opt (float bits)
//   setParameter  index selector, value selector (raw bits when past the table)
//   getParameter  index selector
//   process       frames selector, input kind, channel layout, noise seed
//   sampleRate    selector (raw float bits when past the table)
//   blockSize     selector (raw int32 when past the table)
//   mains         byte: bit 0 resume / suspend
//   reopen        byte: bit 0 also sends effOpen
//   program       int8 program number (-128: an int32 follows)
//
// Promises checked after every call:
// - processReplacing: with the plug-in enabled, every output sample the
//   plug-in must write (the first channel, and the second when both second
//   pointers are given) is written, finite, and within +-kOutputBound;
//   bypassed, the outputs are the inputs bit for bit. Nothing is written past
//   the block.
// - Text replies into buffers of exactly the interface's size are either left
//   untouched or terminated inside the buffer (overruns are ASan's to find).
// - getParameter returns the value stored, or 0 for an unknown index.
//
// Limits per input keep one input to well under a second: at most
// kFrameBudget frames processed, kRebuildBudget re-creations and
// kRateBudget sample-rate changes (each redesigns every filter).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "shell/amp_plugin.h"
#include "shell/program_bank.h"
#include "vst/aeffect.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback audioMaster);

namespace {

// The largest output magnitude the plug-in can produce while enabled. The
// engine clamps its running-rate output to +-1 (block_chain::output). At 1x
// that is the output; at 16x the decimator (80-tap FIR, then the half-band
// allpass pair) filters the clamped signal, and the sum of the magnitudes of
// its impulse response is 3.4947 (all 16 input phases, computed once from
// the published taps; DC gain 1.0001), so no input can drive it past that.
constexpr double kOutputBound = 3.5;

constexpr int kMaxFrames = 8192;
constexpr int kGuardFrames = 16;
constexpr std::int64_t kFrameBudget = 64 * 1024;
constexpr int kRebuildBudget = 2;
constexpr int kRateBudget = 4;
constexpr std::size_t kPointerBufferSize = 4096;
constexpr std::uint32_t kUnwrittenBits = 0x7FC0DEADu;
constexpr unsigned char kTextFill = 0x7f;

[[noreturn]] void broken(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "host-call-fuzzer: broken promise: %s (%lld, %lld)\n", what, a, b);
    std::fflush(stderr);
    __builtin_trap();
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool done() const { return at >= size; }
    template <typename T>
    T take() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && at < size; ++i) bytes[i] = data[at++];
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    std::uint8_t byte() { return take<std::uint8_t>(); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

float floatFromBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

std::uint32_t bitsOfFloat(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Values worth trying first; a selector past the end of a table reads raw bits.
constexpr float kParameterValues[] = {
    0.0f,  1.0f, 0.5f,  0.25f,  0.75f,  0.49999997f,   0.50000006f, 0.33333334f, 0.6666667f, -0.0f,
    -1.0f, 2.0f, 1e30f, -1e30f, 1e-40f, 3.4028235e38f, INFINITY,    -INFINITY,   NAN,        -NAN,
};
constexpr std::int32_t kParameterIndices[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12, 13, 100, INT32_MIN, INT32_MAX,
};
constexpr float kSampleRates[] = {
    44100.0f, 48000.0f, 96000.0f, 88200.0f,  192000.0f, 22050.0f, 8000.0f,       11025.0f, 12799.0f,
    12800.0f, 1.0f,     0.0f,     -44100.0f, 1e-30f,    1e30f,    3.4028235e38f, INFINITY, NAN,
};
constexpr std::int32_t kBlockSizes[] = {
    0, 1, 2, 64, 255, 256, 257, 512, 1024, 4096, 8192, -1, INT32_MIN, 100000, INT32_MAX,
};

struct Host {
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 1024;
};
Host host;

vst::intptr VST_CALL hostCallback(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*,
                                  float) {
    switch (opcode) {
        case vst::audioMasterVersion:
            return vst::kVstVersion;
        case vst::audioMasterGetSampleRate:
            return static_cast<vst::intptr>(
                host.sampleRate > 0 && host.sampleRate < 1e9f ? host.sampleRate : 0);
        case vst::audioMasterGetBlockSize:
            return host.blockSize;
        default:
            return 0;
    }
}

// The program bank as the library starts with it: every input begins there,
// so that a crash replays from its input alone.
ambrix::ProgramRecord pristineBank[ambrix::kNumPrograms];

// Text opcodes and the buffer size the interface gives them (terminator
// included); 0 for any other opcode.
std::size_t textReplySize(vst::int32 opcode) {
    switch (opcode) {
        case vst::effGetParamLabel:
        case vst::effGetParamDisplay:
        case vst::effGetParamName:
            return vst::kMaxParamStrLen + 1;
        case vst::effGetProgramName:
        case vst::effGetProgramNameIndexed:
            return vst::kMaxProgNameLen + 1;
        case vst::effGetEffectName:
            return vst::kMaxEffectNameLen + 1;
        case vst::effGetVendorString:
            return vst::kMaxVendorStrLen + 1;
        case vst::effGetProductString:
            return vst::kMaxProductStrLen + 1;
        default:
            return 0;
    }
}

// Opcodes whose ptr (or value) is a structure with pointers or counts in
// it: a host hands these a zeroed structure or null, never random bytes.
bool takesStructure(vst::int32 opcode) {
    switch (opcode) {
        case vst::effEditGetRect:
        case vst::effGetChunk:
        case vst::effSetChunk:
        case vst::effProcessEvents:
        case vst::effGetInputProperties:
        case vst::effGetOutputProperties:
        case vst::effOfflineNotify:
        case vst::effOfflinePrepare:
        case vst::effOfflineRun:
        case vst::effProcessVarIo:
        case vst::effSetSpeakerArrangement:
        case vst::effGetParameterProperties:
        case vst::effGetMidiProgramName:
        case vst::effGetCurrentMidiProgram:
        case vst::effGetMidiProgramCategory:
        case vst::effGetMidiKeyName:
        case vst::effGetSpeakerArrangement:
        case vst::effEditOpen:  // a window handle; there is no window system here
            return true;
        default:
            return false;
    }
}

// Opcodes whose value is a pointer (or a byte count of ptr).
bool valueIsPointer(vst::int32 opcode) {
    return opcode == vst::effGetSpeakerArrangement || opcode == vst::effSetSpeakerArrangement;
}

class Session {
public:
    Session() {
        inputs.assign(2, std::vector<float>(kMaxFrames + kGuardFrames));
        outputs.assign(2, std::vector<float>(kMaxFrames + kGuardFrames));
        host = Host{};
        create(true);
    }
    ~Session() { close(); }

    void run(Reader& in) {
        while (!in.done()) {
            switch (in.byte() % 9) {
                case 0:
                    dispatch(in);
                    break;
                case 1:
                    setParameter(in);
                    break;
                case 2:
                    getParameter(in);
                    break;
                case 3:
                    process(in);
                    break;
                case 4:
                    sampleRate(in);
                    break;
                case 5:
                    blockSize(in);
                    break;
                case 6:
                    call(vst::effMainsChanged, 0, in.byte() & 1, nullptr, 0.0f);
                    break;
                case 7:
                    reopen(in.byte() & 1);
                    break;
                case 8:
                    program(in);
                    break;
            }
        }
    }

private:
    void create(bool open) {
        effect = VSTPluginMain(hostCallback);
        if (!effect) broken("VSTPluginMain refused a 2.4 host");
        if (effect->magic != vst::kEffectMagic) broken("record without the VST magic");
        if (open) call(vst::effOpen, 0, 0, nullptr, 0.0f);
    }

    void close() {
        if (!effect) return;
        effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
        effect = nullptr;
    }

    void reopen(bool open) {
        if (rebuilds >= kRebuildBudget) return;
        ++rebuilds;
        close();
        create(open);
    }

    ambrix::AmpPlugin& plugin() {
        return *static_cast<ambrix::AmpPlugin*>(static_cast<vst::AudioEffect*>(effect->object));
    }

    vst::intptr call(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
        if (opcode == vst::effSetSampleRate) {
            if (rateChanges >= kRateBudget) return 0;
            ++rateChanges;
            host.sampleRate = opt;
        }
        if (opcode == vst::effSetBlockSize) host.blockSize = static_cast<std::int32_t>(value);
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    void dispatch(Reader& in) {
        vst::int32 opcode = in.take<std::int8_t>();
        if (opcode == -128) opcode = in.take<std::int32_t>();
        const vst::int32 index = in.take<std::int32_t>();
        vst::intptr value = static_cast<vst::intptr>(in.take<std::int64_t>());
        const std::uint8_t mode = in.byte();
        const float opt = floatFromBits(in.take<std::uint32_t>());
        if (opcode == vst::effClose) {
            reopen(true);
            return;
        }
        const std::size_t textSize = textReplySize(opcode);
        const bool structure = takesStructure(opcode);
        // Pointer modes: 0 null; 1 a buffer of exactly the interface's text
        // size (text replies only); 2 a large zeroed buffer; 3 large, random
        // bytes, terminated at a position from the mode byte (not for
        // structures).
        std::vector<unsigned char> buffer;
        int pointerMode = mode % 4;
        if (pointerMode == 1 && textSize == 0) pointerMode = 2;
        if (pointerMode == 3 && structure) pointerMode = 2;
        if (pointerMode == 1) buffer.assign(textSize, kTextFill);
        if (pointerMode == 2) buffer.assign(kPointerBufferSize, 0);
        if (pointerMode == 3) {
            buffer.resize(kPointerBufferSize);
            std::uint32_t state = mode * 2654435761u + 1u;
            for (unsigned char& b : buffer)
                b = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
            buffer[(mode * 37u) % kPointerBufferSize] = 0;
            buffer.back() = 0;
        }
        std::vector<unsigned char> valueTarget;
        if (valueIsPointer(opcode)) {
            valueTarget.assign(kPointerBufferSize, 0);
            value = (value & 1) ? reinterpret_cast<vst::intptr>(valueTarget.data()) : 0;
        }
        if (opcode == vst::effSetChunk && value > static_cast<vst::intptr>(buffer.size()))
            value = static_cast<vst::intptr>(buffer.size());
        void* ptr = buffer.empty() ? nullptr : buffer.data();
        call(opcode, index, value, ptr, opt);
        if (pointerMode == 1) {
            const bool untouched = std::all_of(buffer.begin(), buffer.end(),
                                               [](unsigned char c) { return c == kTextFill; });
            if (!untouched && !std::memchr(buffer.data(), 0, buffer.size()))
                broken("text reply without a terminator inside the interface's size", opcode,
                       index);
        }
    }

    static std::int32_t parameterIndex(Reader& in) {
        const std::uint8_t s = in.byte();
        constexpr std::size_t n = sizeof(kParameterIndices) / sizeof(kParameterIndices[0]);
        return s < n ? kParameterIndices[s]
                     : (s < 200 ? static_cast<std::int32_t>(s % ambrix::kNumParams)
                                : in.take<std::int32_t>());
    }

    void setParameter(Reader& in) {
        const std::int32_t index = parameterIndex(in);
        const std::uint8_t s = in.byte();
        constexpr std::size_t n = sizeof(kParameterValues) / sizeof(kParameterValues[0]);
        const float value = s < n ? kParameterValues[s] : floatFromBits(in.take<std::uint32_t>());
        effect->setParameter(effect, index, value);
        const bool known = index >= 0 && index < ambrix::kNumParams;
        const float back = effect->getParameter(effect, index);
        if (known ? bitsOfFloat(back) != bitsOfFloat(value) : back != 0.0f)
            broken("getParameter does not return what setParameter stored", index,
                   bitsOfFloat(back));
    }

    void getParameter(Reader& in) {
        const std::int32_t index = parameterIndex(in);
        const float v = effect->getParameter(effect, index);
        if (!(index >= 0 && index < ambrix::kNumParams) && v != 0.0f)
            broken("getParameter of an unknown index is not 0", index);
    }

    void sampleRate(Reader& in) {
        const std::uint8_t s = in.byte();
        constexpr std::size_t n = sizeof(kSampleRates) / sizeof(kSampleRates[0]);
        const float rate = s < n ? kSampleRates[s] : floatFromBits(in.take<std::uint32_t>());
        call(vst::effSetSampleRate, 0, 0, nullptr, rate);
    }

    void blockSize(Reader& in) {
        const std::uint8_t s = in.byte();
        constexpr std::size_t n = sizeof(kBlockSizes) / sizeof(kBlockSizes[0]);
        const std::int32_t frames = s < n ? kBlockSizes[s] : in.take<std::int32_t>();
        call(vst::effSetBlockSize, 0, frames, nullptr, 0.0f);
    }

    void program(Reader& in) {
        vst::int32 number = in.take<std::int8_t>();
        if (number == -128) number = in.take<std::int32_t>();
        call(vst::effSetProgram, 0, number, nullptr, 0.0f);
    }

    int framesFor(std::uint8_t s, Reader& in) const {
        const int announced =
            host.blockSize > 0 && host.blockSize <= kMaxFrames ? host.blockSize : 512;
        switch (s % 16) {
            case 0:
                return 0;
            case 1:
                return 1;
            case 2:
                return 2;
            case 3:
                return 3;
            case 4:
                return 7;
            case 5:
                return 64;
            case 6:
                return 255;
            case 7:
                return 256;
            case 8:
                return 257;
            case 9:
                return 512;
            case 10:
                return announced;
            case 11:
                return announced - 1 > 0 ? announced - 1 : 0;
            case 12:
                return announced + 1 <= kMaxFrames ? announced + 1
                                                   : kMaxFrames;  // past the announced size
            case 13:
                return announced * 2 <= kMaxFrames ? announced * 2 : kMaxFrames;
            case 14:
                return kMaxFrames;
            default:
                return in.take<std::uint16_t>() % (kMaxFrames + 1);
        }
    }

    // Input kinds: silence, a sine, random bit patterns, NaN, infinities,
    // +-1e30, subnormals, and a per-sample mixture of all of them.
    void fillInput(std::vector<float>& channel, int frames, std::uint8_t kind, std::uint32_t seed,
                   int c) {
        std::uint32_t state = seed * 2246822519u + static_cast<std::uint32_t>(c) + 1u;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (int n = 0; n < frames; ++n) {
            float v = 0.0f;
            switch (kind % 8) {
                case 0:
                    v = 0.0f;
                    break;
                case 1:
                    v = static_cast<float>(0.8 * std::sin(0.05 * (position + n) + c));
                    break;
                case 2:
                    v = floatFromBits(next());
                    break;
                case 3:
                    v = NAN;
                    break;
                case 4:
                    v = (n & 1) ? INFINITY : -INFINITY;
                    break;
                case 5:
                    v = (n & 1) ? 1e30f : -1e30f;
                    break;
                case 6:
                    v = floatFromBits(next() & 0x807FFFFFu);
                    break;
                default: {
                    static constexpr float kMix[] = {NAN,    INFINITY, -INFINITY, 1e30f, -1e30f,
                                                     1e-40f, 0.0f,     1.0f,      -1.0f, 0.3f};
                    const std::uint32_t r = next();
                    v = (r >> 28) < 10 ? kMix[r >> 28] : floatFromBits(r);
                    break;
                }
            }
            channel[n] = v;
        }
    }

    void process(Reader& in) {
        const int frames = framesFor(in.byte(), in);
        const std::uint8_t kind = in.byte();
        const std::uint8_t layout = in.byte();
        const std::uint32_t seed = in.byte();
        if (framesProcessed + frames > kFrameBudget) return;
        framesProcessed += frames;

        // Layout bits: 0 no second input, 1 no second output, 2 in place,
        // 3 (rarely, with 4) a null first channel, which the plug-in must
        // survive without processing.
        const bool secondIn = !(layout & 1), secondOut = !(layout & 2);
        const bool inPlace = (layout & 4) != 0;
        const bool nullFirst = (layout & 24) == 24;
        for (int c = 0; c < 2; ++c) {
            fillInput(inputs[c], frames, kind, seed, c);
            if (inPlace) {
                std::copy(inputs[c].begin(), inputs[c].begin() + frames, outputs[c].begin());
                std::fill(outputs[c].begin() + frames, outputs[c].end(),
                          floatFromBits(kUnwrittenBits));
            } else {
                std::fill(outputs[c].begin(), outputs[c].end(), floatFromBits(kUnwrittenBits));
            }
        }
        float* inPointers[2] = {
            inPlace ? outputs[0].data() : inputs[0].data(),
            secondIn ? (inPlace ? outputs[1].data() : inputs[1].data()) : nullptr};
        float* outPointers[2] = {outputs[0].data(), secondOut ? outputs[1].data() : nullptr};
        if (nullFirst) inPointers[0] = nullptr;
        effect->processReplacing(effect, inPointers, outPointers, frames);
        position += frames;
        if (nullFirst) return;

        const bool enabled = plugin().isEnabled();
        const int written = (secondIn && secondOut) ? 2 : 1;
        for (int c = 0; c < 2; ++c) {
            if (c == 1 && !secondOut) break;
            for (int n = frames; n < frames + kGuardFrames; ++n)
                if (bitsOfFloat(outputs[c][n]) != kUnwrittenBits)
                    broken("wrote past the block", c, n);
            if (c >= written) continue;
            for (int n = 0; n < frames; ++n) {
                const float y = outputs[c][n];
                if (!enabled) {
                    // Bypassed: the host's input, untouched (in place, it never moved).
                    if (!inPlace && bitsOfFloat(y) != bitsOfFloat(inputs[c][n]))
                        broken("bypass changed the signal", c, n);
                    continue;
                }
                if (bitsOfFloat(y) == kUnwrittenBits) broken("output sample left unwritten", c, n);
                if (!std::isfinite(y)) broken("output sample not finite", c, n);
                if (std::fabs(y) > kOutputBound) broken("output sample beyond the bound", c, n);
            }
        }
    }

    vst::AEffect* effect = nullptr;
    std::vector<std::vector<float>> inputs, outputs;
    std::int64_t framesProcessed = 0;
    std::int64_t position = 0;
    int rebuilds = 0;
    int rateChanges = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::memcpy(pristineBank, ambrix::programBank, sizeof(pristineBank));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::memcpy(ambrix::programBank, pristineBank, sizeof(pristineBank));
    Reader in(data, size);
    Session session;
    session.run(in);
    return 0;
}
