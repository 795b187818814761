// The test host itself, checked against a window of its own whose painting
// and input handling are known: captures, pointer input, held modifiers and
// the leak counters must be right before the editor tests can rely on them.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "editor/pixel_image.h"
#include "host/editor_host/editor_session.h"
#include "host/editor_host/message_pump.h"
#include "host/editor_host/pointer_input.h"
#include "host/editor_host/resource_probes.h"
#include "host/editor_host/unix_command.h"
#include "host/editor_host/window_capture.h"

namespace {

using host::gui::Capture;

// A child window that paints four coloured quadrants and records every left
// button press: client point and wParam key flags.
struct Press {
    int x, y;
    WPARAM keys;
};
// Global because probeProc is a plain callback with no way to reach the fixture. SetUp empties it
// once the probe is up, so indexes in a test count from its own first press.
std::vector<Press> presses;

constexpr int kProbeWidth = 200;
constexpr int kProbeHeight = 100;
// Indexed by row * 2 + column: red and green on top, blue and the mixed colour below. The last one
// has three different channel values, so swapped channels or swapped quadrants both show up in a
// capture.
constexpr COLORREF kQuadrantColours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                          RGB(18, 52, 86)};

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            for (int q = 0; q < 4; ++q) {
                // q % 2 is the column and q / 2 the row. For q = 2 that gives left 0, top 50,
                // right 100, bottom 100: the lower left quarter of the 200 x 100 client area.
                RECT r = {(q % 2) * kProbeWidth / 2, (q / 2) * kProbeHeight / 2,
                          (q % 2 + 1) * kProbeWidth / 2, (q / 2 + 1) * kProbeHeight / 2};
                HBRUSH brush = CreateSolidBrush(kQuadrantColours[q]);
                FillRect(dc, &r, brush);
                // Freed on every pass, as a brush left behind by each paint would add to the
                // process's GDI object count.
                DeleteObject(brush);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased. The quadrants cover the whole client area, so
            // nothing stays unpainted.
            return 1;
        case WM_LBUTTONDOWN:
            // The casts to short keep the sign: a point left of or above the client area is
            // recorded as negative instead of as a number near 65535.
            presses.push_back(
                {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), wParam});
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

constexpr const wchar_t* kProbeClass = L"AmbrixHarnessProbe";

