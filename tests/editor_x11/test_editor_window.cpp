// The editor window as an X11 host sees it: its rectangle, the flag that
// announces it, the child window effEditOpen makes in the host's frame (of
// the frame's depth, 24 or 32 bits) and what it paints.
#include "tests/editor_x11/x11_fixture.h"

namespace x11test {
namespace {

using ambrix::editor::kEditorHeight;
using ambrix::editor::kEditorWidth;

TEST(EditorRect, Is679By251BeforeAndAfterOpenAndTheFlagSaysThereIsAnEditor) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    EXPECT_NE(plugin->effect()->flags & vst::effFlagsHasEditor, 0) << "effFlagsHasEditor (1 << 0)";

    host::gui::EditorSession session(*plugin);
    vst::ERect before = {};
    const vst::ERect* pointer = session.getRect(before);
    ASSERT_NE(pointer, nullptr) << "effEditGetRect handed back no rectangle before open";
    EXPECT_EQ(before.top, 0);
    EXPECT_EQ(before.left, 0);
    EXPECT_EQ(before.bottom, 251);
    EXPECT_EQ(before.right, 679);

    ASSERT_NE(session.open(), 0u);
    vst::ERect after = {};
    ASSERT_NE(session.getRect(after), nullptr);
    EXPECT_EQ(after.top, 0);
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.bottom, 251);
    EXPECT_EQ(after.right, 679);
    session.close();
    // Hosts keep the pointer from the first call.
    EXPECT_EQ(pointer->bottom, 251);
    EXPECT_EQ(pointer->right, 679);
}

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

class EditorLooks : public EditorTest, public ::testing::WithParamInterface<FrameDepth> {
protected:
    FrameDepth depth() const override { return GetParam(); }
};

TEST_P(EditorLooks, ShowsTheCommittedBackgroundWhereNoControlSits) {
    const PixelImage& panel = background();
    ASSERT_EQ(panel.width, kEditorWidth);
    ASSERT_EQ(panel.height, kEditorHeight);
    const Comparison c = waitForPanel(editor);
    EXPECT_TRUE(c.equal()) << c.describe();
    // The logo and the caption rows are most of what is compared.
    EXPECT_GT(c.compared, kEditorWidth * kEditorHeight / 2);
}

// Each control covers its crop of the background with its own image: some
// of its pixels must differ from the bare panel.
TEST_P(EditorLooks, EveryControlDrawsOverTheBackground) {
    const std::vector<Rect> rects = controlRects();
    auto bare = [&](const Capture& shot) {
        std::vector<Rect> found;
        for (const Rect& r : rects)
            if (compareArea(shot, r, backgroundCrop(r)).differing < 20) found.push_back(r);
        return found;
    };
    std::vector<Rect> bareControls;
    host::gui::waitUntil([&] { return (bareControls = bare(capture())).empty(); }, kSettleMs);
    for (const Rect& r : bareControls)
        ADD_FAILURE() << "the control at (" << r.left << ", " << r.top << ") " << r.width() << " x "
                      << r.height() << " looks like the bare background";
}

INSTANTIATE_TEST_SUITE_P(Frames, EditorChild,
                         ::testing::Values(FrameDepth::screenDefault, FrameDepth::argb32),
                         depthName);
INSTANTIATE_TEST_SUITE_P(Frames, EditorLooks,
                         ::testing::Values(FrameDepth::screenDefault, FrameDepth::argb32),
                         depthName);

}  // namespace
}  // namespace x11test
