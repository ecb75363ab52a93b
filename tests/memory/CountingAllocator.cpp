/*
 * Replaces the process's malloc family with wrappers that forward to the C library and keep a
 * running total of the bytes in use. While a TAllocationWatch is alive, Counted also records the
 * highest total and the largest single request, which the watch then reports. These figures are
 * process-wide atomics, so allocations from every thread count, and a second watch would reset the
 * figures of the first.
 */
#include "tests/memory/CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The C library's own allocator, under the names it exports for wrappers like this one.
extern "C" {
// Calling these names instead of malloc and free keeps the wrappers from calling themselves
// without end.
void *__libc_malloc(std::size_t size);
void __libc_free(void *p);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Bytes in use as the allocator sizes the blocks (signed: a block from before the count
// began may be given back).
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};   // the most in use since the watch began
std::atomic<std::size_t> g_largest{0}; // the largest request since the watch began
std::atomic<bool> g_watching{false};

// A failed exchange reloads seen, so the loop ends once another thread has stored something as
// large. With candidate 100 and seen 80, a rival's 120 stops it.
template <class T> void Raise(std::atomic<T> &value, T candidate)
{
    T seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void *Counted(void *p, std::size_t requested)
{
    if (!p)
        return p;
    // The usable size can exceed the request, but Uncount reads the same measure, so a block adds
    // and later subtracts equal amounts.
    const auto size = std::int64_t(malloc_usable_size(p));
    const std::int64_t now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    if (g_watching.load(std::memory_order_relaxed)) {
        Raise(g_peak, now);
        Raise(g_largest, requested);
    }
    return p;
}

void Uncount(void *p)
{
    if (p)
        g_live.fetch_sub(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void *malloc(std::size_t size) { return Counted(__libc_malloc(size), size); }

void free(void *p)
{
    // Has to come first, because the block's size cannot be read once it is freed.
    Uncount(p);
    __libc_free(p);
}

void *calloc(std::size_t count, std::size_t size)
{
    // Rejects a product that would wrap, which also keeps count * size below correct.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return Counted(__libc_calloc(count, size), count * size);
}

void *realloc(void *p, std::size_t size)
{
    if (!p)
        return malloc(size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    // Read before the call, since p may no longer be valid after it.
    const auto before = std::int64_t(malloc_usable_size(p));
    void *q = __libc_realloc(p, size);
    if (!q)
        return nullptr; // p is still there and still counted
    // Taking the old size off first means the peak sees only the net change: growing from 100 to
    // 160 bytes raises the total by 60.
    g_live.fetch_sub(before, std::memory_order_relaxed);
    return Counted(q, size);
}

void *memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size), size); }

void *aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
    // is refused.
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = memalign(alignment, size);
    if (!p && size != 0)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t size) { return memalign(4096, size); }

// Rounds up to whole 4096-byte pages, so 5000 becomes 8192, and that is also the size recorded as
// requested.
void *pvalloc(std::size_t size) { return memalign(4096, (size + 4095) / 4096 * 4096); }

} // extern "C"

namespace quorvina::testkit {

TAllocationWatch::TAllocationWatch()
{
    g_largest.store(0, std::memory_order_relaxed);
    // The peak starts at the current total, so only growth beyond this moment shows. Recording is
    // switched on last, after the figures are reset.
    g_peak.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
    start_ = g_live.load(std::memory_order_relaxed);
    g_watching.store(true, std::memory_order_relaxed);
}

TAllocationWatch::~TAllocationWatch() { g_watching.store(false, std::memory_order_relaxed); }

std::size_t TAllocationWatch::Largest() const { return g_largest.load(std::memory_order_relaxed); }

std::size_t TAllocationWatch::PeakGrowth() const
{
    const std::int64_t growth = g_peak.load(std::memory_order_relaxed) - start_;
    // Another thread may allocate between the two loads in the constructor and leave start_ above
    // the peak, so a negative difference is reported as 0.
    return growth > 0 ? std::size_t(growth) : 0;
}

} // namespace quorvina::testkit
