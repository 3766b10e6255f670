#ifndef QELT_BENCH_HEAPMETER_H
#define QELT_BENCH_HEAPMETER_H

#include <cstddef>

namespace qeltbench {

// Peak heap use of a stretch of code: C++ allocations of the whole process
// (counted by this program's own operator new while a meter lives) plus
// SQLite's own allocator. One meter at a time.
class HeapMeter {
public:
    // Starts a stretch at the current use.
    HeapMeter();
    ~HeapMeter();
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;
    // The highest use since construction, above the use at construction.
    std::size_t peakBytes() const;

private:
    long long m_sqliteStart;
};

}  // namespace qeltbench

#endif
