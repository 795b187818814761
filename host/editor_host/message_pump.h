// The test thread is the editor's user-interface thread: it must dispatch
// messages (paints, the editor's 20 ms timer, input) for anything to happen.
#pragma once

#include <functional>

namespace host::gui {

// Dispatches this thread's messages for the given time, sleeping only while
// the queue is empty.
void pumpMessages(int milliseconds);

// Dispatches messages until done() is true (checked between messages and at
// least every 10 ms) or the timeout has passed. Returns done()'s last answer.
bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);

}  // namespace host::gui
