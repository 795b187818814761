// A mutex that also offers a non-blocking try: the audio thread only ever
// tries it, the control and window threads may wait on it.
#pragma once

#if defined(_WIN32)
#include "platform/windows_api.h"
#else
#include <mutex>
#endif

namespace platform {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();     // may wait: never call on the audio thread
    bool tryLock();  // never waits; true when the lock is now held
    void unlock();

private:
#if defined(_WIN32)
    CRITICAL_SECTION section;
#else
    std::mutex mutex;
#endif
};

// Holds a lock for one scope, waiting for it (control and window threads only).
class LockGuard {
public:
    explicit LockGuard(Lock& l) : held(l) { held.lock(); }
    ~LockGuard() { held.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& held;
};

}  // namespace platform
