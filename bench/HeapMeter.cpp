/*
 * Replaces the global operator new and delete to keep a running balance of C++ heap bytes, and
 * adds what SQLite reports about its own allocator. The constructor zeroes the process-wide
 * counters and then switches counting on, allocate and release move the balance, and the
 * destructor switches counting off. As the counters are shared, a second meter would restart the
 * stretch of the first.
 */
#include "HeapMeter.h"

#include <malloc.h>

#include "qelt_sqlite3.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counted only while a meter runs, so that timings elsewhere pay nothing.
// Blocks freed then may predate the meter: the balance is signed.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void* allocate(std::size_t size) {
    // malloc may answer null for zero bytes, which operator new would take for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) {
        return p;
    }
    const auto bytes = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_inUse.fetch_add(bytes) + bytes;
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr && g_counting.load(std::memory_order_relaxed)) {
        // The size is read before the free and by the same measure as in allocate, so a block
        // takes off what it added.
        g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace qeltbench {

HeapMeter::HeapMeter() : m_sqliteStart(0) {
    g_inUse.store(0);
    g_peak.store(0);
    g_counting.store(true);
    long long high = 0;
    // The closing 1 resets SQLite's high-water mark to its current use, so that an earlier peak
    // does not count.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &m_sqliteStart, &high, 1);
}

HeapMeter::~HeapMeter() { g_counting.store(false); }

std::size_t HeapMeter::peakBytes() const {
    long long current = 0;
    long long high = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &high, 0);
    const auto cpp = static_cast<std::size_t>(g_peak.load());
    // The two peaks need not fall at the same moment: 5 MB of C++ and 3 MB of SQLite read as 8 MB.
    const std::size_t sqlite = high > m_sqliteStart ? static_cast<std::size_t>(high - m_sqliteStart) : 0;
    return cpp + sqlite;
}

}  // namespace qeltbench
