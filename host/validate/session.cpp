/*
 * Drives one plug-in through the calls a host makes and ends the check at the first broken rule.
 * Each call is announced to the report before it is made, then run through inHostState(), which,
 * when a host floating-point state was given, sets it for the call and checks that it came back
 * unchanged. For audio, AudioBuffers generates the input and fills the output with a marker
 * pattern; after processReplacing its verify() looks for missing, invalid and overlong writes. A
 * session begins with create() or start(), and the instance is closed before the library is
 * unloaded.
 */
#include "host/validate/session.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace host::validate {

namespace {

// Channel counts beyond this are taken as a broken record, not a real layout.
constexpr int kMaxChannels = 64;
// Unlike the channel limit, this one does not fail the check: parameters() cuts the count down to
// it.
constexpr int kMaxParameters = 100000;

// A quiet NaN with a payload no arithmetic produces (operations on NaN keep
// or drop payloads, they do not make this one), stored and compared as bits.
constexpr std::uint32_t kUnwrittenBits = 0x7FC0DEADu;

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Copies the bits without arithmetic, so a subnormal or a NaN payload arrives intact even where
// the floating-point state flushes subnormals to zero.
float fromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

const char* inputName(Input input) {
    switch (input) {
        case Input::kTone:
            return "tone";
        case Input::kSilence:
            return "silence";
        case Input::kSubnormal:
            return "subnormal input";
        case Input::kNaN:
            return "NaN input";
        case Input::kInfinity:
            return "infinite input";
        case Input::kHuge:
            return "input of 1e30";
        case Input::kToneWithNaN:
            return "tone with one NaN";
    }
    // The switch has no default, which lets the compiler warn about an enumerator without a name.
    return "?";
}

constexpr double kPi = 3.14159265358979323846;

// The test tone at stream position n (samples), channel c: a 196 Hz pluck
// restruck every half second, decaying, over a 55 Hz floor that never stops.
float toneSample(std::int64_t n, int c) {
    // Time comes from the stream position, not the block, so the tone is the same however it is
    // cut into blocks. The sum stays within 0.39 + 0.01 = 0.40, and just before a restrike the
    // pluck has decayed by exp(-3), to below 0.02.
    const double t = static_cast<double>(n) / kSampleRate;
    const double sinceStrike = std::fmod(t, 0.5);
    const double pluck =
        0.39 * std::exp(-6.0 * sinceStrike) * std::sin(2.0 * kPi * 196.0 * t + 0.3 * c);
    const double floor = 0.01 * std::sin(2.0 * kPi * 55.0 * t);
    return static_cast<float>(pluck + floor);
}

// Single-precision subnormals of both signs, the smallest one among them.
constexpr std::uint32_t kSubnormalBits[4] = {0x00000001u, 0x80123456u, 0x0006C8E2u, 0x807FFFFFu};

}  // namespace

// ---------------------------------------------------------------- buffers

AudioBuffers::AudioBuffers(int inputs, int outputs)
    : inputData(inputs < 1 ? 1 : inputs), outputData(outputs < 1 ? 1 : outputs) {
    inputPointers.resize(inputData.size());
    outputPointers.resize(outputData.size());
    // Without channels there is still one buffer, so the pointer arrays are never empty. The true
    // count is kept here, and verify() ignores the spare buffer.
    verifiedOutputs = outputs;
}

