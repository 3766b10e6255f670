#ifndef QELT_CONNEXION_H
#define QELT_CONNEXION_H

class CDataBase;

// The process-wide connection object: null while none exists. Set and
// cleared by QELT_Connect and QELT_Disconnect, read by every lookup pass.
extern CDataBase* g_base;

#endif
