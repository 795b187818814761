/*
 * Puts a per-thread tally in front of the C and C++ heap functions of the whole program, then
 * passes each request on to glibc. The tally runs only while the calling thread has a live
 * Counter, so work on other threads is not seen. Releases are not subtracted: the totals are what
 * was requested, not what is still held.
 */
#include "tests/support/allocation_counter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// These are glibc's own entry points. Calling malloc from here instead would re-enter the
// replacement below, which would recurse or count one request twice.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

namespace {

// Constant initial values mean that no constructor has to run when malloc first touches these.
thread_local int liveCounters = 0;
thread_local std::size_t callCount = 0;
thread_local std::size_t byteCount = 0;

// Runs before the request is served, so a failed allocation counts too, at the size asked for.
void note(std::size_t size) {
    if (liveCounters > 0) {
        ++callCount;
        byteCount += size;
    }
}

void* allocate(std::size_t size) {
    note(size);
    // operator new must return a non-null pointer even for 0 bytes, so at least 1 is requested.
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Over-aligned requests (aligned operator new, aligned_alloc and the like).
void* allocateAligned(std::size_t alignment, std::size_t size) {
    note(size);
    // Failure comes back as null, and each caller reports it in its own way: an exception, ENOMEM
    // or the null itself.
    return __libc_memalign(alignment, size ? size : 1);
}

}  // namespace

namespace alloccount {

// Only the outermost Counter clears the totals. A nested one reads the same running numbers, so
// after 3 earlier calls it starts at 3.
Counter::Counter() {
    if (liveCounters++ == 0) callCount = byteCount = 0;
}
Counter::~Counter() { --liveCounters; }
std::size_t Counter::calls() const { return callCount; }
std::size_t Counter::bytes() const { return byteCount; }

}  // namespace alloccount

extern "C" void* malloc(std::size_t size) {
    note(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    // The product serves the tally alone; glibc gets both factors and checks them for overflow
    // itself.
    note(n * size);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    // Counts the whole new size, not the growth: going from 100 to 150 bytes adds 150.
    note(size);
    return __libc_realloc(p, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) { return allocateAligned(alignment, size); }
extern "C" void* memalign(std::size_t alignment, std::size_t size) { return allocateAligned(alignment, size); }
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = allocateAligned(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    note(size);
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    note(size);
    return __libc_malloc(size ? size : 1);
}
// Every form of new above takes its memory from glibc's heap, so all the deletes can ignore size
// and alignment and share one release.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }

void* operator new(std::size_t size, std::align_val_t alignment) {
    void* p = allocateAligned(static_cast<std::size_t>(alignment), size);
    if (!p) throw std::bad_alloc();
    return p;
}
// Forwards without a note of its own, since the aligned form it calls already counts the request.
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<std::size_t>(alignment), size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<std::size_t>(alignment), size);
}
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
