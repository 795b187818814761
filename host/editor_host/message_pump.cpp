#include "host/editor_host/message_pump.h"

#include <windows.h>

namespace host::gui {

namespace {

void dispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Waits for input or a posted message, at most the given time.
void waitForMessages(DWORD milliseconds) {
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace

void pumpMessages(int milliseconds) {
    const ULONGLONG end =
        GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        dispatchPending();
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        // Timer messages are synthesised only when the queue is looked at, so
        // never sleep longer than a fraction of the editor's period.
        const ULONGLONG left = end - now;
        waitForMessages(static_cast<DWORD>(left < 5 ? left : 5));
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMilliseconds);
    for (;;) {
        dispatchPending();
        if (done()) return true;
        if (GetTickCount64() >= end) return done();
        waitForMessages(5);
    }
}

}  // namespace host::gui
