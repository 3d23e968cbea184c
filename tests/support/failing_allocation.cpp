// Replaces the C library's allocation functions with ones that can be told to fail. With glibc the
// replacements are plain definitions and glibc exports the originals under __libc_ names. With mingw-w64
// the C runtime is a DLL whose functions a definition cannot replace: the test program is linked with
// -Wl,--wrap=malloc (and calloc, realloc), which sends every call to them in the program to __wrap_malloc,
// and the runtime's own to __real_malloc; operator new is replaced too.
#include "failing_allocation.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if ZELKON_ALLOCATION_HOOK && !defined(_WIN32)
#include <dlfcn.h>
#define ZELKON_CAN_SPARE_LIBRARIES 1
#else
#define ZELKON_CAN_SPARE_LIBRARIES 0
#endif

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
std::atomic<bool> spareLibraries{false};

#if ZELKON_CAN_SPARE_LIBRARIES
// Whether code at `caller` belongs to the test program itself or to the C++ library working for it, as
// opposed to another shared library (Qt, and what Qt uses).
bool askedByTheProgram(const void* caller) {
    static thread_local bool asking = false;  // dladdr may allocate
    if (asking) return false;
    asking = true;
    Dl_info caller_info{}, own{};
    const bool known = ::dladdr(caller, &caller_info) != 0 && caller_info.dli_fname != nullptr;
    ::dladdr(reinterpret_cast<const void*>(&askedByTheProgram), &own);
    asking = false;
    if (!known) return true;
    return caller_info.dli_fbase == own.dli_fbase ||
           std::strstr(caller_info.dli_fname, "libstdc++") != nullptr;
}
#endif

// True when this allocation, asked for by code at `caller`, is to fail.
[[maybe_unused]] bool failNow(std::size_t size, [[maybe_unused]] const void* caller = nullptr) {
    if (mode.load(std::memory_order_relaxed) == kOff) return false;
#if ZELKON_CAN_SPARE_LIBRARIES
    if (spareLibraries.load(std::memory_order_relaxed) && !askedByTheProgram(caller)) return false;
#endif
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

// operator new is replaced as well: where the C++ library is a DLL (beside Qt's), its own operator new calls
// the runtime's malloc, which the wrapping cannot reach.
namespace {
void* newOrThrow(std::size_t size) {
    void* p = __wrap_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) {
    return newOrThrow(size);
}
void* operator new[](std::size_t size) {
    return newOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return __wrap_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return __wrap_malloc(size == 0 ? 1 : size);
}
#elif ZELKON_ALLOCATION_HOOK
extern "C" {

void* malloc(std::size_t size) {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    return failNow(count * size, __builtin_return_address(0)) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (failNow(size, __builtin_return_address(0))) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

// operator new is replaced as well, so that the code that asks for the memory is seen, not the C++
// library's allocation function.
namespace {
void* newOrThrow(std::size_t size, const void* caller) {
    void* p = failNow(size, caller) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) {
    return newOrThrow(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return newOrThrow(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return failNow(size, __builtin_return_address(0)) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
}
#endif

namespace zelkon::testing {

bool spareLibraryAllocations(bool spare) {
    spareLibraries = spare && ZELKON_CAN_SPARE_LIBRARIES;
    return ZELKON_CAN_SPARE_LIBRARIES;
}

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
