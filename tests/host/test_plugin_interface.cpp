// The plug-in as a VST 2.4 host sees it: the record, every dispatcher answer
// and the identity texts. Runs on the Linux .so natively and on Ambrix.dll
// under Wine.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/host/plugin_under_test.h"

namespace {

using plugintest::PluginTest;

// Reads the record's fields directly, then sends opcodes through dispatch() and checks the return
// value and, where an answer goes through a pointer, the memory behind it. The TEST_F cases each
// get their own instance from the fixture, while the two plain TEST cases look at the library's
// entry point. The id below is also checked as four characters, which fixes the byte order: 'R' is
// 0x52 and sits in the top byte.
constexpr vst::int32 kUniqueId = 0x525A564B;  // "RZVK"

TEST_F(PluginTest, RecordReportsTheEffectAsAHostExpectsIt) {
    const vst::AEffect* e = plugin->effect();
    EXPECT_EQ(e->magic, vst::kEffectMagic);
    EXPECT_EQ(e->numPrograms, 16);
    EXPECT_EQ(e->numParams, 12);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // Each flag is masked on its own, so a bit not named here may be set without failing the test.
    // With the chunk flag clear a host saves the parameter values itself, which agrees with
    // effGetChunk answering 0 below.
    EXPECT_NE(e->flags & vst::effFlagsCanReplacing, 0);
    EXPECT_EQ(e->flags & vst::effFlagsProgramChunks, 0);
    EXPECT_EQ(e->flags & vst::effFlagsIsSynth, 0);
    EXPECT_EQ(e->flags & vst::effFlagsCanDoubleReplacing, 0);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->uniqueID, kUniqueId);
    EXPECT_EQ(e->uniqueID, vst::fourCC('R', 'Z', 'V', 'K'));
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->process, nullptr);
    // The pointer is filled in although the double-precision flag is clear, so a host has to go by
    // the flag and not by the pointer.
    EXPECT_NE(e->processDoubleReplacing, nullptr);
}

TEST_F(PluginTest, EntryAsksOnlyForTheHostVersion) {
    // The log is read before the test asks anything of the plug-in, so it holds just what creating
    // and setting up the instance caused.
    const auto calls = plugin->hostCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, vst::audioMasterVersion);
}

TEST(PluginEntry, HostAnsweringVersionZeroIsRefused) {
    host::HostOptions refusing;
    // By VST convention an entry point that gets 0 for audioMasterVersion returns no effect; here
    // that must surface as a null instance.
    refusing.versionAnswer = 0;
    std::string error;
    auto instance = host::PluginInstance::create(plugintest::library(), refusing, error);
    EXPECT_EQ(instance, nullptr);
}

TEST(PluginEntry, ExportsVSTPluginMain) {
    EXPECT_EQ(plugintest::library().entryName(), "VSTPluginMain");
}

struct Answer {
    const char* what;
    vst::int32 opcode;
    vst::int32 index;
    vst::intptr value;
    vst::intptr expected;
};

// Fixed answers; "other" rows stand for every opcode the plug-in does not offer.
const Answer kAnswers[] = {
    {"effIdentify is the kit's 'NvEf'", vst::effIdentify, 0, 0, vst::fourCC('N', 'v', 'E', 'f')},
    {"effGetVstVersion", vst::effGetVstVersion, 0, 0, 2400},
    {"effGetPlugCategory is unknown", vst::effGetPlugCategory, 0, 0, 0},
    {"effGetVendorVersion", vst::effGetVendorVersion, 0, 0, 1000},
    {"effGetCurrentMidiProgram", vst::effGetCurrentMidiProgram, 0, 0, -1},
    {"effSetTotalSampleToProcess echoes", vst::effSetTotalSampleToProcess, 0, 4321, 4321},
    {"effCanBeAutomated index 0", vst::effCanBeAutomated, 0, 0, 1},
    {"effCanBeAutomated index 11", vst::effCanBeAutomated, 11, 0, 1},
    {"effCanBeAutomated any index", vst::effCanBeAutomated, 99, 0, 1},
    {"effGetChunk: no chunks", vst::effGetChunk, 0, 0, 0},
    {"effGetProgram fresh", vst::effGetProgram, 0, 0, 0},
    {"effEditTop without editor work", vst::effEditTop, 0, 0, 0},
    {"effGetTailSize (other)", vst::effGetTailSize, 0, 0, 0},
    {"effSetBypass (other)", vst::effSetBypass, 0, 1, 0},
    {"effProcessEvents (other)", vst::effProcessEvents, 0, 0, 0},
    {"effGetNumMidiInputChannels (other)", vst::effGetNumMidiInputChannels, 0, 0, 0},
    {"opcode 200 (other)", 200, 0, 0, 0},
    {"negative opcode (other)", -5, 0, 0, 0},
};

