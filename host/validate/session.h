// One check's way of driving a plug-in: the library, one instance at a time,
// audio buffers with guards, and every call announced to the report before it
// is made. A failure ends the check (Report::stop).
//
// With a host floating-point state given, every call into the plug-in
// (library load and entry included) runs in that state, and the plug-in must
// hand it back unchanged; between calls the validator runs in its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/validate/float_state.h"
#include "host/validate/report.h"
#include "host/vst_host.h"

namespace host::validate {

struct Options {
    std::string pluginPath;
    // Largest output magnitude accepted, linear full scale (1000 = +60 dBFS).
    double maxLevel = 1000.0;
    int timeoutSeconds = 60;
    // The memory each check's child process may take, megabytes; 0 for no
    // limit. A host has only so much to give: past it allocations fail.
    int memoryLimitMegabytes = 4096;
    bool verbose = false;
};

struct CheckContext {
    const Options& options;
    Report& report;
};

// The rate and block size a check uses unless it is about them.
constexpr float kSampleRate = 44100.0f;
constexpr int kBlockSize = 512;

// The largest magnitude of Input::kTone, linear full scale.
constexpr double kTonePeak = 0.4;

// What the host feeds the plug-in's inputs.
enum class Input {
    kTone,       // a decaying 196 Hz pluck every half second over a quiet floor, 0.4 peak
    kSilence,    // digital zero
    kSubnormal,  // single-precision subnormals of both signs
    kNaN,
    kInfinity,     // +inf and -inf alternating
    kHuge,         // +-1e30
    kToneWithNaN,  // the tone with one NaN per block
};

// What a block's outputs must be.
enum class Expect {
    kValid,        // written, nothing past the block, finite and within maxLevel
    kFinite,       // written, nothing past the block and finite; level not judged
    kWrittenOnly,  // written and nothing past the block; values not judged
};

struct BlockStats {
    double peak = 0.0;   // largest magnitude among the finite samples
    int subnormals = 0;  // output samples that are single-precision subnormals
};

// Input and output channels of one size, each followed by guard samples.
// Output samples start as a marker that no arithmetic produces, so a sample
// the plug-in did not write, or wrote past the block, shows.
class AudioBuffers {
public:
    AudioBuffers(int inputs, int outputs);
    // Fills `frames` input frames from position `position` (samples since the
    // stream began) and marks every output sample unwritten.
    void prepare(int frames, Input input, std::int64_t position);
    // Marks every output sample unwritten again, the inputs as they are: the
    // same block once more, at once.
    void again(int frames);
    float** inputs() { return inputPointers.data(); }
    float** outputs() { return outputPointers.data(); }
    // The first problem with the block's outputs, or "" when there is none.
    std::string verify(int frames, Expect expect, double maxLevel, BlockStats& stats) const;

    static constexpr int kGuardFrames = 16;

private:
    std::vector<std::vector<float>> inputData, outputData;
    std::vector<float*> inputPointers, outputPointers;
    int verifiedOutputs = 0;  // the channels the record announces (at least one is passed)
};

class Session {
public:
    explicit Session(CheckContext& context);
    Session(CheckContext& context, const FloatState& hostState);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[noreturn]] void fail(const std::string& message);
    [[noreturn]] void skip(const std::string& reason);
    // Does not end the check.
    void warn(const std::string& message) { context.report.warning(message); }
    void note(const std::string& text) { context.report.note(text); }
    void announce(const std::string& call);
    // Tells this session's calls from another's in the same check.
    void setLabel(const std::string& text) { label = text; }
    const Options& options() const { return context.options; }

    // Another file than options().pluginPath (before the first create()).
    void setLibraryPath(const std::string& path) { libraryPath = path; }

    // Loads the library on first use and makes an instance through its entry
    // (no effOpen). A previous instance must have been closed.
    void create();
    vst::AEffect& effect();
    host::PluginInstance& instance();
    int inputs() const { return numInputs; }
    int outputs() const { return numOutputs; }
    int parameters() const;

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0,
                         void* ptr = nullptr, float opt = 0.0f);
    void open() { dispatch(vst::effOpen); }
    void setSampleRate(float hz);
    void setBlockSize(vst::int32 frames);
    void resume() { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() { dispatch(vst::effMainsChanged, 0, 0); }
    // effClose; the record is gone afterwards.
    void close();
    // create, effOpen, rate, block size, resume.
    void start(float hz = kSampleRate, vst::int32 blockSize = kBlockSize);

    void setParameter(vst::int32 index, float value);
    float getParameter(vst::int32 index);

    // One processReplacing call of `frames` frames, outputs checked.
    BlockStats process(int frames, Input input = Input::kTone, Expect expect = Expect::kValid);
    // Blocks of `frames` for `seconds` of audio at `hz`; the stats of all.
    BlockStats processFor(double seconds, int frames = kBlockSize, Input input = Input::kTone,
                          Expect expect = Expect::kValid, float hz = kSampleRate);

    // Unloads the library (after the instance is closed), so that its
    // unloading is a call of the check like any other.
    void unload();

private:
    template <typename Call>
    auto inHostState(const std::string& what, Call call) -> decltype(call());
    void checkHostState(const std::string& what);

    CheckContext& context;
    std::string libraryPath;
    std::string label;
    bool hasHostState = false;
    FloatState hostState{};
    FloatState ownState{};
    std::unique_ptr<host::PluginLibrary> library;
    std::unique_ptr<host::PluginInstance> plugin;
    int numInputs = 0, numOutputs = 0;
    std::unique_ptr<AudioBuffers> buffers;
    std::int64_t streamPosition = 0;
    int blocksProcessed = 0;
};

// Text forms for announcements.
std::string opcodeName(vst::int32 opcode);
std::string formatFloat(float value);

}  // namespace host::validate
