#include "Syscalls.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace qeltbench {

namespace {

// A child that could not be traced, or whose work failed, exits with this.
constexpr int kUntraceable = 3;
// What PTRACE_O_TRACESYSGOOD makes a system-call stop's signal.
constexpr int kSyscallStop = SIGTRAP | 0x80;

// Runs the stopped child on to its next SIGSTOP and returns the system-call
// stops on the way (two per call: its entry and its exit); negative when it
// ended instead.
long stopsToNextMark(pid_t child) {
    long stops = 0;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) {
            return -1;
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
            return -1;
        }
        signal = 0;
        if (WSTOPSIG(status) == kSyscallStop) {
            ++stops;
        } else if (WSTOPSIG(status) == SIGSTOP) {
            return stops;
        } else {
            signal = WSTOPSIG(status);
        }
    }
}

}  // namespace

double syscallsPerRun(const std::function<void()>& setUp, const std::function<void()>& work, int runs) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(kUntraceable);
        }
        try {
            setUp();
        } catch (...) {
            _exit(kUntraceable);
        }
        // Three marks: the calls between the first two are the marks' own,
        // taken away from those between the last two.
        raise(SIGSTOP);
        raise(SIGSTOP);
        try {
            for (int i = 0; i < runs; ++i) {
                work();
            }
        } catch (...) {
            _exit(kUntraceable);
        }
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    double perRun = -1;
    if (waitpid(child, &status, 0) == child && WIFSTOPPED(status) &&
        ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) ==
            0) {
        const long marks = stopsToNextMark(child);
        const long withWork = marks >= 0 ? stopsToNextMark(child) : -1;
        if (withWork >= 0) {
            perRun = static_cast<double>(withWork - marks) / 2.0 / runs;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return perRun;
}

}  // namespace qeltbench