// Fills the input for a block that begins at the given stream position and marks the output as
// unwritten. The input is rebuilt each time, so nothing a plug-in wrote into it reaches the next
// block; its guard frames stay 0.
void AudioBuffers::prepare(int frames, Input input, std::int64_t position) {
    const std::size_t size = static_cast<std::size_t>(frames) + kGuardFrames;
    for (std::size_t c = 0; c < inputData.size(); ++c) {
        std::vector<float>& data = inputData[c];
        data.assign(size, 0.0f);
        for (int n = 0; n < frames; ++n) {
            const std::int64_t at = position + n;
            float v = 0.0f;
            switch (input) {
                case Input::kTone:
                    v = toneSample(at, static_cast<int>(c));
                    break;
                case Input::kSilence:
                    v = 0.0f;
                    break;
                case Input::kSubnormal:
                    // The channel shifts the pattern: at position 0 channel 0 takes the first
                    // value and channel 1 the second.
                    v = fromBits(kSubnormalBits[(at + c) % 4]);
                    break;
                case Input::kNaN:
                    v = std::nanf("");
                    break;
                case Input::kInfinity:
                    // The sign follows the stream position, so it goes on alternating across
                    // blocks of odd length.
                    v = (at % 2) ? -INFINITY : INFINITY;
                    break;
                case Input::kHuge:
                    v = (at % 2) ? -1e30f : 1e30f;
                    break;
                case Input::kToneWithNaN:
                    // One NaN per channel and block, in the middle: frame 32 of 64.
                    v = n == frames / 2 ? std::nanf("") : toneSample(at, static_cast<int>(c));
                    break;
            }
            data[n] = v;
        }
        inputPointers[c] = data.data();
    }
    again(frames);
}

// Resets the outputs alone and leaves the inputs as they are, so that one prepared block can be
// processed a second time. The marker covers the guard frames as well.
void AudioBuffers::again(int frames) {
    const std::size_t size = static_cast<std::size_t>(frames) + kGuardFrames;
    for (std::size_t c = 0; c < outputData.size(); ++c) {
        outputData[c].assign(size, fromBits(kUnwrittenBits));
        outputPointers[c] = outputData[c].data();
    }
}

// Returns the first problem found, or an empty string. Channels are taken in order, and within one
// the sample values come before missing frames and those before the guard. The stats are added to,
// not cleared, and cover just the samples reached when a problem ends the scan.
std::string AudioBuffers::verify(int frames, Expect expect, double maxLevel,
                                 BlockStats& stats) const {
    char text[200];
    for (int c = 0; c < verifiedOutputs; ++c) {
        const std::vector<float>& data = outputData[c];
        int unwritten = 0, firstUnwritten = -1;
        for (int n = 0; n < frames; ++n) {
            const float v = data[n];
            // This test must come first: the marker is itself a NaN and would otherwise be
            // reported as one. It compares bits, because a NaN never equals anything as a float.
            if (bitsOf(v) == kUnwrittenBits) {
                if (unwritten++ == 0) firstUnwritten = n;
                continue;
            }
            if (std::fpclassify(v) == FP_SUBNORMAL) ++stats.subnormals;
            if (std::isfinite(v) && std::fabs(v) > stats.peak) stats.peak = std::fabs(v);
            // Values do not matter for this expectation, but missing frames and writes past the
            // end are still looked for below.
            if (expect == Expect::kWrittenOnly) continue;
            if (!std::isfinite(v)) {
                std::snprintf(text, sizeof(text), "output channel %d, frame %d is %s", c, n,
                              std::isnan(v) ? "NaN" : (v > 0 ? "+infinity" : "-infinity"));
                return text;
            }
            // A sample at exactly maxLevel passes. Expectations other than kValid accept any
            // finite level.
            if (expect == Expect::kValid && std::fabs(v) > maxLevel) {
                std::snprintf(text, sizeof(text), "output channel %d, frame %d is %g, beyond +-%g",
                              c, n, static_cast<double>(v), maxLevel);
                return text;
            }
        }
        // Reported after the whole channel is scanned, to give the count: if the last 4 of 64
        // frames are missing, it says 4 of 64, the first at frame 60.
        if (unwritten > 0) {
            std::snprintf(
                text, sizeof(text),
                "output channel %d: %d of %d frames left unwritten, the first at frame %d "
                "(processReplacing must replace every output sample)",
                c, unwritten, frames, firstUnwritten);
            return text;
        }
        // The guard must still hold the marker. For a 64-frame block it begins at frame 64; writes
        // beyond the kGuardFrames after the block are not seen here.
        for (int n = frames; n < frames + kGuardFrames; ++n) {
            if (bitsOf(data[n]) != kUnwrittenBits) {
                std::snprintf(text, sizeof(text),
                              "wrote past the end of the block: output channel %d, frame %d of a "
                              "%d-frame block",
                              c, n, frames);
                return text;
            }
        }
    }
    return "";
}

