#include "Connexion.h"

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

CDataBase* g_base = nullptr;

namespace qeltdefauts {

namespace {

std::mutex g_lock;

#ifndef _WIN32
// The process that made g_base.
pid_t g_maker = 0;

// A fork waits for the call in progress, so that the child's copy of the
// lock is free: the thread holding it does not exist there.
void lockForFork() { g_lock.lock(); }
void unlockAfterFork() { g_lock.unlock(); }
#endif

}  // namespace

std::mutex& connexionLock() {
#ifndef _WIN32
    static const int registered = pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
    static_cast<void>(registered);
#endif
    return g_lock;
}

void recordMaker() {
#ifndef _WIN32
    g_maker = ::getpid();
#endif
}

bool inheritedConnexion() {
#ifdef _WIN32
    // No fork on Windows: a process only ever holds its own connection.
    return false;
#else
    return g_base != nullptr && g_maker != ::getpid();
#endif
}

CDataBase* ownConnexion() { return inheritedConnexion() ? nullptr : g_base; }

}  // namespace qeltdefauts
