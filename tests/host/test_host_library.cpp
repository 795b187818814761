// The host library on its own: loading errors, the host callback's routing
// and log, and the opcodes its wrappers send, against a stand-in effect
// defined here (no plug-in library involved).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/vst_host.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

using host::PluginInstance;
using host::PluginLibrary;
using host::TextReply;

// ---------------------------------------------------------------- stand-in

struct DispatchCall {
    // The ptr argument is not kept, so tests compare only the scalar arguments; text replies are
    // checked through the caller's buffer instead.
    vst::int32 opcode;
    vst::int32 index;
    vst::intptr value;
    float opt;
};

// A two-parameter effect that keeps a record of what reaches it.
struct FakeEffect {
    // Its object field points back at this struct, which is how a callback given only the AEffect
    // finds its state. The record lives inside the struct and dies with it on effClose.
    vst::AEffect record{};
    vst::HostCallback host = nullptr;
    // Filled in arrival order. A reference to it is good only while the effect is open.
    std::vector<DispatchCall> calls;
    // Valid indices are 0 and 1; the parameter callbacks index this array directly.
    float values[2] = {0.0f, 0.0f};
    // Stays -1 until the first resume, so a host that was never asked can be told from one that
    // answered 0.
    vst::intptr sampleRateAnswer = -1;  // the host's audioMasterGetSampleRate reply on resume
};

// What the stand-in's entry should do, and what it saw; reset by each test.
enum class EntryMode { normal, returnNull, badMagic };
// These are globals because the entry is a plain function pointer: its one argument is the host
// callback, which leaves a test no other way to pass settings in or read results out.
EntryMode entryMode = EntryMode::normal;
// -1 means the entry has not run; 0 is a real answer, the one that makes it refuse the host.
vst::intptr versionSeen = -1;
// Kept outside FakeEffect because effClose deletes the effect, and the count has to be readable
// afterwards.
int closedCount = 0;

// The second name has 13 characters, more than the limit, so that copying it exercises the cut.
constexpr const char* kFakeParamNames[2] = {"Gain", "AVeryLongName"};
constexpr int kFakeNameLimit = vst::kMaxParamStrLen;

FakeEffect* fakeOf(vst::AEffect* e) { return static_cast<FakeEffect*>(e->object); }

