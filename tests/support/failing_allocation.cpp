// Replaces the C library's allocation functions with ones that can be told to fail. With glibc the
// replacements are plain definitions and glibc exports the originals under __libc_ names. With mingw-w64
// the C runtime is a DLL whose functions a definition cannot replace: the test program is linked with
// -Wl,--wrap=malloc (and calloc, realloc), which sends every call to them in the program, the statically
// linked operator new included, to __wrap_malloc, and the runtime's own to __real_malloc.
#include "failing_allocation.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(_WIN32) && !defined(_MSC_VER)
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
}
#elif !defined(_MSC_VER)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
#endif

namespace {

enum Mode : int { kOff, kNth, kFrom, kLarge };

std::atomic<int> mode{kOff};
std::atomic<long> countdown{0};
std::atomic<std::size_t> threshold{0};
std::atomic<long> failures{0};

// True when this allocation is to fail.
[[maybe_unused]] bool failNow(std::size_t size) {
    switch (mode.load(std::memory_order_relaxed)) {
        case kNth:
            if (countdown.fetch_sub(1) == 1) {
                mode = kOff;
                ++failures;
                errno = ENOMEM;
                return true;
            }
            return false;
        case kFrom:
            if (countdown.fetch_sub(1) <= 1) {
                ++failures;
                errno = ENOMEM;
                return true;
            }
            return false;
        case kLarge:
            if (size >= threshold.load(std::memory_order_relaxed)) {
                ++failures;
                errno = ENOMEM;
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

#if ZELKON_ALLOCATION_HOOK && defined(_WIN32)
extern "C" {

void* __wrap_malloc(std::size_t size) {
    return failNow(size) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    return failNow(count * size) ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* p, std::size_t size) {
    return failNow(size) ? nullptr : __real_realloc(p, size);
}

}  // extern "C"
#elif ZELKON_ALLOCATION_HOOK
extern "C" {

void* malloc(std::size_t size) {
    return failNow(size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    return failNow(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    return failNow(size) ? nullptr : __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return failNow(size) ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return failNow(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (failNow(size)) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
#endif

namespace zelkon::testing {

void failNthAllocation(long n) {
    failures = 0;
    countdown = n;
    mode = kNth;
}

void failFromNthAllocation(long n) {
    failures = 0;
    countdown = n;
    mode = kFrom;
}

void failAllocationsOfAtLeast(std::size_t bytes) {
    failures = 0;
    threshold = bytes;
    mode = kLarge;
}

void disarmAllocationFailure() {
    mode = kOff;
}

long failedAllocations() {
    return failures;
}

}  // namespace zelkon::testing

#if ZELKON_ALLOCATION_HOOK && defined(_WIN32)
namespace {

// winpthreads makes a statically initialised mutex on its first lock, with malloc. libstdc++ first locks
// the mutex of its emergency pool for exceptions when an exception cannot get memory otherwise; if that
// happened while every allocation fails, making the mutex would fail with an exception of its own, which
// again needs the pool, until the stack overflows. Throwing one exception at start-up with its allocation
// failing makes the mutex while there is memory.
[[maybe_unused]] const bool emergencyPoolReady = [] {
    zelkon::testing::failNthAllocation(1);
    try {
        throw 0;
    } catch (int) {
    }
    zelkon::testing::disarmAllocationFailure();
    return true;
}();

}  // namespace
#endif
