/*
 * Turns SIGINT and SIGTERM into a flag, which throwIfInterrupted() turns into a Failure at a point
 * where the stack can unwind. The guard keeps the previous handlers in g_saved, through
 * std::signal on Windows and sigaction elsewhere. A second guard inside the first would overwrite
 * them with onSignal.
 */
#include "Interruption.h"

#include <csignal>
#include <cstddef>

#include "Failure.h"

namespace qeltcli {

namespace {

// The type the language lets a signal handler write; the handler does nothing else.
volatile std::sig_atomic_t g_requested = 0;

extern "C" void onSignal(int /*signal*/) { g_requested = 1; }

constexpr int kSignals[] = {SIGINT, SIGTERM};

}  // namespace

#ifdef _WIN32

namespace {
void (*g_saved[sizeof kSignals / sizeof kSignals[0]])(int) = {};
}

InterruptionGuard::InterruptionGuard() {
    g_requested = 0;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        g_saved[i] = std::signal(kSignals[i], onSignal);
    }
}

InterruptionGuard::~InterruptionGuard() {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        std::signal(kSignals[i], g_saved[i]);
    }
}

#else

namespace {
struct sigaction g_saved[sizeof kSignals / sizeof kSignals[0]];
}

InterruptionGuard::InterruptionGuard() {
    // Cleared before the handlers are set, so a signal that arrives while they are being installed
    // is kept.
    g_requested = 0;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read that waits on a pipe returns, and the import sees the flag.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], &action, &g_saved[i]);
    }
}

InterruptionGuard::~InterruptionGuard() {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], &g_saved[i], nullptr);
    }
}

#endif

bool interruptionRequested() { return g_requested != 0; }

void throwIfInterrupted() {
    if (interruptionRequested()) {
        throw Failure(kExitFailed, "interrupted: nothing was imported");
    }
}

}  // namespace qeltcli
