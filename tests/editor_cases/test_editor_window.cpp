// The editor window as a host sees it: its rectangle, the flag that
// announces it, and what it paints in the host's frame.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {

using ambrix::editor::kEditorHeight;
using ambrix::editor::kEditorWidth;

void expectCommittedBackground(NativeWindow editor) {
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
void expectEveryControlDrawn(NativeWindow editor) {
    const std::vector<Rect> rects = controlRects();
    auto bare = [&](const Capture& shot) {
        std::vector<Rect> found;
        for (const Rect& r : rects)
            if (compareArea(shot, r, backgroundCrop(r)).differing < 20) found.push_back(r);
        return found;
    };
    std::vector<Rect> bareControls;
    waitUntil([&] { return (bareControls = bare(host::gui::captureWindow(editor))).empty(); },
              kSettleMs);
    for (const Rect& r : bareControls)
        ADD_FAILURE() << "the control at (" << r.left << ", " << r.top << ") " << r.width() << " x "
                      << r.height() << " looks like the bare background";
}

namespace {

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

    ASSERT_NE(session.open(), NativeWindow{});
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

TEST_F(EditorWindow, ShowsTheCommittedBackgroundWhereNoControlSits) {
    expectCommittedBackground(editor);
}

TEST_F(EditorWindow, EveryControlDrawsOverTheBackground) { expectEveryControlDrawn(editor); }

}  // namespace
}  // namespace editorcases
