// Hosts that open the editor when they load the plug-in and keep its frame
// hidden (or hide it later and never close it): a hidden editor shows
// nothing, yet its timer runs, and it must only ever read the host's values.
// A project loaded into such a host sets every parameter while the panel is
// hidden; any value the editor sent back would replace the saved one.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

using ambrix::editor::kDialCount;
using ambrix::editor::kDialPlaces;

// Many 20 ms ticks.
constexpr int kTicksMs = 300;

// Dial values a saved project brings, then a second set as a later edit of
// the host's would; each differs from the one before for every dial.
constexpr float kProjectValues[][kDialCount] = {
    {0.2f, 0.9f, 0.1f, 0.7f},  // Level, High, Low, Drive: the order of kDialPlaces
    {0.65f, 0.35f, 0.8f, 0.05f},
};

class HiddenEditor : public ::testing::TestWithParam<HiddenFrame> {
protected:
    void SetUp() override {
        plugin = makeInstance();
        ASSERT_TRUE(plugin);
        session = std::make_unique<host::gui::EditorSession>(*plugin);
        const NativeWindow editor = session->open(GetParam().openIn);
        ASSERT_NE(editor, NativeWindow{}) << "effEditOpen put no editor window into the frame";
        if (GetParam().hideAfterShowing) {
            // Painted once with the values it had, then hidden for good.
            waitMs(kTicksMs);
            session->frameWindow()->hide();
        }
        waitMs(kTicksMs);
        ASSERT_FALSE(isShown(editor));
        plugin->clearLog();
    }
    void TearDown() override {
        session.reset();
        plugin.reset();
    }

    // Many ticks later the host still reads what it set, and the editor sent
    // nothing.
    void expectHostValuesKept(const float (&values)[kDialCount], const std::string& when) {
        waitMs(kTicksMs);
        for (int i = 0; i < kDialCount; ++i) {
            EXPECT_EQ(plugin->getParameter(kDialPlaces[i].param), values[i])
                << when << ": the " << kDialPlaces[i].caption << " dial";
        }
        for (const host::Automation& a : plugin->automations())
            ADD_FAILURE() << when << ": the hidden editor sent audioMasterAutomate(" << a.index
                          << ", " << a.value << ")";
    }

    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<host::gui::EditorSession> session;
};

TEST_P(HiddenEditor, KeepsTheDialValuesTheHostSets) {
    for (const auto& values : kProjectValues) {
        for (int i = 0; i < kDialCount; ++i) plugin->setParameter(kDialPlaces[i].param, values[i]);
        expectHostValuesKept(values, "after the host set the dials");
    }
}

TEST_P(HiddenEditor, KeepsEachProgramsDialValuesWhenTheHostStepsThroughPrograms) {
    // Each program's own values, read with the editor idle between the calls.
    constexpr int kPrograms = 16;
    float programValues[kPrograms][kDialCount];
    for (int p = 0; p < kPrograms; ++p) {
        plugin->dispatch(vst::effSetProgram, 0, p);
        for (int i = 0; i < kDialCount; ++i)
            programValues[p][i] = plugin->getParameter(kDialPlaces[i].param);
    }
    // The steps start where the reading ended, so the first one changes program.
    for (int p = 0; p < kPrograms; ++p) {
        plugin->dispatch(vst::effSetProgram, 0, p);
        expectHostValuesKept(programValues[p], "program " + std::to_string(p));
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, HiddenEditor, ::testing::ValuesIn(hiddenFrames()),
                         [](const ::testing::TestParamInfo<HiddenFrame>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace editorcases