// Writes at most limit characters and then a terminator, so the buffer needs limit + 1 bytes.
// Bytes after the terminator keep their old content, which lets a test see where writing stopped.
void copyCut(void* ptr, const char* text, int limit) {
    char* out = static_cast<char*>(ptr);
    int n = static_cast<int>(std::strlen(text));
    if (n > limit) n = limit;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

vst::intptr VST_CALL fakeDispatcher(vst::AEffect* e, vst::int32 opcode, vst::int32 index,
                                    vst::intptr value, void* ptr, float opt) {
    FakeEffect* fake = fakeOf(e);
    // Recorded before the switch for two reasons: effClose frees the record, and opcodes that only
    // reach the default case, such as effOpen, must still show up in the list.
    fake->calls.push_back(DispatchCall{opcode, index, value, opt});
    switch (opcode) {
        case vst::effClose:
            ++closedCount;
            // This also frees the AEffect that e points at, since it is a member of the struct;
            // nothing may use the effect once this call returns.
            delete fake;
            return 0;
        case vst::effGetParamName:
            // Index outside the set: the buffer is left as it was.
            if (index >= 0 && index < 2) copyCut(ptr, kFakeParamNames[index], kFakeNameLimit);
            // The result is 0 whether or not a name was written, so only the buffer tells the two
            // cases apart.
            return 0;
        case vst::effGetEffectName:
            copyCut(ptr, "Fake", vst::kMaxEffectNameLen);
            return 1;
        case vst::effMainsChanged:
            // Calls back into the host while the host is still inside its own dispatch, so the
            // callback has to cope with being entered that way. A suspend (value 0) leaves the
            // earlier answer in place.
            if (value == 1)
                fake->sampleRateAnswer =
                    fake->host(e, vst::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
            return 0;
        case vst::effGetProgram:
            // Not 0, so that a real answer differs from the 0 a closed instance gives.
            return 7;
        default:
            return 0;
    }
}

void VST_CALL fakeSetParameter(vst::AEffect* e, vst::int32 index, float value) {
    FakeEffect* fake = fakeOf(e);
    // Stored before the host is told, so a host that reads the parameter back from within the
    // callback gets the new value.
    fake->values[index] = value;
    // Reports the change the way an editor-driven change would.
    fake->host(e, vst::audioMasterAutomate, index, 0, nullptr, value);
}

float VST_CALL fakeGetParameter(vst::AEffect* e, vst::int32 index) {
    return fakeOf(e)->values[index];
}

// Output = input × parameter 0, on the channels present.
void VST_CALL fakeProcess(vst::AEffect* e, float** in, float** out, vst::int32 frames) {
    // Parameters start at 0, so the output is silent until a test sets this one.
    float gain = fakeOf(e)->values[0];
    for (int ch = 0; ch < 2; ++ch)
        if (in[ch] != nullptr && out[ch] != nullptr)
            for (int n = 0; n < frames; ++n) out[ch][n] = in[ch][n] * gain;
}

vst::AEffect* VST_CALL fakeEntry(vst::HostCallback host) {
    // Asked with a null effect because no record exists yet; the host must answer this without an
    // instance to look up from the argument.
    versionSeen = host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f);
    if (versionSeen == 0 || entryMode == EntryMode::returnNull) return nullptr;
    if (entryMode == EntryMode::badMagic) {
        // Static, so the pointer stays valid after the return and nobody has to free it.
        static vst::AEffect notAnEffect{};  // magic 0, no entries
        return &notAnEffect;
    }
    FakeEffect* fake = new FakeEffect();
    fake->host = host;
    vst::AEffect& r = fake->record;
    r.magic = vst::kEffectMagic;
    r.dispatcher = &fakeDispatcher;
    r.setParameter = &fakeSetParameter;
    r.getParameter = &fakeGetParameter;
    r.processReplacing = &fakeProcess;
    r.numParams = 2;
    r.numInputs = 2;
    r.numOutputs = 2;
    // Must be set before the record is used, because fakeOf relies on it in each callback.
    r.object = fake;
    // Called with its own, not yet returned record: must still reach the
    // instance being created.
    host(&r, vst::audioMasterCurrentId, 0, 0, nullptr, 0.0f);
    // From here the effect is released through effClose, which deletes the whole FakeEffect.
    return &r;
}

class HostLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so each one starts by clearing what the previous one left,
        // including closes counted while its instances were destroyed.
        entryMode = EntryMode::normal;
        versionSeen = -1;
        closedCount = 0;
    }

    // Returns null when creation fails and drops the error text; tests that check the message call
    // create themselves.
    std::unique_ptr<PluginInstance> makeFake(vst::intptr versionAnswer = 2400) {
        host::HostOptions options;
        options.versionAnswer = versionAnswer;
        std::string error;
        return PluginInstance::create(&fakeEntry, options, error);
    }
};

// ---------------------------------------------------------------- loading