// ---------------------------------------------------------------- names

std::string opcodeName(vst::int32 opcode) {
    struct Name {
        vst::int32 opcode;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {vst::effOpen, "effOpen"},
        {vst::effClose, "effClose"},
        {vst::effSetProgram, "effSetProgram"},
        {vst::effGetProgram, "effGetProgram"},
        {vst::effGetProgramName, "effGetProgramName"},
        {vst::effGetParamLabel, "effGetParamLabel"},
        {vst::effGetParamDisplay, "effGetParamDisplay"},
        {vst::effGetParamName, "effGetParamName"},
        {vst::effSetSampleRate, "effSetSampleRate"},
        {vst::effSetBlockSize, "effSetBlockSize"},
        {vst::effMainsChanged, "effMainsChanged"},
        {vst::effEditGetRect, "effEditGetRect"},
        {vst::effEditOpen, "effEditOpen"},
        {vst::effEditClose, "effEditClose"},
        {vst::effEditIdle, "effEditIdle"},
        {vst::effEditTop, "effEditTop"},
        {vst::effGetEffectName, "effGetEffectName"},
        {vst::effGetVendorString, "effGetVendorString"},
        {vst::effGetProductString, "effGetProductString"},
        {vst::effGetVendorVersion, "effGetVendorVersion"},
        {vst::effCanDo, "effCanDo"},
        {vst::effGetTailSize, "effGetTailSize"},
        {vst::effGetVstVersion, "effGetVstVersion"},
        {vst::effGetPlugCategory, "effGetPlugCategory"},
        {vst::effStartProcess, "effStartProcess"},
        {vst::effStopProcess, "effStopProcess"},
    };
    for (const Name& n : kNames)
        if (n.opcode == opcode) return n.name;
    return "dispatcher opcode " + std::to_string(opcode);
}

// Six significant digits: 0.1f prints as 0.1, not as 0.100000001. Two values very close together
// can therefore read the same in a message.
std::string formatFloat(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

namespace {

// Builds the text of a call and leaves out arguments that are zero: effSetBlockSize with 512 gives
// "effSetBlockSize(value 512)", effOpen gives "effOpen()". A pointer is mentioned without its
// address, which would differ from run to run.
std::string describeDispatch(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                             float opt) {
    std::string args;
    auto add = [&args](const std::string& part) { args += (args.empty() ? "" : ", ") + part; };
    if (index != 0) add("index " + std::to_string(index));
    // The value or opt an opcode is about is shown even when it is 0.
    const bool aboutValue = opcode == vst::effMainsChanged || opcode == vst::effSetBlockSize ||
                            opcode == vst::effSetProgram;
    if (value != 0 || aboutValue) add("value " + std::to_string(static_cast<long long>(value)));
    if (ptr != nullptr) add("ptr");
    // signbit() catches -0.0, which compares equal to 0 and would go unmentioned.
    if (opt != 0.0f || std::signbit(opt) || opcode == vst::effSetSampleRate)
        add("opt " + formatFloat(opt));
    return opcodeName(opcode) + "(" + args + ")";
}

}  // namespace

// ---------------------------------------------------------------- session

Session::Session(CheckContext& context)
    : context(context), libraryPath(context.options.pluginPath), ownState(currentFloatState()) {}

// Plug-in calls of this session run in the given state. The state current at construction is kept
// as the validator's own and restored after each of them.
Session::Session(CheckContext& context, const FloatState& state)
    : context(context),
      libraryPath(context.options.pluginPath),
      hasHostState(true),
      hostState(state),
      ownState(currentFloatState()) {}

Session::~Session() {
    // Reached after an orderly end (nothing left to do) or, in-process only,
    // while a failure unwinds: clean up quietly in our own state.
    setFloatState(ownState);
    // The instance goes before the library, since its code lives there.
    plugin.reset();
    library.reset();
}

// Does not come back, so the code after a failed test may rely on what was tested; create() uses
// the plugin pointer that way.
void Session::fail(const std::string& message) {
    context.report.failure(message);
    context.report.stop();
    std::abort();  // stop() does not return; the virtual call does not tell the compiler
}

// Must precede the call itself: if the plug-in crashes or hangs, the last announced call tells
// where.
void Session::announce(const std::string& call) {
    context.report.call(label.empty() ? call : label + ": " + call);
}

void Session::skip(const std::string& reason) {
    context.report.skip(reason);
    context.report.stop();
    std::abort();
}

template <typename Call>
auto Session::inHostState(const std::string& what, Call call) -> decltype(call()) {
    if (!hasHostState) return call();
    setFloatState(hostState);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        checkHostState(what);
    } else {
        auto result = call();
        checkHostState(what);
        return result;
    }
}

