// Parameters and programs as the host sees them: names, display texts, the
// store's bounds and the process-wide program bank.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/host/plugin_under_test.h"

namespace {

using plugintest::makeInstance;
using plugintest::PluginTest;

// Sets parameters and programs as a host would and compares the answers with tables indexed by
// parameter number. Leaving a program writes the instance's current values into the shared bank,
// and selecting one loads them from it, so an edit made in one test can reach the next. Tests that
// switch away from an edited program therefore put the old value back and finish on program 0. The
// display tests edit program 0 without switching, which keeps their odd values out of the bank.
constexpr int kNumParams = 12;
const char* const kNames[kNumParams] = {"Oversmpl", "Amp",  "Mod",    "Mic",      "Clip",  "Drive",
                                       "Level",    "Low",  "High",   "SpkSim",   "Channels", "Enable"};

// Program 0, "Default", in parameter order.
const float kDefault[kNumParams] = {0, 1, 1, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1};
const float kCaliforniaLead[kNumParams] = {0, 0, 0.5f, 0.5f, 1, 1, 0.5f, 0.8f, 0.7f, 1, 0, 1};

TEST_F(PluginTest, ParameterNamesAndEmptyLabels) {
    for (int i = 0; i < kNumParams; ++i) {
        const host::TextReply name = plugin->textRaw(vst::effGetParamName, i);
        EXPECT_EQ(name.text(), kNames[i]);
        // "Oversmpl" and "Channels" use all 8 characters, which puts the terminator at index 8, so
        // a name can take 9 bytes.
        EXPECT_LE(name.terminatorAt(), 8u);
        EXPECT_EQ(plugin->parameterLabel(i), "") << kNames[i];
    }
    for (int index : {12, -1, 1000}) EXPECT_EQ(plugin->parameterName(index), "Unknown") << index;
}

struct DisplayCase {
    int index;
    float value;
    const char* shown;
};

// Two-way options flip at 0.5: oversampling shows "1" at 0.49 and "16" at 0.5. Three-way options
// fit an even split: 0.34 * 3 = 1.02 picks the second, 0.67 * 3 = 2.01 the third, and 1.0 must
// stay on the third. Amounts have two decimals and at most 7 characters: 1234.5 gives "1234.50",
// exactly 7, while -1e30 keeps only its first 7.
const DisplayCase kDisplays[] = {
    {0, 0.5f, "16"},     {0, 0.49f, "1"},      {0, 1.0f, "16"},      {0, 0.0f, "1"},
    {1, 0.0f, "Calif"},  {1, 0.34f, "Brit"},   {1, 0.5f, "Brit"},    {1, 0.67f, "Tweed"},
    {1, 1.0f, "Tweed"},  {2, 0.0f, "Hot"},     {2, 0.5f, "Higain"},  {2, 1.0f, "Clean"},
    {3, 0.0f, "Edge"},   {3, 0.5f, "Center"},  {3, 1.0f, "Classic"}, {4, 0.0f, "Hard"},
    {4, 0.5f, "Soft"},   {4, 1.0f, "Triode"},  {5, 0.5f, "0.50"},    {5, 0.7f, "0.70"},
    {6, 0.0f, "0.00"},   {7, 1.0f, "1.00"},    {8, 0.25f, "0.25"},   {9, 0.5f, "ON"},
    {9, 0.49f, "OFF"},   {9, 1.0f, "ON"},      {10, 0.0f, "1"},      {10, 0.5f, "2"},
    {10, 1.0f, "2"},     {11, 0.5f, "ON"},     {11, 0.0f, "OFF"},
    // Outside 0..1 the texts stay within the buffer and name a real option.
    {1, -0.5f, "Calif"}, {1, 7.0f, "Tweed"},   {5, 1234.5f, "1234.50"}, {5, -1e30f, "-100000"},
    {10, -3.0f, "1"},
};

TEST_F(PluginTest, DisplayTexts) {
    for (const DisplayCase& c : kDisplays) {
        plugin->setParameter(c.index, c.value);
        const host::TextReply reply = plugin->textRaw(vst::effGetParamDisplay, c.index);
        EXPECT_EQ(reply.text(), c.shown) << kNames[c.index] << " at " << c.value;
        EXPECT_LE(reply.terminatorAt(), 7u) << "display texts fill 8 bytes, terminator included";
    }
}

TEST_F(PluginTest, DisplayOfNaNStaysInItsBuffer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < kNumParams; ++i) {
        // NaN compares false with every threshold, so the test leaves open which text appears and
        // checks only that it ends within 8 bytes.
        plugin->setParameter(i, nan);
        const host::TextReply reply = plugin->textRaw(vst::effGetParamDisplay, i);
        EXPECT_LE(reply.terminatorAt(), 7u) << kNames[i];
    }
}

