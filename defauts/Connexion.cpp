#include "Connexion.h"

#ifndef _WIN32
#include <pthread.h>
#endif

CDataBase* g_base = nullptr;

namespace qeltdefauts {

namespace {

std::mutex g_lock;

#ifndef _WIN32
// Set in a forked child, cleared when this process makes g_base: a flag that
// the fork sets costs a lookup nothing, where asking for the process id costs
// a system call on every pass.
bool g_forked = false;

// A fork waits for the call in progress, so that the child's copy of the
// lock is free: the thread holding it does not exist there.
void lockForFork() { g_lock.lock(); }
void unlockInParent() { g_lock.unlock(); }
void unlockInChild() {
    g_forked = true;
    g_lock.unlock();
}
#endif

}  // namespace

std::mutex& connexionLock() {
#ifndef _WIN32
    static const int registered = pthread_atfork(lockForFork, unlockInParent, unlockInChild);
    static_cast<void>(registered);
#endif
    return g_lock;
}

void recordMaker() {
#ifndef _WIN32
    g_forked = false;
#endif
}

bool inheritedConnexion() {
#ifdef _WIN32
    // No fork on Windows: a process only ever holds its own connection.
    return false;
#else
    return g_base != nullptr && g_forked;
#endif
}

CDataBase* ownConnexion() { return inheritedConnexion() ? nullptr : g_base; }

}  // namespace qeltdefauts