class Harness : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope with a
    // probe that was never created.
    void SetUp() override {
        WNDCLASSEXW probeClass = {};
        probeClass.cbSize = sizeof(probeClass);
        probeClass.lpfnWndProc = probeProc;
        probeClass.hInstance = GetModuleHandleW(nullptr);
        probeClass.lpszClassName = kProbeClass;
        // The result is not looked at here; without the class CreateWindowExW returns null and the
        // assertion on probe reports it.
        RegisterClassExW(&probeClass);
        frame = std::make_unique<host::gui::FrameWindow>();
        ASSERT_TRUE(frame->exists());
        probe = CreateWindowExW(0, kProbeClass, L"probe", WS_CHILD | WS_VISIBLE, kProbeLeft,
                                kProbeTop, kProbeWidth, kProbeHeight, frame->handle(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(probe, nullptr);
        // Gives the probe time for its first WM_PAINT, so captures find the quadrants. Clearing
        // comes after the pump, so a stray press delivered meanwhile is dropped too.
        host::gui::pumpMessages(50);
        presses.clear();
    }
    void TearDown() override {
        // The frame goes first and takes its child, the probe, along. Windows refuses to
        // unregister a class while a window of it exists, and the next test registers the same
        // name again.
        frame.reset();
        UnregisterClassW(kProbeClass, GetModuleHandleW(nullptr));
    }

    // Offsets other than zero make frame and client coordinates differ, so a helper that mixed
    // them up would miss by (30, 20).
    static constexpr int kProbeLeft = 30;
    static constexpr int kProbeTop = 20;
    std::unique_ptr<host::gui::FrameWindow> frame;
    HWND probe = nullptr;
};

TEST_F(Harness, CaptureReadsWhatTheWindowPainted) {
    const Capture shot = host::gui::captureWindow(probe);
    // The size is asserted before any pixel is read, since the loops below run over the probe's
    // size and not the capture's.
    ASSERT_EQ(shot.width, kProbeWidth);
    ASSERT_EQ(shot.height, kProbeHeight);
    for (int q = 0; q < 4; ++q) {
        const COLORREF c = kQuadrantColours[q];
        // COLORREF keeps red in the low byte, while the capture has it in bits 16 to 23. RGB(18,
        // 52, 86) is 0x563412 as a COLORREF and must be read back as 0x123456.
        const std::uint32_t word = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        const int x0 = (q % 2) * kProbeWidth / 2, y0 = (q / 2) * kProbeHeight / 2;
        for (int y = y0; y < y0 + kProbeHeight / 2; ++y)
            for (int x = x0; x < x0 + kProbeWidth / 2; ++x)
                ASSERT_EQ(shot.at(x, y), word)
                    << "quadrant " << q << " at (" << x << ", " << y << ")";
    }
}

TEST_F(Harness, BmpFileDecodesToTheCapture) {
    const Capture shot = host::gui::captureWindow(probe);
    ASSERT_FALSE(shot.empty());
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    // GetTempPathA ends the folder with a backslash, so the name is appended directly.
    const std::string path = std::string(folder) + "ambrix-harness-capture.bmp";
    std::string error;
    ASSERT_TRUE(host::gui::saveBmp(shot, path, error)) << error;
    const std::vector<std::uint8_t> data = host::gui::readWholeFile(path);
    // Removed before the comparisons, so a mismatch below leaves no file behind.
    DeleteFileA(path.c_str());
    const ambrix::editor::PixelImage decoded =
        ambrix::editor::decodeBitmapFile(data.data(), data.size());
    ASSERT_EQ(decoded.width, shot.width);
    ASSERT_EQ(decoded.height, shot.height);
    // Comparing the pixels in order also checks the row direction: an upside-down result would
    // start with blue instead of red.
    EXPECT_EQ(decoded.pixels, shot.pixels);
}

TEST_F(Harness, ClicksArriveAtTheClientPointGiven) {
    // Includes the first and last client pixel, (0, 0) and (199, 99). One pixel further would miss
    // the probe, and the press count would fall short.
    const POINT points[] = {{0, 0}, {5, 7}, {kProbeWidth - 1, kProbeHeight - 1}, {123, 45}};
    for (const POINT& p : points) host::gui::clickAt(probe, p.x, p.y);
    ASSERT_EQ(presses.size(), std::size(points));
    for (std::size_t i = 0; i < std::size(points); ++i) {
        EXPECT_EQ(presses[i].x, points[i].x) << "press " << i;
        EXPECT_EQ(presses[i].y, points[i].y) << "press " << i;
        // The other bits are masked off because MK_LBUTTON is set in every left button press.
        EXPECT_EQ(presses[i].keys & (MK_CONTROL | MK_SHIFT), 0u) << "press " << i;
    }
}

TEST_F(Harness, HeldModifiersShowInTheMouseMessages) {
    struct Case {
        host::gui::HeldModifier::Key key;
        WPARAM flag;
        WPARAM otherFlag;
    };
    const Case cases[] = {{host::gui::HeldModifier::Control, MK_CONTROL, MK_SHIFT},
                          {host::gui::HeldModifier::Shift, MK_SHIFT, MK_CONTROL}};
    for (const Case& c : cases) {
        // Both cases read presses by index 0 and 1, so each needs an empty list.
        presses.clear();
        {
            host::gui::HeldModifier modifier(c.key);
            ASSERT_TRUE(modifier.held()) << "xdotool could not press the key on the X server";
            // Several moves first: a modifier that only SendInput had pressed
            // would be gone after the first.
            host::gui::movePointer(probe, 10, 10);
            host::gui::movePointer(probe, 20, 30);
            host::gui::clickAt(probe, 40, 50);
        }
        // The modifier's scope has ended, so this second press must arrive without the flag.
        host::gui::clickAt(probe, 60, 50);
        ASSERT_EQ(presses.size(), 2u);
        EXPECT_EQ(presses[0].keys & c.flag, c.flag) << "the held key is missing";
        EXPECT_EQ(presses[0].keys & c.otherFlag, 0u) << "a key that was not held shows";
        EXPECT_EQ(presses[1].keys & c.flag, 0u) << "the key is still down after release";
    }
}

TEST_F(Harness, DragMovesThePointerInSteps) {
    // From y = 80 up by 200 the drag ends at y = -120, above the probe and outside its client
    // area. The end point is therefore checked through the cursor position and not through
    // messages to the probe.
    host::gui::dragFrom(probe, 100, 80, 0, -200, 10);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    POINT expected = {100, -120};
    ClientToScreen(probe, &expected);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y) << "the end point must stay on the screen";
    // One press at the starting point: the steps in between must not press again.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].y, 80);
}

