// The editor window as a host sees it: its rectangle, the flag that announces
// it, where effEditOpen puts it and what it paints.
#include "tests/editor_gui/editor_fixture.h"

#include "host/editor_host/message_pump.h"
#include "host/editor_host/resource_probes.h"

namespace editortest {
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

    ASSERT_NE(session.open(), nullptr);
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

class EditorWindow : public EditorTest {};

TEST_F(EditorWindow, IsAVisibleChildOfTheFrameAtItsOriginWithTheEditorsSize) {
    char className[64] = {};
    GetClassNameA(editor, className, sizeof(className));
    EXPECT_STREQ(className, host::gui::kEditorClassName);
    EXPECT_EQ(GetParent(editor), session->frame());
    EXPECT_NE(GetWindowLongW(editor, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(editor));

    RECT client = {};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right - client.left, kEditorWidth);
    EXPECT_EQ(client.bottom - client.top, kEditorHeight);
    RECT placed = {};
    GetWindowRect(editor, &placed);
    POINT origin = {0, 0};
    ClientToScreen(session->frame(), &origin);
    EXPECT_EQ(placed.left, origin.x);
    EXPECT_EQ(placed.top, origin.y);
    EXPECT_EQ(host::gui::findEditorWindow(session->frame()), editor);
}

TEST_F(EditorWindow, ShowsTheCommittedBackgroundWhereNoControlSits) {
    const PixelImage& panel = background();
    ASSERT_EQ(panel.width, kEditorWidth);
    ASSERT_EQ(panel.height, kEditorHeight);
    const Rect whole = {0, 0, kEditorWidth, kEditorHeight};
    const Comparison c =
        waitForLook(whole, panel, 0, [](int x, int y) { return !insideAnyControl(x, y); });
    EXPECT_TRUE(c.equal()) << c.describe();
    // The logo and the caption rows are most of what is compared.
    EXPECT_GT(c.compared, kEditorWidth * kEditorHeight / 2);
}

// Each control covers its crop of the background with its own image: some
// of its pixels must differ from the bare panel.
TEST_F(EditorWindow, EveryControlDrawsOverTheBackground) {
    const std::vector<Rect> rects = controlRects();
    auto bare = [&](const Capture& shot) {
        std::vector<Rect> found;
        for (const Rect& r : rects)
            if (compareArea(shot, r, backgroundCrop(r)).differing < 20) found.push_back(r);
        return found;
    };
    std::vector<Rect> bareControls;
    host::gui::pumpUntil([&] { return (bareControls = bare(capture())).empty(); }, kSettleMs);
    for (const Rect& r : bareControls)
        ADD_FAILURE() << "the control at (" << r.left << ", " << r.top << ") " << r.width() << " x "
                      << r.height() << " looks like the bare background";
}

// Some hosts make their frame a bordered popup whose client area they size
// from effEditGetRect with AdjustWindowRect. The editor must fill that client
// area to its last column and row: nothing of the frame may show.
TEST(EditorInABorderedFrame, FillsTheClientAreaSizedFromItsRectangle) {
    auto plugin = makeInstance();
    ASSERT_TRUE(plugin);
    host::gui::EditorSession session(*plugin);
    vst::ERect rect = {};
    ASSERT_NE(session.getRect(rect), nullptr);
    constexpr DWORD kBorderedPopup = WS_POPUP | WS_SYSMENU | WS_BORDER | WS_CLIPCHILDREN;
    RECT outer = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    AdjustWindowRect(&outer, kBorderedPopup, FALSE);
    HWND frame = CreateWindowExA(0, "STATIC", "bordered frame", kBorderedPopup,
                                 host::gui::kFrameClientOrigin.x, host::gui::kFrameClientOrigin.y,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    session.openWithParent(frame);
    host::gui::pumpMessages(200);
    HWND editor = host::gui::findEditorWindow(frame);
    ASSERT_NE(editor, nullptr);

    RECT client = {}, placed = {};
    GetClientRect(frame, &client);
    GetWindowRect(editor, &placed);
    POINT origin = {0, 0};
    ClientToScreen(frame, &origin);
    EXPECT_EQ(client.right, kEditorWidth);
    EXPECT_EQ(client.bottom, kEditorHeight);
    EXPECT_EQ(placed.left, origin.x);
    EXPECT_EQ(placed.top, origin.y);
    EXPECT_EQ(placed.right - placed.left, client.right) << "the editor is narrower than the frame";
    EXPECT_EQ(placed.bottom - placed.top, client.bottom) << "the editor is shorter than the frame";

    // The frame's own picture: its last column and row are the panel's.
    const Capture shot = host::gui::captureWindow(frame);
    ASSERT_EQ(shot.width, kEditorWidth);
    ASSERT_EQ(shot.height, kEditorHeight);
    const Rect lastColumn = {kEditorWidth - 1, 0, kEditorWidth, kEditorHeight};
    const Rect lastRow = {0, kEditorHeight - 1, kEditorWidth, kEditorHeight};
    for (const Rect& edge : {lastColumn, lastRow}) {
        const Comparison c = compareArea(shot, edge, backgroundCrop(edge), 0,
                                         [&](int x, int y) {
                                             return !insideAnyControl(edge.left + x, edge.top + y);
                                         });
        EXPECT_TRUE(c.equal()) << c.describe();
    }
    session.close();
    DestroyWindow(frame);
    host::gui::pumpMessages(0);
}

}  // namespace
}  // namespace editortest
