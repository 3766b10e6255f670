#ifndef QELT_BENCH_SYSCALLS_H
#define QELT_BENCH_SYSCALLS_H

#include <functional>

namespace qeltbench {

// System calls per run of work, counted by tracing a forked child that runs
// it (ptrace): every call is seen, the kernel's as the library's, and no
// tool need be installed. setUp runs first in the child, untimed and
// uncounted: it makes the child's own connection and warms it. Negative when
// this system lets no process trace its child.
double syscallsPerRun(const std::function<void()>& setUp, const std::function<void()>& work, int runs);

}  // namespace qeltbench

#endif
