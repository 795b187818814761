/*
 * Runs the panel in an X window on a thread of its own. open starts that thread and waits until
 * run reports whether the window is up; close wakes it through a pipe and joins it. In between,
 * runEvents loops over pointer events, the periodic tick, the repaint of changed parts and a wait.
 * Drawing goes through frame: the panel composes into it, and both changes and exposures are sent
 * from it.
 */
#include "editor/x11/amp_editor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace ambrix::editor {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTickPeriod = std::chrono::milliseconds(kTimerPeriodMs);

}  // namespace

AmpEditor::AmpEditor(vst::AudioEffect& owner, EditorLink& effectLink)
    : PanelEditor(owner, effectLink) {}

// Destroying a std::thread that is still joinable ends the process, so the join in close() must
// come first.
AmpEditor::~AmpEditor() { close(); }

bool AmpEditor::open(void* parentWindow) {
    // A second open without a close replaces the first window.
    if (thread.joinable()) close();
    systemWindow = parentWindow;
    const auto parent = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parentWindow));
    if (parent == 0 || panel.width() == 0) return false;
    if (!xcb) xcb = x11::XcbLibrary::load();
    if (!xcb) return false;

    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // Both ends are stored before the thread starts, so close() can release them if the start
    // fails.
    wakeRead = wake[0];
    wakeWrite = wake[1];
    // The panel may be touched here only because the editor's thread does not exist yet.
    panel.aboutShown = false;
    startup = Startup::pending;
    try {
        thread = std::thread(&AmpEditor::run, this, parent);
    } catch (const std::system_error&) {
        close();
        return false;
    }
    std::unique_lock<std::mutex> waiting(startupLock);
    // The predicate also covers a report that came before this wait began.
    startupDone.wait(waiting, [this] { return startup != Startup::pending; });
    const bool shown = startup == Startup::shown;
    waiting.unlock();
    if (!shown) {
        close();
        return false;
    }
    // Started only once the window is shown, so no failed open leaves the scopes fed.
    link.startScopeFeed();
    return true;
}

// Can be called repeatedly and after a failed open. A thread that ended by itself, because its
// window went, is still joinable and is collected here.
void AmpEditor::close() {
    link.stopScopeFeed();
    if (thread.joinable()) {
        const char stop = 1;
        (void)!write(wakeWrite, &stop, 1);
        thread.join();
    }
    // The pipe is closed only after the join, since the thread polls its read end until then.
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
    windowShown.store(false, std::memory_order_release);
}

void AmpEditor::reportStartup(Startup result) {
    std::lock_guard<std::mutex> held(startupLock);
    startup = result;
    startupDone.notify_all();
}

void AmpEditor::run(std::uint32_t parent) {
    if (!window.open(*xcb, parent, panel.width(), panel.height())) {
        reportStartup(Startup::failed);
        return;
    }
    panel.buildControls();
    tick();  // the controls show the effect's values from the first paint on
    // The whole panel is composed before the window is mapped, so the first exposure finds a full
    // frame to copy.
    panel.compose(frame, panel.takeChanges() | kWholePanel);
    window.show();
    windowShown.store(true, std::memory_order_release);
    reportStartup(Startup::shown);

    runEvents();

    windowShown.store(false, std::memory_order_release);
    panel.releaseControls();
    frame = PixelImage();
    window.close();
}

void AmpEditor::runEvents() {
    pollfd waits[2] = {{window.descriptor(), POLLIN, 0}, {wakeRead, POLLIN, 0}};
    Clock::time_point nextTick = Clock::now() + kTickPeriod;
    while (window.exists() && window.connected()) {
        // Events are taken before waiting: xcb may already have read some into its own queue,
        // where polling the socket would not see them.
        window.dispatch(*this);
        const Clock::time_point now = Clock::now();
        if (now >= nextTick) {
            tick();
            // A late tick is not made up for: the next one comes a period on.
            nextTick += kTickPeriod;
            // With a 20 ms period, a tick due at 100 and reached at 107 is followed by one at 120;
            // reached at 130, by one at 150.
            if (nextTick <= now) nextTick = now + kTickPeriod;
        }
        showChanges();
        window.flush();
        if (!window.exists()) break;

        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
        waits[0].revents = waits[1].revents = 0;
        // Rounded up: waking a moment early would spin until the tick is due.
        poll(waits, 2, static_cast<int>(wait.count()) + 1);
        if (waits[1].revents != 0) break;  // close() asks us to stop
    }
}

void AmpEditor::showChanges() {
    const PanelChanges changes = panel.takeChanges();
    if (changes == 0) return;
    panel.compose(frame, changes);
    // The whole panel covers each part, so sending the parts as well would only repeat pixels.
    if ((changes & kWholePanel) != 0) {
        window.put(frame, panel.partRect(kWholePanelPart));
        return;
    }
    for (int part = 0; part < kWholePanelPart; ++part) {
        if ((changes & partBit(part)) != 0) window.put(frame, panel.partRect(part));
    }
}

void AmpEditor::exposed(const Rect& area) { window.put(frame, area); }

void AmpEditor::pressed(int x, int y, bool ctrl) { panel.pointerPressed(x, y, ctrl, *this); }

void AmpEditor::moved(int x, int y, bool shift) { panel.pointerMoved(x, y, shift); }

void AmpEditor::released() { panel.pointerReleased(); }

void AmpEditor::pointerLost() { panel.pointerLost(); }

// Called from dispatch on the editor's thread; runEvents then leaves its loop, and close() still
// has to join.
void AmpEditor::destroyed() {
    // The host destroyed its window, and ours with it, before closing the
    // editor: no window may be left fed.
    link.stopScopeFeed();
}

}  // namespace ambrix::editor
