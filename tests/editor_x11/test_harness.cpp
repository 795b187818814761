// The X11 test host itself, checked against windows of its own whose
// pictures and input are known: captures at both depths, the BMP file,
// pointer input, held modifiers, the leak counters and the artwork table
// must be right before the editor tests can rely on them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "editor/pixel_image.h"
#include "host/editor_host_x11/editor_session.h"
#include "host/editor_host_x11/pointer_input.h"
#include "host/editor_host_x11/resource_probes.h"
#include "host/editor_host_x11/window_capture.h"
#include "host/editor_host_x11/x_display.h"
#include "host/gui_common/editor_looks.h"
#include "tests/editor_x11/editor_platform.h"

namespace {

using host::gui::Capture;
using host::gui::FrameDepth;
using host::gui::FrameWindow;

constexpr int kProbeLeft = 30;
constexpr int kProbeTop = 20;
constexpr int kProbeWidth = 200;
constexpr int kProbeHeight = 100;
constexpr unsigned long kQuadrantColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};

// A window in the frame made by a client of its own, as a plug-in's editor
// is: four quadrants of known colours (child windows with those
// backgrounds), and every pointer event it gets recorded on its connection.
class ProbeWindow {
public:
    ProbeWindow(const FrameWindow& frame) {
        own = XOpenDisplay(nullptr);
        if (!own) return;
        const unsigned long alpha = frame.depth() == 32 ? 0xFF000000ul : 0;
        XSetWindowAttributes attributes = {};
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        attributes.background_pixel = alpha;
        attributes.border_pixel = 0;
        window = XCreateWindow(own, frame.handle(), kProbeLeft, kProbeTop, kProbeWidth,
                               kProbeHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
        for (int q = 0; q < 4; ++q) {
            XSetWindowAttributes quadrant = {};
            quadrant.background_pixel = alpha | kQuadrantColours[q];
            quadrant.border_pixel = 0;
            XCreateWindow(own, window, (q % 2) * kProbeWidth / 2, (q / 2) * kProbeHeight / 2,
                          kProbeWidth / 2, kProbeHeight / 2, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWBorderPixel, &quadrant);
        }
        XMapSubwindows(own, window);
        XMapWindow(own, window);
        XSync(own, False);
        host::gui::waitUntil([&] { return host::gui::windowFacts(window).viewable; }, 1500);
    }
    ~ProbeWindow() {
        if (own) XCloseDisplay(own);
    }
    bool exists() const { return window != 0; }

    // Every event that arrived since the last call.
    std::vector<XEvent> takeEvents() {
        std::vector<XEvent> events;
        XSync(own, False);
        while (XPending(own) > 0) {
            XEvent event;
            XNextEvent(own, &event);
            events.push_back(event);
        }
        return events;
    }
    std::vector<XButtonEvent> takePresses() {
        std::vector<XButtonEvent> presses;
        for (const XEvent& e : takeEvents())
            if (e.type == ButtonPress) presses.push_back(e.xbutton);
        return presses;
    }

    Display* own = nullptr;
    Window window = 0;
};

class Harness : public ::testing::TestWithParam<FrameDepth> {
protected:
    void SetUp() override {
        frame = std::make_unique<FrameWindow>(GetParam());
        ASSERT_TRUE(frame->exists());
        probe = std::make_unique<ProbeWindow>(*frame);
        ASSERT_TRUE(probe->exists());
        probe->takeEvents();
    }
    std::unique_ptr<FrameWindow> frame;
    std::unique_ptr<ProbeWindow> probe;
};

TEST_P(Harness, FrameHasTheDepthAskedFor) {
    const host::gui::WindowFacts facts = host::gui::windowFacts(frame->handle());
    EXPECT_EQ(facts.depth, static_cast<int>(GetParam()));
    EXPECT_EQ(facts.depth, frame->depth());
    EXPECT_EQ(facts.visual, frame->visual());
    EXPECT_EQ(facts.x, host::gui::kFrameOriginX);
    EXPECT_EQ(facts.y, host::gui::kFrameOriginY);
    EXPECT_TRUE(facts.viewable);
}

TEST_P(Harness, CaptureReadsWhatAnotherClientPainted) {
    Capture shot;
    host::gui::waitUntil(
        [&] {
            shot = host::gui::captureWindow(probe->window);
            return !shot.empty() &&
                   shot.at(kProbeWidth - 1, kProbeHeight - 1) == kQuadrantColours[3];
        },
        1500);
    ASSERT_EQ(shot.width, kProbeWidth);
    ASSERT_EQ(shot.height, kProbeHeight);
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * kProbeWidth / 2, y0 = (q / 2) * kProbeHeight / 2;
        for (int y = y0; y < y0 + kProbeHeight / 2; ++y)
            for (int x = x0; x < x0 + kProbeWidth / 2; ++x)
                ASSERT_EQ(shot.at(x, y), kQuadrantColours[q])
                    << "quadrant " << q << " at (" << x << ", " << y << ")";
    }
    const Capture whole = host::gui::captureWindow(frame->handle());
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.at(5, 5), host::gui::kFrameColour) << "the frame's own colour";
}

