#include "Connexion.h"

#ifndef _WIN32
#include <pthread.h>
#endif

CDataBase* g_base = nullptr;

namespace qeltdefauts {

namespace {

std::mutex g_lock;

#ifndef _WIN32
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

}  // namespace qeltdefauts
