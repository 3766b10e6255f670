#ifndef QELTIMPORT_INTERRUPTION_H
#define QELTIMPORT_INTERRUPTION_H

namespace qeltcli {

// While one lives, SIGINT and SIGTERM no longer end the process: they set a
// flag that the import checks between rows, so that it ends with its
// transaction rolled back. The handlers before it come back when it goes; one lives at a time.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// Whether a signal came since the guard was made.
bool interruptionRequested();
// When one came, the Failure that ends the import: "interrupted: nothing was imported".
void throwIfInterrupted();

}  // namespace qeltcli

#endif