TEST_P(Harness, ClicksArriveAtTheWindowPointGiven) {
    const int points[][2] = {{0, 0}, {5, 7}, {kProbeWidth - 1, kProbeHeight - 1}, {123, 45}};
    for (const auto& p : points) host::gui::clickAt(probe->window, p[0], p[1]);
    const std::vector<XButtonEvent> presses = probe->takePresses();
    ASSERT_EQ(presses.size(), std::size(points));
    for (std::size_t i = 0; i < presses.size(); ++i) {
        EXPECT_EQ(presses[i].x, points[i][0]) << "press " << i;
        EXPECT_EQ(presses[i].y, points[i][1]) << "press " << i;
        EXPECT_EQ(presses[i].button, 1u) << "press " << i;
        EXPECT_EQ(presses[i].state & (ControlMask | ShiftMask), 0u) << "press " << i;
    }
}

TEST_P(Harness, HeldModifiersShowInThePointerEvents) {
    struct Case {
        host::gui::HeldModifier::Key key;
        unsigned mask, otherMask;
    };
    const Case cases[] = {{host::gui::HeldModifier::Control, ControlMask, ShiftMask},
                          {host::gui::HeldModifier::Shift, ShiftMask, ControlMask}};
    for (const Case& c : cases) {
        probe->takeEvents();
        {
            host::gui::HeldModifier modifier(c.key);
            ASSERT_TRUE(modifier.held());
            host::gui::movePointer(probe->window, 10, 10);
            host::gui::movePointer(probe->window, 20, 30);
            host::gui::clickAt(probe->window, 40, 50);
        }
        host::gui::clickAt(probe->window, 60, 50);
        const std::vector<XButtonEvent> presses = probe->takePresses();
        ASSERT_EQ(presses.size(), 2u);
        EXPECT_EQ(presses[0].state & c.mask, c.mask) << "the held key is missing";
        EXPECT_EQ(presses[0].state & c.otherMask, 0u) << "a key that was not held shows";
        EXPECT_EQ(presses[1].state & c.mask, 0u) << "the key is still down after release";
    }
}

TEST_P(Harness, DragMovesThePointerInStepsAndKeepsTheGrab) {
    host::gui::dragFrom(probe->window, 100, 80, 0, -200, 10);
    Display* d = host::gui::hostDisplay();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    ASSERT_TRUE(XQueryPointer(d, probe->window, &root, &child, &rootX, &rootY, &x, &y, &mask));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, -120) << "the end point must stay on the screen";
    EXPECT_EQ(mask & Button1Mask, 0u) << "the button is still down";
    int presses = 0, releases = 0, moves = 0, lastY = 0;
    for (const XEvent& e : probe->takeEvents()) {
        presses += e.type == ButtonPress;
        releases += e.type == ButtonRelease;
        if (e.type == MotionNotify && (e.xmotion.state & Button1Mask)) {
            ++moves;
            lastY = e.xmotion.y;
        }
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1) << "the release outside the window reaches it through the grab";
    EXPECT_EQ(moves, 10) << "one motion event per step";
    EXPECT_EQ(lastY, -120);
}

INSTANTIATE_TEST_SUITE_P(Frames, Harness,
                         ::testing::Values(FrameDepth::screenDefault, FrameDepth::argb32),
                         editorcases::depthName);

