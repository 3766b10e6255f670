#ifndef QELT_BENCH_HEAPMETER_H
#define QELT_BENCH_HEAPMETER_H

#include <cstddef>

namespace qelt_bench {

// Peak heap use of a stretch of code: C++ allocations of the whole process
// (counted by this program's own operator new) plus SQLite's own allocator.
class HeapMeter {
public:
    // Starts a stretch at the current use.
    HeapMeter();
    // The highest use since construction, above the use at construction.
    std::size_t peakBytes() const;

private:
    std::size_t m_cppStart;
    long long m_sqliteStart;
};

}  // namespace qelt_bench

#endif
