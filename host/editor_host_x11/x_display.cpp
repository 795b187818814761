/*
 * Opens the shared connection on first use and sorts X errors by the connection they came in on.
 * Waiting builds on it: waitMs drains pending events between short sleeps, and waitUntil checks
 * its condition between such waits.
 */
#include "host/editor_host_x11/x_display.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace host::gui {

namespace {

// How often waitUntil looks: short against the editor's 20 ms tick.
constexpr int kPollMs = 5;
constexpr int kConnectTries = 10;
constexpr int kConnectRetryMs = 100;

Display* connection = nullptr;
XErrorHandler previousHandler = nullptr;
std::atomic<int> hostErrors{0};

int onXError(Display* display, XErrorEvent* error) {
    if (display == connection) {
        ++hostErrors;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

Display* connect() {
    // libX11 1.8 makes itself thread-safe on its own; older ones need this
    // before any other call, as the editor uses Xlib on a thread of its own.
    XInitThreads();
    // With no server, ten tries with 100 ms after each take about a second before null is
    // returned.
    for (int i = 0; i < kConnectTries; ++i) {
        if (Display* d = XOpenDisplay(nullptr)) {
            // Set before the handler goes in, as onXError recognises the host's errors by this
            // pointer.
            connection = d;
            previousHandler = XSetErrorHandler(onXError);
            return d;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
    }
    return nullptr;
}

void drainEvents(Display* d) {
    // XPending also flushes the output buffer, so requests made before a wait reach the server.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
    }
}

}  // namespace

Display* hostDisplay() {
    // Initialised once, so a failed connect is final too: later calls return null without
    // retrying.
    static Display* const display = connect();
    return display;
}

int hostXErrorCount() { return hostErrors.load(); }

void waitMs(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    Display* d = hostDisplay();
    for (;;) {
        if (d) drainEvents(d);
        const Clock::time_point now = Clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - now, std::chrono::milliseconds(kPollMs)));
    }
}

bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (done()) return true;
        // Asks once more, as the condition may have come true since the check above.
        if (Clock::now() >= end) return done();
        waitMs(kPollMs);
    }
}

}  // namespace host::gui
