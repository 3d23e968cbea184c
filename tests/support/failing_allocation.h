// Test-only allocation failures. Linking failing_allocation.cpp into a test program replaces malloc and
// its relatives for the whole program (operator new included, since it calls malloc); while nothing is
// armed they only forward to the C library. With mingw-w64 the program must also be linked with
// -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc (tests/core/CMakeLists.txt does it). Where nothing can be
// replaced (under AddressSanitizer, which owns malloc and free, and with Microsoft's linker, which wraps
// nothing), the tests that need failures skip themselves (ZELKON_REQUIRE_ALLOCATION_HOOK).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZELKON_ALLOCATION_HOOK 0
#define ZELKON_NO_ALLOCATION_HOOK_BECAUSE "under AddressSanitizer, which owns malloc"
#elif defined(_MSC_VER)
#define ZELKON_ALLOCATION_HOOK 0
#define ZELKON_NO_ALLOCATION_HOOK_BECAUSE "with Microsoft's linker, which cannot wrap malloc"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKON_ALLOCATION_HOOK 0
#define ZELKON_NO_ALLOCATION_HOOK_BECAUSE "under AddressSanitizer, which owns malloc"
#endif
#endif
#ifndef ZELKON_ALLOCATION_HOOK
#define ZELKON_ALLOCATION_HOOK 1
#define ZELKON_NO_ALLOCATION_HOOK_BECAUSE ""
#endif

// Skips the calling test where allocations cannot be made to fail.
#define ZELKON_REQUIRE_ALLOCATION_HOOK() \
    if (!ZELKON_ALLOCATION_HOOK)         \
    GTEST_SKIP() << "allocation failures cannot be injected " ZELKON_NO_ALLOCATION_HOOK_BECAUSE

namespace zelkon::testing {

// The n-th allocation from now (n >= 1) fails, once; the ones after it succeed.
void failNthAllocation(long n);
// The n-th allocation from now and every one after it fail, until disarmAllocationFailure().
void failFromNthAllocation(long n);
// Every allocation of at least `bytes` fails until disarmAllocationFailure().
void failAllocationsOfAtLeast(std::size_t bytes);
void disarmAllocationFailure();
// How many allocations failed on purpose since the last arming.
long failedAllocations();
// With `spare` on, only allocations asked for by the test program's own code and the C++ library count
// and fail; those of other shared libraries (Qt and what it uses, which are not made to survive a failed
// allocation) always succeed. False where that cannot be told (Windows), and nothing is spared then.
bool spareLibraryAllocations(bool spare);

// Spares the libraries' allocations while it lives, where they can be told apart (active()).
class SparedLibraryAllocations {
  public:
    SparedLibraryAllocations() : active_(spareLibraryAllocations(true)) {}
    ~SparedLibraryAllocations() {
        if (active_) spareLibraryAllocations(false);
    }
    SparedLibraryAllocations(const SparedLibraryAllocations&) = delete;
    SparedLibraryAllocations& operator=(const SparedLibraryAllocations&) = delete;
    bool active() const { return active_; }

  private:
    bool active_;
};

// Arms for a scope and disarms at its end.
class AllocationFailureScope {
  public:
    explicit AllocationFailureScope(long nth) { failNthAllocation(nth); }
    ~AllocationFailureScope() { disarmAllocationFailure(); }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

}  // namespace zelkon::testing