void Session::checkHostState(const std::string& what) {
    // The state is read before anything else can alter it, and our own is restored before the
    // comparison, so that even the failure message is formatted in it.
    const FloatState after = currentFloatState();
    setFloatState(ownState);
    if (!sameControl(after, hostState))
        fail(what + " changed the host's floating-point state: " + describe(hostState) +
             " before, " + describe(after) + " after");
}

void Session::create() {
    if (plugin) fail("internal: create() with an instance still open");
    // The library stays loaded after close(), so a later create() makes a new instance from the
    // same one. Loading runs the plug-in's static initialisers, which is why it also happens in
    // the host's state.
    if (!library) {
        const std::string call = "load library";
        announce(call);
        std::string error;
        library = inHostState(call, [&] { return host::PluginLibrary::open(libraryPath, error); });
        if (!library) fail(error);
    }
    const std::string call = library->entryName() + "(host callback)";
    announce(call);
    std::string error;
    plugin = inHostState(
        call, [&] { return host::PluginInstance::create(*library, host::HostOptions{}, error); });
    if (!plugin) fail(error);
    const vst::AEffect& e = *plugin->effect();
    // Checked before the buffers are sized from these counts: 0 and 64 pass, -1 and 65 fail.
    if (e.numInputs < 0 || e.numInputs > kMaxChannels || e.numOutputs < 0 ||
        e.numOutputs > kMaxChannels)
        fail("the record announces " + std::to_string(e.numInputs) + " inputs and " +
             std::to_string(e.numOutputs) + " outputs");
    if (e.processReplacing == nullptr) fail("the record has no processReplacing");
    numInputs = e.numInputs;
    numOutputs = e.numOutputs;
    buffers.reset(new AudioBuffers(numInputs, numOutputs));
    // A new instance starts the tone from its beginning, and its first block is number 1 in
    // messages.
    streamPosition = 0;
    blocksProcessed = 0;
}

vst::AEffect& Session::effect() {
    if (!plugin || !plugin->effect()) fail("internal: no instance");
    return *plugin->effect();
}

host::PluginInstance& Session::instance() {
    if (!plugin) fail("internal: no instance");
    return *plugin;
}

int Session::parameters() const {
    if (!plugin || !plugin->effect()) return 0;
    const int n = plugin->effect()->numParams;
    // Keeps loops over the parameters bounded: -5 gives 0, and 250000 gives 100000.
    return n < 0 ? 0 : (n > kMaxParameters ? kMaxParameters : n);
}