TEST(HarnessCapture, BmpFileDecodesToTheCapture) {
    Capture shot;
    shot.width = 13;
    shot.height = 5;  // odd width: rows are padded in the file
    for (int i = 0; i < shot.width * shot.height; ++i)
        shot.pixels.push_back(static_cast<std::uint32_t>(i * 0x010203) & 0xFFFFFFu);
    const std::string path = "/tmp/ambrix-x11-harness-" + std::to_string(getpid()) + ".bmp";
    std::string error;
    ASSERT_TRUE(host::gui::saveBmp(shot, path, error)) << error;
    const std::vector<std::uint8_t> data = host::gui::readWholeFile(path);
    std::remove(path.c_str());
    const ambrix::editor::PixelImage decoded =
        ambrix::editor::decodeBitmapFile(data.data(), data.size());
    ASSERT_EQ(decoded.width, shot.width);
    ASSERT_EQ(decoded.height, shot.height);
    EXPECT_EQ(decoded.pixels, shot.pixels);
}

TEST(HarnessCapture, AGoneWindowCapturesAsEmpty) {
    Window gone = 0;
    {
        FrameWindow frame;
        gone = frame.handle();
    }
    const int errors = host::gui::hostXErrorCount();
    EXPECT_TRUE(host::gui::captureWindow(gone).empty());
    EXPECT_FALSE(host::gui::windowFacts(gone).exists);
    EXPECT_GE(host::gui::hostXErrorCount(), errors) << "the host survived its own X errors";
}

long ofType(const host::gui::XClientUse& use, const char* type) {
    const auto found = use.byType.find(type);
    return found == use.byType.end() ? 0 : found->second;
}

TEST(HarnessProbes, ClientCounterSeesAnotherConnectionAndWhatItHolds) {
    const host::gui::XClientUse before = host::gui::ownXClientUse();
    ASSERT_GE(before.clients, 1) << "the host's own connection";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    for (int i = 0; i < 3; ++i) XCreateSimpleWindow(other, root, 0, 0, 10, 10, 0, 0, 0);
    for (int i = 0; i < 2; ++i) XCreatePixmap(other, root, 8, 8, DefaultDepth(other, 0));
    XSync(other, False);
    const host::gui::XClientUse during = host::gui::ownXClientUse();
    XCloseDisplay(other);
    EXPECT_EQ(during.clients, before.clients + 1);
    // And the graphics context Xlib makes for every connection's screen.
    EXPECT_EQ(during.resources, before.resources + 6);
    EXPECT_EQ(ofType(during, "GC"), ofType(before, "GC") + 1);
    EXPECT_EQ(ofType(during, "WINDOW"), ofType(before, "WINDOW") + 3);
    EXPECT_EQ(ofType(during, "PIXMAP"), ofType(before, "PIXMAP") + 2);
    host::gui::XClientUse after;
    host::gui::waitUntil(
        [&] { return (after = host::gui::ownXClientUse()).clients == before.clients; }, 1500);
    EXPECT_EQ(after.clients, before.clients);
    EXPECT_EQ(after.resources, before.resources);
}

TEST(HarnessProbes, ThreadCounterSeesAThread) {
    const int before = host::gui::processThreadCount();
    ASSERT_GE(before, 1);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(host::gui::processThreadCount(), before + 1);
    stop = true;
    worker.join();
    EXPECT_EQ(host::gui::processThreadCount(), before);
}

// The looks name bitmaps by resource number; the resource script says which
// file each number is built from.
TEST(HarnessArtwork, TableNamesTheFilesTheResourceScriptBuilds) {
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string ids = read(std::string(AMBRIX_SOURCE_DIR) + "/resources/resource_ids.h");
    const std::string script = read(std::string(AMBRIX_SOURCE_DIR) + "/resources/ambrix.rc");
    std::map<std::string, int> numbers;
    const std::regex define(R"(#define\s+(IDB_\w+)\s+(\d+))");
    for (std::sregex_iterator m(ids.begin(), ids.end(), define), end; m != end; ++m)
        numbers[(*m)[1]] = std::stoi((*m)[2]);
    const std::regex line(R"((IDB_\w+)\s+BITMAP\s+"bitmaps/([^"]+)\")");
    int lines = 0;
    for (std::sregex_iterator m(script.begin(), script.end(), line), end; m != end; ++m) {
        ++lines;
        ASSERT_TRUE(numbers.count((*m)[1])) << (*m)[1];
        const char* file = host::gui::committedBitmapFile(numbers[(*m)[1]]);
        ASSERT_NE(file, nullptr) << (*m)[1] << " is missing from the table";
        EXPECT_EQ(std::string(file), std::string((*m)[2])) << (*m)[1];
        EXPECT_FALSE(host::gui::committedBitmap(file).empty()) << file;
    }
    EXPECT_EQ(lines, static_cast<int>(numbers.size())) << "every bitmap number is built";
}

}  // namespace
