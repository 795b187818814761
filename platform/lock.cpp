/*
 * Forwards Lock to a Windows critical section or, elsewhere, a std::mutex, chosen at compile time.
 */
#include "platform/lock.h"

namespace platform {

#if defined(_WIN32)

Lock::Lock() { InitializeCriticalSection(&section); }
Lock::~Lock() { DeleteCriticalSection(&section); }
void Lock::lock() { EnterCriticalSection(&section); }
// Succeeds again for the thread already holding it; with std::mutex that is undefined.
bool Lock::tryLock() { return TryEnterCriticalSection(&section) != 0; }
void Lock::unlock() { LeaveCriticalSection(&section); }

#else

Lock::Lock() = default;
Lock::~Lock() = default;
void Lock::lock() { mutex.lock(); }
bool Lock::tryLock() { return mutex.try_lock(); }
void Lock::unlock() { mutex.unlock(); }

#endif

}  // namespace platform