vst::intptr Session::dispatch(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                              float opt) {
    // Goes through close() so that the instance is dropped as well; a later call then fails with
    // "no instance" instead of reaching a closed effect.
    if (opcode == vst::effClose) {
        close();
        return 0;
    }
    const std::string call = describeDispatch(opcode, index, value, ptr, opt);
    announce(call);
    host::PluginInstance& p = instance();
    return inHostState(call, [&] { return p.dispatch(opcode, index, value, ptr, opt); });
}

void Session::setSampleRate(float hz) {
    const std::string call = describeDispatch(vst::effSetSampleRate, 0, 0, nullptr, hz);
    announce(call);
    host::PluginInstance& p = instance();
    inHostState(call, [&] { p.setSampleRate(hz); });
}

void Session::setBlockSize(vst::int32 frames) {
    const std::string call = describeDispatch(vst::effSetBlockSize, 0, frames, nullptr, 0.0f);
    announce(call);
    host::PluginInstance& p = instance();
    inHostState(call, [&] { p.setBlockSize(frames); });
}

void Session::close() {
    if (!plugin) return;
    announce("effClose");
    // Closed explicitly here, so that the plug-in's shutdown is announced and its state checked,
    // before reset() drops the object. With no instance the method does nothing, which lets
    // unload() call it freely.
    inHostState("effClose", [&] { plugin->close(); });
    plugin.reset();
}

// Rate and block size are set before resume(), because a VST 2 plug-in expects them while it is
// switched off.
void Session::start(float hz, vst::int32 blockSize) {
    create();
    open();
    setSampleRate(hz);
    setBlockSize(blockSize);
    resume();
}

void Session::setParameter(vst::int32 index, float value) {
    const std::string call =
        "setParameter(" + std::to_string(index) + ", " + formatFloat(value) + ")";
    announce(call);
    vst::AEffect& e = effect();
    inHostState(call, [&] { e.setParameter(&e, index, value); });
}

float Session::getParameter(vst::int32 index) {
    const std::string call = "getParameter(" + std::to_string(index) + ")";
    announce(call);
    vst::AEffect& e = effect();
    return inHostState(call, [&] { return e.getParameter(&e, index); });
}

BlockStats Session::process(int frames, Input input, Expect expect) {
    const std::string call =
        "processReplacing(" + std::to_string(frames) + " frames, " + inputName(input) + ")";
    vst::AEffect& e = effect();
    // Prepared before the host's state is set, so the input does not depend on it.
    buffers->prepare(frames, input, streamPosition);
    announce(call);
    inHostState(call,
                [&] { e.processReplacing(&e, buffers->inputs(), buffers->outputs(), frames); });
    // Counted before verify(), so the block number in a failure starts at 1. The position moves on
    // by the frames, so the next block continues the tone.
    ++blocksProcessed;
    streamPosition += frames;
    BlockStats stats;
    const std::string problem = buffers->verify(frames, expect, context.options.maxLevel, stats);
    if (!problem.empty()) fail(problem + " (block " + std::to_string(blocksProcessed) + ")");
    return stats;
}

BlockStats Session::processFor(double seconds, int frames, Input input, Expect expect, float hz) {
    BlockStats all;
    // Rounded up to whole blocks: 1 second at 44100 Hz in blocks of 512 is 86.13, so 87 blocks
    // run. A frame count of 0 is divided as 1. The rate sets just the number of blocks; the tone
    // itself uses kSampleRate.
    const long long blocks =
        static_cast<long long>(std::ceil(seconds * hz / (frames > 0 ? frames : 1)));
    for (long long b = 0; b < blocks; ++b) {
        const BlockStats one = process(frames, input, expect);
        if (one.peak > all.peak) all.peak = one.peak;
        all.subnormals += one.subnormals;
    }
    return all;
}

void Session::unload() {
    // The instance must be gone before its code is unmapped. Unloading runs the library's own
    // cleanup code, so it is announced and checked like any other call.
    close();
    if (!library) return;
    announce("unload library");
    inHostState("unload library", [&] { library.reset(); });
}

}  // namespace host::validate
