// The editor window as an X11 host sees it: the child window effEditOpen
// makes in the host's frame, of the frame's depth (24 or 32 bits) and
// visual, with its WM_NAME and WM_CLASS.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

using ambrix::editor::kEditorHeight;
using ambrix::editor::kEditorWidth;

class EditorChild : public ::testing::TestWithParam<FrameDepth> {};

// A host sizes and shows its frame from what it finds right after effEditOpen.
TEST_P(EditorChild, IsMappedAtTheFramesOriginWithItsDepthBeforeOpenReturns) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::FrameWindow frame(GetParam());
    ASSERT_TRUE(frame.exists());
    host::gui::EditorSession session(*plugin);
    session.openWithParent(frame.parentPointer());
    // No waiting: the editor is another client, so only a round trip (the
    // XSync in openWithParent) is needed to see what it made.
    const std::vector<Window> found = host::gui::editorWindowsIn(frame.handle());
    ASSERT_EQ(found.size(), 1u) << "no " << host::gui::kEditorWindowName
                                << " child when effEditOpen returned";
    const host::gui::WindowFacts facts = host::gui::windowFacts(found.front());
    EXPECT_EQ(facts.parent, frame.handle());
    EXPECT_EQ(facts.x, 0);
    EXPECT_EQ(facts.y, 0);
    EXPECT_EQ(facts.width, kEditorWidth);
    EXPECT_EQ(facts.height, kEditorHeight);
    EXPECT_EQ(facts.depth, frame.depth()) << "the parent's depth";
    EXPECT_EQ(facts.visual, frame.visual()) << "the parent's visual";
    EXPECT_TRUE(facts.viewable) << "mapped before effEditOpen returned";
    EXPECT_EQ(facts.name, host::gui::kEditorWindowName);
    EXPECT_EQ(facts.className, host::gui::kEditorClassName)
        << "WM_CLASS is \"" << facts.instanceName << "\", \"" << facts.className << "\"";
    session.close();
    EXPECT_TRUE(host::gui::editorWindowsIn(frame.handle()).empty())
        << "the window survived effEditClose";
}

INSTANTIATE_TEST_SUITE_P(Frames, EditorChild,
                         ::testing::Values(FrameDepth::screenDefault, FrameDepth::argb32),
                         depthName);
}  // namespace
}  // namespace editorcases