TEST_F(HostLibrary, MissingFileGivesNullAndNamesThePath) {
    std::string error;
    const std::string path = "no-such-directory/no-such-plugin.bin";
    EXPECT_EQ(PluginLibrary::open(path, error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

TEST_F(HostLibrary, FileThatIsNoLibraryIsRefused) {
    const std::string path = "host-tests-not-a-library.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The file exists and has content, so the refusal comes from trying to load it and not from a
    // missing path.
    std::fputs("plain text, not a loadable module\n", f);
    std::fclose(f);
    std::string error;
    EXPECT_EQ(PluginLibrary::open(path, error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    std::remove(path.c_str());
}

TEST_F(HostLibrary, LibraryWithoutEntryIsNotAPlugin) {
#if defined(_WIN32)
    const std::string path = "kernel32.dll";
#else
    Dl_info info{};
    // Asks the loader which file holds fputs, which avoids hard-coding a library path that differs
    // between systems.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fputs), &info), 0);
    const std::string path = info.dli_fname;  // the C library: exports no VST entry
#endif
    std::string error;
    EXPECT_EQ(PluginLibrary::open(path, error), nullptr);
    EXPECT_NE(error.find("neither VSTPluginMain nor main"), std::string::npos) << error;
}

// ---------------------------------------------------------------- creation

TEST_F(HostLibrary, CallbackWithoutInstanceGivesHostDefaults) {
    EXPECT_EQ(host::hostCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(host::hostCallback(nullptr, vst::audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0);
    char vendor[vst::kMaxVendorStrLen + 1];
    // Filled without any zero byte, so the terminator the string comparison needs has to come from
    // the callback.
    std::memset(vendor, 'x', sizeof(vendor));
    host::hostCallback(nullptr, vst::audioMasterGetVendorString, 0, 0, vendor, 0.0f);
    EXPECT_STREQ(vendor, "Ambrix");
}

TEST_F(HostLibrary, NullEffectIsReportedAsAnError) {
    entryMode = EntryMode::returnNull;
    std::string error;
    EXPECT_EQ(PluginInstance::create(&fakeEntry, host::HostOptions(), error), nullptr);
    EXPECT_NE(error.find("returned no effect"), std::string::npos) << error;
}

TEST_F(HostLibrary, BadMagicIsReportedAsAnError) {
    entryMode = EntryMode::badMagic;
    std::string error;
    EXPECT_EQ(PluginInstance::create(&fakeEntry, host::HostOptions(), error), nullptr);
    EXPECT_NE(error.find("magic"), std::string::npos) << error;
}

TEST_F(HostLibrary, VersionAnswerIsConfigurable) {
    EXPECT_EQ(makeFake(0), nullptr) << "the stand-in refuses a host that answers 0";
    EXPECT_EQ(versionSeen, 0);
    EXPECT_NE(makeFake(2400), nullptr);
    EXPECT_EQ(versionSeen, 2400);
}

TEST_F(HostLibrary, CallsDuringTheEntryReachTheInstanceBeingCreated) {
    auto instance = makeFake();
    ASSERT_NE(instance, nullptr);
    auto calls = instance->hostCalls();
    // The first call carried a null effect and the second a record create had not yet received;
    // both must still be logged under the new instance.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, vst::audioMasterVersion);
    EXPECT_EQ(calls[1].opcode, vst::audioMasterCurrentId);
}

TEST_F(HostLibrary, AutomationIsLoggedPerInstanceAndClearable) {
    auto a = makeFake();
    auto b = makeFake();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Drops the two calls logged during creation, so the counts below cover only what setParameter
    // causes.
    a->clearLog();
    b->clearLog();
    a->setParameter(1, 0.25f);
    b->setParameter(0, 0.75f);
    // The value travels from setParameter into the effect, which reports it with
    // audioMasterAutomate; the host then has to pick the log by the effect pointer, or b's change
    // would appear here too.
    auto fromA = a->automations();
    ASSERT_EQ(fromA.size(), 1u);
    EXPECT_EQ(fromA[0].index, 1);
    EXPECT_EQ(fromA[0].value, 0.25f);
    ASSERT_EQ(b->automations().size(), 1u);
    EXPECT_EQ(b->automations()[0].index, 0);
    ASSERT_EQ(a->hostCalls().size(), 1u);
    EXPECT_EQ(a->hostCalls()[0].opcode, vst::audioMasterAutomate);
    EXPECT_EQ(a->hostCalls()[0].opt, 0.25f);
    EXPECT_EQ(a->getParameter(1), 0.25f);
    a->clearLog();
    EXPECT_TRUE(a->hostCalls().empty());
    EXPECT_TRUE(a->automations().empty());
}

// ---------------------------------------------------------------- wrappers

struct WrapperCase {
    const char* meaning;
    std::function<void(PluginInstance&)> call;
    DispatchCall expected;
};

TEST_F(HostLibrary, WrappersSendTheirOpcodes) {
    const WrapperCase cases[] = {
        {"open", [](PluginInstance& p) { p.open(); }, {vst::effOpen, 0, 0, 0.0f}},
        {"sample rate in opt", [](PluginInstance& p) { p.setSampleRate(96000.0f); },
         {vst::effSetSampleRate, 0, 0, 96000.0f}},
        {"block size in value", [](PluginInstance& p) { p.setBlockSize(333); },
         {vst::effSetBlockSize, 0, 333, 0.0f}},
        {"resume is mains on", [](PluginInstance& p) { p.resume(); },
         {vst::effMainsChanged, 0, 1, 0.0f}},
        {"suspend is mains off", [](PluginInstance& p) { p.suspend(); },
         {vst::effMainsChanged, 0, 0, 0.0f}},
        {"program in value", [](PluginInstance& p) { p.setProgram(5); },
         {vst::effSetProgram, 0, 5, 0.0f}},
        {"display index", [](PluginInstance& p) { p.parameterDisplay(1); },
         {vst::effGetParamDisplay, 1, 0, 0.0f}},
        {"label index", [](PluginInstance& p) { p.parameterLabel(1); },
         {vst::effGetParamLabel, 1, 0, 0.0f}},
        {"program name", [](PluginInstance& p) { p.programName(); },
         {vst::effGetProgramName, 0, 0, 0.0f}},
        {"vendor", [](PluginInstance& p) { p.vendorString(); },
         {vst::effGetVendorString, 0, 0, 0.0f}},
        {"product", [](PluginInstance& p) { p.productString(); },
         {vst::effGetProductString, 0, 0, 0.0f}},
    };
    for (const WrapperCase& c : cases) {
        // A fresh effect for each case means its list starts empty. Expecting exactly one call
        // therefore also shows that creation dispatches nothing and that a wrapper sends no extra
        // opcode.
        auto instance = makeFake();
        ASSERT_NE(instance, nullptr);
        c.call(*instance);
        const auto& calls = fakeOf(instance->effect())->calls;
        ASSERT_EQ(calls.size(), 1u) << c.meaning;
        EXPECT_EQ(calls[0].opcode, c.expected.opcode) << c.meaning;
        EXPECT_EQ(calls[0].index, c.expected.index) << c.meaning;
        EXPECT_EQ(calls[0].value, c.expected.value) << c.meaning;
        EXPECT_EQ(calls[0].opt, c.expected.opt) << c.meaning;
    }
}

TEST_F(HostLibrary, ResultsComeBack) {
    auto instance = makeFake();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->program(), 7);
    EXPECT_EQ(instance->effectName(), "Fake");
    instance->setSampleRate(44100.0f);
    instance->resume();
    EXPECT_EQ(fakeOf(instance->effect())->sampleRateAnswer, 44100)
        << "the host echoes the rate it set";
}

TEST_F(HostLibrary, TextBufferShowsWhereThePluginStopped) {
    auto instance = makeFake();
    ASSERT_NE(instance, nullptr);
    TextReply cut = instance->textRaw(vst::effGetParamName, 1);
    EXPECT_EQ(cut.buffer.size(), TextReply::kTextBufferSize);
    // With a limit of 8, the characters fill positions 0 to 7, the terminator sits at 8, and
    // position 9 must still hold the fill byte.
    EXPECT_EQ(cut.terminatorAt(), static_cast<std::size_t>(kFakeNameLimit));
    EXPECT_EQ(cut.text(), "AVeryLon");
    EXPECT_EQ(cut.buffer[kFakeNameLimit + 1], TextReply::kTextFill) << "nothing past the terminator";
    EXPECT_EQ(instance->parameterName(0), "Gain");

    TextReply none = instance->textRaw(vst::effGetParamName, 2);
    EXPECT_TRUE(none.untouched());
    EXPECT_EQ(none.terminatorAt(), std::string::npos);
}

TEST_F(HostLibrary, ProcessReplacingPassesBuffersAndNullChannels) {
    auto instance = makeFake();
    ASSERT_NE(instance, nullptr);
    instance->setParameter(0, 0.5f);
    float left[3] = {1.0f, -2.0f, 4.0f};
    float outLeft[3] = {};
    float* in[2] = {left, nullptr};
    float* out[2] = {outLeft, nullptr};
    instance->processReplacing(in, out, 3);
    EXPECT_EQ(outLeft[0], 0.5f);
    EXPECT_EQ(outLeft[1], -1.0f);
    EXPECT_EQ(outLeft[2], 2.0f);
}

TEST_F(HostLibrary, CloseIsSentOnceAndEndsAllCalls) {
    auto instance = makeFake();
    ASSERT_NE(instance, nullptr);
    instance->close();
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(instance->isOpen());
    instance->close();
    EXPECT_EQ(instance->dispatch(vst::effGetProgram), 0) << "no call reaches a closed effect";
    EXPECT_EQ(instance->initialDelay(), 0);
    // Destroying an instance that was already closed must not send effClose again, so the count
    // stays at 1.
    instance.reset();
    EXPECT_EQ(closedCount, 1);

    // This instance is never closed explicitly, so the step from 1 to 2 can only come from its
    // destructor.
    makeFake().reset();
    EXPECT_EQ(closedCount, 2) << "the destructor closes an open effect";
}

}  // namespace