TEST_F(PluginTest, DisplayOutsideTheParametersLeavesTheBufferAlone) {
    // Unlike a parameter name, which becomes "Unknown" for such an index, the display text is not
    // written at all.
    for (int index : {12, -1}) {
        EXPECT_TRUE(plugin->textRaw(vst::effGetParamDisplay, index).untouched()) << index;
    }
}

TEST_F(PluginTest, FreshInstanceHoldsProgramZero) {
    EXPECT_EQ(plugin->program(), 0);
    EXPECT_EQ(plugin->programName(), "Default");
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin->getParameter(i), kDefault[i]) << kNames[i];
}

TEST_F(PluginTest, ValuesAreStoredUnclampedAndOutOfRangeIndicesTouchNothing) {
    plugin->setParameter(5, 1.75f);
    EXPECT_EQ(plugin->getParameter(5), 1.75f);
    plugin->setParameter(12, 0.25f);
    plugin->setParameter(-1, 0.25f);
    plugin->setParameter(1 << 20, 0.25f);
    EXPECT_EQ(plugin->getParameter(12), 0.0f);
    EXPECT_EQ(plugin->getParameter(-1), 0.0f);
    for (int i = 0; i < kNumParams; ++i) {
        if (i != 5) {
            EXPECT_EQ(plugin->getParameter(i), kDefault[i]) << kNames[i];
        }
    }
}

TEST_F(PluginTest, SwitchingProgramsSavesTheOutgoingValues) {
    plugin->setProgram(1);
    EXPECT_EQ(plugin->program(), 1);
    EXPECT_EQ(plugin->programName(), "California Lead");
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin->getParameter(i), kCaliforniaLead[i]) << kNames[i];

    plugin->setProgram(3);
    plugin->setParameter(5, 0.2f);
    plugin->setProgram(4);
    EXPECT_EQ(plugin->getParameter(5), 0.0f) << "British Rhythm's drive";
    // Switching to program 4 saved 0.2 into program 3's slot, and this switch loads it again.
    plugin->setProgram(3);
    EXPECT_EQ(plugin->getParameter(5), 0.2f) << "the edit came back with program 3";
    plugin->setParameter(5, 0.5f);  // leave the bank as the other tests expect it
    // Leaving program 3 is what stores the restored 0.5; without this switch the bank would keep
    // 0.2.
    plugin->setProgram(0);
}

TEST_F(PluginTest, SelectingTheCurrentProgramNeitherSavesNorReloads) {
    plugin->setProgram(14);
    plugin->setParameter(6, 0.9f);
    // A plain reload from the bank here would replace 0.9 with the stored value.
    plugin->setProgram(14);
    EXPECT_EQ(plugin->getParameter(6), 0.9f);
    plugin->setParameter(6, 0.5f);
    plugin->setProgram(0);
}

TEST_F(PluginTest, ProgramNumbersOutsideTheBankAreIgnored) {
    // Starting from program 2 rather than 0 exposes a fallback to the first program; 16 is the
    // first number past the bank.
    plugin->setProgram(2);
    for (int p : {16, -1, 1000}) {
        plugin->setProgram(p);
        EXPECT_EQ(plugin->program(), 2) << p;
    }
    EXPECT_EQ(plugin->programName(), "California Rhythm");
    plugin->setProgram(0);
}

TEST_F(PluginTest, ProgramNamesAreCutAt24Characters) {
    plugin->setProgram(15);
    // This value is read before and after the renaming, so a long name that spilled into it would
    // show.
    const float oversampleBefore = plugin->getParameter(0);
    plugin->setProgramName("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    const host::TextReply reply = plugin->textRaw(vst::effGetProgramName);
    EXPECT_EQ(reply.text(), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(reply.terminatorAt(), 24u);
    EXPECT_EQ(plugin->getParameter(0), oversampleBefore);
    plugin->setProgramName("Init");
    plugin->setProgram(0);
}

TEST(PluginBank, InstancesShareTheBankButNotTheirValues) {
    auto a = makeInstance();
    auto b = makeInstance();
    ASSERT_TRUE(a && b);
    // A's edit reaches the bank only when A leaves program 2. B, still on program 0, keeps its own
    // drive of 0.5 until it selects program 2 itself and loads 0.33.
    a->setProgram(2);
    a->setParameter(5, 0.33f);
    a->setProgram(0);
    EXPECT_EQ(b->getParameter(5), 0.5f) << "B's own values are untouched";
    b->setProgram(2);
    EXPECT_EQ(b->getParameter(5), 0.33f) << "B sees A's edit of program 2";
    EXPECT_EQ(a->program(), 0);
    b->setParameter(5, 0.8f);  // restore California Rhythm's drive for later tests
    b->setProgram(0);
}

}  // namespace
