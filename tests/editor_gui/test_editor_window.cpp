// The editor window as a Win32 host sees it: its class, where effEditOpen
// puts it, and a bordered frame sized from its rectangle.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

using ambrix::editor::kEditorHeight;
using ambrix::editor::kEditorWidth;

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
}  // namespace editorcases
