#ifndef QELT_CONNEXION_H
#define QELT_CONNEXION_H

class CDataBase;

// The process-wide connection object: null while none exists. Only
// QELT_Connect and QELT_Disconnect set and clear it; every lookup pass opens
// its cursor on it. It lives beside the classes, which read it, so that
// nothing below the C functions depends on them.
extern CDataBase* g_base;

#endif
