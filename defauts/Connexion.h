#ifndef QELT_CONNEXION_H
#define QELT_CONNEXION_H

#include <mutex>

class CDataBase;

// The process-wide connection object: null while none exists. Only
// QELT_Connect and QELT_Disconnect set and clear it; every lookup pass opens
// its cursor on it. It lives beside the classes, which read it, so that
// nothing below the C functions depends on them.
extern CDataBase* g_base;

namespace qeltdefauts {

// Held by every call that reads or writes g_base, once per call: the
// connection serves one call at a time, whatever thread makes it.
std::mutex& connexionLock();

// Records that this process made g_base (QELT_Connect).
void recordMaker();
// True when g_base was made by another process, the one this process was
// forked from: the connection (its server session, its file) is that
// process's, and this one must never use or close it.
bool inheritedConnexion();
// g_base when this process made it; null otherwise.
CDataBase* ownConnexion();

}  // namespace qeltdefauts

#endif