TEST(HarnessUnix, CommandsReportTheirExitStatus) {
    EXPECT_EQ(host::gui::runUnixCommand("exit 0"), 0);
    EXPECT_EQ(host::gui::runUnixCommand("exit 7"), 7);
    EXPECT_EQ(host::gui::runUnixCommand("sleep 0.2; exit 3"), 3) << "must wait for the command";
    // -1 lies outside the exit codes tested above. It also answers a command containing double
    // quotes, as the last line expects.
    EXPECT_EQ(host::gui::runUnixCommand("sleep 2", 300), -1) << "must give up after the timeout";
    EXPECT_EQ(host::gui::runUnixCommand("echo \"quoted\""), -1);
}

// Makes and frees 25 objects of four kinds; returns the count while they live.
int countWithTwentyFiveMore() {
    std::vector<HGDIOBJ> objects;
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < 10; ++i) objects.push_back(CreateCompatibleBitmap(screen, 8, 8));
    for (int i = 0; i < 5; ++i) objects.push_back(CreateSolidBrush(RGB(i, 0, 0)));
    for (int i = 0; i < 5; ++i) objects.push_back(CreateRectRgn(0, 0, i + 1, i + 1));
    // Kept apart from the other 20 objects because a memory context is freed with DeleteDC, not
    // DeleteObject.
    std::vector<HDC> contexts;
    for (int i = 0; i < 5; ++i) contexts.push_back(CreateCompatibleDC(screen));
    // The screen context is given back before counting, so the difference is 10 + 5 + 5 + 5 = 25.
    ReleaseDC(nullptr, screen);
    const int during = host::gui::countGdiObjects();
    for (HGDIOBJ o : objects) DeleteObject(o);
    for (HDC dc : contexts) DeleteDC(dc);
    return during;
}

TEST(HarnessProbes, GdiCounterSeesEveryKindOfObject) {
    // The first round also makes what the system creates once per process.
    countWithTwentyFiveMore();
    const int before = host::gui::countGdiObjects();
    EXPECT_EQ(countWithTwentyFiveMore(), before + 25);
    EXPECT_EQ(host::gui::countGdiObjects(), before);
}

TEST(HarnessProbes, WindowCounterSeesTopLevelAndNestedWindows) {
    // The first window of a thread brings a hidden helper window of the
    // system's along, so counting starts with one frame in place.
    host::gui::FrameWindow frame;
    ASSERT_TRUE(frame.exists());
    const int before = host::gui::countProcessWindows();
    {
        host::gui::FrameWindow second;
        // Created without WS_VISIBLE, so hidden windows have to be counted as well. The three new
        // ones are the second frame, this child and the grandchild inside it.
        HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, second.handle(),
                                     nullptr, nullptr, nullptr);
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
        EXPECT_EQ(host::gui::countProcessWindows(), before + 3);
    }
    // Destroying the second frame takes both nested windows along, so no separate cleanup is
    // needed.
    EXPECT_EQ(host::gui::countProcessWindows(), before);
}

TEST(HarnessProbes, ClassProbeFollowsRegistration) {
    const HMODULE self = GetModuleHandleW(nullptr);
    const char* name = "AmbrixHarnessClassProbe";
    // Asked before registering, so that the positive answer later comes from this registration and
    // not from an older one.
    EXPECT_FALSE(host::gui::isWindowClassRegistered(self, name));
    WNDCLASSEXA c = {};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DefWindowProcA;
    c.hInstance = self;
    c.lpszClassName = name;
    ASSERT_NE(RegisterClassExA(&c), 0);
    EXPECT_TRUE(host::gui::isWindowClassRegistered(self, name));
    UnregisterClassA(name, self);
    EXPECT_FALSE(host::gui::isWindowClassRegistered(self, name));
}

TEST(HarnessProbes, ModuleLookupNamesTheFileContainingAnAddress) {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    ASSERT_NE(user, nullptr);
    // The function is imported, so its address lies inside user32 and not in the test program.
    EXPECT_EQ(host::gui::moduleContaining(reinterpret_cast<const void*>(&CreateWindowExW)), user);
    const std::string name = host::gui::moduleFileName(user);
    // The letter case of a module's file name can vary, hence the comparison that ignores it.
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, "user32.dll", -1),
              CSTR_EQUAL)
        << name;
}

}  // namespace