TEST_F(PluginTest, DispatcherAnswersTable) {
    // All rows share one instance and run in table order, so no row may leave something behind
    // that changes a later answer; effGetProgram's 0, for one, relies on no earlier row switching
    // programs.
    for (const Answer& a : kAnswers) {
        EXPECT_EQ(plugin->dispatch(a.opcode, a.index, a.value, nullptr, 0.0f), a.expected) << a.what;
    }
}

TEST_F(PluginTest, ChunksAndIndexedNamesAreNotOffered) {
    void* chunk = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plugin->dispatch(vst::effGetChunk, 0, 0, &chunk), 0);
    char data[16] = {};
    EXPECT_EQ(plugin->dispatch(vst::effSetChunk, 0, sizeof data, data), 0);
    char name[64];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(plugin->dispatch(vst::effGetProgramNameIndexed, 1, 0, name), 0);
}

TEST_F(PluginTest, CanDoAnswersZeroForEveryText) {
    // In VST 2.4 an answer of 0 means "don't know", as against 1 for yes and -1 for no, so the
    // plug-in commits itself to nothing.
    for (const char* feature : {"receiveVstMidiEvent", "sendVstMidiEvent", "bypass", "plugAsChannelInsert", ""}) {
        EXPECT_EQ(plugin->canDo(feature), 0) << feature;
    }
}

TEST_F(PluginTest, ResumeAndSuspendSendNoHostCall) {
    // Creation has already logged the version query, so the log is emptied first; otherwise the
    // last check would fail.
    plugin->clearLog();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(512);
    plugin->resume();
    plugin->suspend();
    plugin->resume();
    EXPECT_TRUE(plugin->hostCalls().empty());
}

TEST_F(PluginTest, SpeakerArrangementNullsBothOutPointers) {
    // Both start as made-up non-null addresses, so a null afterwards proves a write. The address
    // of input travels as an integer in the value argument, that of output as the pointer
    // argument.
    void* input = reinterpret_cast<void*>(0x1234);
    void* output = reinterpret_cast<void*>(0x5678);
    EXPECT_EQ(plugin->dispatch(vst::effGetSpeakerArrangement, 0,
                               reinterpret_cast<vst::intptr>(&input), &output),
              0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    // Null out-pointers are simply not written.
    EXPECT_EQ(plugin->dispatch(vst::effGetSpeakerArrangement, 0, 0, nullptr), 0);
}

TEST_F(PluginTest, IdentityTextsAreTerminatedWithinTheirLimits) {
    struct Case {
        vst::int32 opcode;
        const char* text;
        std::size_t limit;
    };
    const Case cases[] = {
        {vst::effGetEffectName, "Ambrix", 32},
        {vst::effGetVendorString, "Zarn", 64},
        {vst::effGetProductString, "Zarn Ambrix", 64},
    };
    for (const Case& c : cases) {
        const host::TextReply reply = plugin->textRaw(c.opcode);
        EXPECT_EQ(reply.result, 1) << c.text;
        EXPECT_EQ(reply.text(), c.text);
        EXPECT_LE(reply.terminatorAt(), c.limit) << c.text;
    }
}

TEST_F(PluginTest, NullPointersWhereTextsOrRectanglesBelongWriteNothing) {
    const vst::int32 opcodes[] = {
        vst::effGetParamName,    vst::effGetParamLabel,    vst::effGetParamDisplay,
        vst::effGetProgramName,  vst::effSetProgramName,   vst::effGetEffectName,
        vst::effGetVendorString, vst::effGetProductString, vst::effEditGetRect,
        vst::effCanDo,           vst::effGetChunk,         vst::effString2Parameter,
    };
    for (vst::int32 opcode : opcodes) {
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
    }
    // effSetProgramName was among the opcodes, so the name of program 0 must have survived a null
    // text.
    EXPECT_EQ(plugin->programName(), "Default");
}

TEST_F(PluginTest, LooseCallOrderIsSurvived) {
    // Open twice, rates of 0, processing before resume, close without suspend.
    plugin->open();
    plugin->setSampleRate(0.0f);
    plugin->setBlockSize(0);
    float in[4] = {0.1f, -0.1f, 0.2f, 0.0f};
    float out[4] = {};
    // Both second pointers are null; in program 0's mono the first input and output have to be
    // enough.
    float* ins[2] = {in, nullptr};
    float* outs[2] = {out, nullptr};
    plugin->processReplacing(ins, outs, 0);
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(4);
    // This block comes before resume() but at a valid rate again. Had the rate of 0 left a NaN in
    // filter memory, it could surface from here on.
    plugin->processReplacing(ins, outs, 4);
    plugin->resume();
    plugin->processReplacing(ins, outs, 4);
    for (float v : out) EXPECT_TRUE(std::isfinite(v)) << "a rate of 0 must not poison the filters";
    EXPECT_NE(out[0], in[0]) << "the block was processed, not bypassed";
    plugin->close();
    plugin->close();
    EXPECT_FALSE(plugin->isOpen());
}

}  // namespace
