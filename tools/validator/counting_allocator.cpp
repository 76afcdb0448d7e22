/*
 * Counts allocation calls while a flag is up, with one atomic flag and one atomic counter shared
 * by all threads. Without AddressSanitizer, the replaced C functions and operators new call Count
 * and pass the request on to glibc; with it, a malloc hook calls Count instead. Opening the window
 * clears the counter and raises the flag, and closing lowers the flag and returns the total.
 */
#include "tools/validator/counting_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a compiler without __has_feature could not parse it as part of the
// defined() condition.
#define MORVANE_VALIDATOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_VALIDATOR_ASAN 1
#endif

#if defined(MORVANE_VALIDATOR_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Both atomics are constant-initialised, so a malloc that runs before the constructors of globals
// already finds them usable.
std::atomic<bool> windowOpen{false};
std::atomic<std::size_t> allocations{0};

// Runs inside malloc, so it must not allocate itself. It comes before the request is served, which
// means that a failed allocation counts too.
inline void Count() {
    if (windowOpen.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

namespace morvane::validator {

#if defined(MORVANE_VALIDATOR_ASAN)
namespace {
void OnMalloc(const volatile void*, std::size_t) {
    Count();
}
void OnFree(const volatile void*) {}
}  // namespace
#endif

void OpenAllocationWindow() {
#if defined(MORVANE_VALIDATOR_ASAN)
    // A static local installs the hooks on the first window only; installing them again for each
    // window would count one allocation several times.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)hooked;
#endif
    // Cleared before the flag goes up: the other order could wipe out an allocation counted in
    // between.
    allocations.store(0, std::memory_order_relaxed);
    windowOpen.store(true, std::memory_order_seq_cst);
}

std::size_t CloseAllocationWindow() {
    windowOpen.store(false, std::memory_order_seq_cst);
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace morvane::validator

#if !defined(MORVANE_VALIDATOR_ASAN)

// glibc's allocator under its internal names, which stay reachable when the
// public names are defined here.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}

// Each call counts as one allocation, even if the block shrinks or stays where it is.
void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Count();
    // A power of two shares no bits with the number below it: 32 & 31 is 0, but 24 & 23 is 16, so
    // 24 is refused. Errors come back as the return value, and *out stays untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}
}  // extern "C"

namespace {

// A size of 0 becomes 1 because operator new must not return null for it. Going to __libc_malloc
// rather than malloc keeps the request from being counted twice.
void* NewOrThrow(std::size_t size) {
    Count();
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void* AlignedNewOrThrow(std::size_t size, std::align_val_t alignment) {
    Count();
    void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

void* operator new(std::size_t size) {
    return NewOrThrow(size);
}
void* operator new[](std::size_t size) {
    return NewOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
// Plain, array, sized and aligned deletes all end in __libc_free, since glibc releases blocks from
// memalign the same way as those from malloc.
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    __libc_free(pointer);
}

#endif  // !MORVANE_VALIDATOR_ASAN
