#ifndef QELT_H
#define QELT_H

/* C interface of the fault-information library. Usable from C and C++.

   Threads: the functions below, and the classes' lookups, may be called
   from any thread. They share the one process-wide connection and run one
   at a time: a call waits while another is in progress.

   fork: the connection belongs to the process that connected. In a process
   forked from it, lookups return false until QELT_Disconnect (which lets
   the parent's connection go untouched) and a new QELT_Connect. */

#include <stdbool.h>
#include <stdint.h>

#include "qelt_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One fault exchanged with the caller: 1540 bytes, alignment 2. Text fields
   are NUL-terminated; one that holds no NUL is taken whole. */
typedef struct S_InfoDefaut {
    char codeMethode[256]; /* read, never written */
    char pCode[256];       /* read, never written */
    char libelle[1024];    /* filled from the database when empty on entry */
    int16_t statut;        /* replaced only while 0 */
    int16_t type;          /* replaced only while 0 */
} S_InfoDefaut;

/* Opens the process-wide connection to the fault database named by
   dbFolder followed by dbFile (joined as they are, with nothing between).
   True when a connection object already exists, or when connecting worked.
   After false, call QELT_Disconnect before trying again. */
QELT_API bool QELT_CDECL QELT_Connect(const char* dbFolder, const char* dbFile, const char* user, const char* password);

/* Closes and releases the connection. True when none existed. */
QELT_API bool QELT_CDECL QELT_Disconnect(void);

/* Looks up count slots by their method code for the ECU ecuId and, on true,
   writes statut, type and libelle back into every slot. False for a
   negative id, a count of 0 or less, a null array, no method code to look
   up, or a query that could not run; the slots are then untouched. */
QELT_API bool QELT_CDECL QELT_GetInfosDefauts(int32_t ecuId, short count, S_InfoDefaut* slots);

/* Why the last call of the library on the calling thread returned false (a
   decoder: -1), as
   one line of UTF-8 or the caller's code page text: the database named
   without its password and what was wrong with it (no such file, not an
   SQLite database, the server's refusal, a missing table or column), the
   refused argument, or the lack of a connection. Empty after a call that
   returned true. Never null; the text belongs to the library and stays
   valid until the calling thread's next call. Each thread has its own. */
QELT_API const char* QELT_CDECL QELT_LastError(void);

/* QELT_GetInfosDefauts, with each slot's pCode taken as the raw ECU code:
   the slots are looked up by raw code first, and only when none has one (or
   that query cannot run) by method code. A catalogue that holds raw codes
   only (an ODX import without display codes) is read this way. */
QELT_API bool QELT_CDECL QELT_GetInfosDefautsEcu(int32_t ecuId, short count, S_InfoDefaut* slots);

/* Decodes a ReadDTCInformation positive response of length bytes (59, then
   sub-function 02, 0A, 0F, 13, 15, 17 or 42, as docs/api.md details) into
   slots ready for QELT_GetInfosDefautsEcu: per DTC, in order, a slot
   zeroed, then its raw code in pCode ("0A7D01") and its display form in
   codeMethode ("P0A7D-01"); statuses[i], when statuses is not null, gets
   the status byte of slots[i]. Returns the number of DTCs, or -1 with the
   slots and statuses untouched for a malformed response, no bytes, a null
   pointer where bytes or slots are needed, or more DTCs than capacity. */
QELT_API short QELT_CDECL QELT_DecodeUdsResponse(const unsigned char* bytes, int length, S_InfoDefaut* slots,
                                                 short capacity, unsigned char* statuses);

/* The same for an OBD mode 03, 07 or 0A response (43, 47 or 4A, two bytes a
   DTC, with or without a count byte first: pCode "0171", codeMethode
   "P0171"); OBD DTCs carry no status. */
QELT_API short QELT_CDECL QELT_DecodeObdResponse(const unsigned char* bytes, int length, S_InfoDefaut* slots,
                                                 short capacity);

#ifdef __cplusplus
}

namespace qeltlookup {
/* QELT_GetInfosDefauts, which also tells which slots the database has a row
   for: found[i] for slots[i], count of them. A row with an empty label leaves
   the slot's libelle empty, so only found tells a known code from an unknown
   one. False also for a null found; on false the slots and found are
   untouched. */
QELT_API bool getInfosDefauts(int32_t ecuId, short count, S_InfoDefaut* slots, bool* found);
}  // namespace qeltlookup
#endif

#if defined(__cplusplus)
static_assert(sizeof(bool) == 1, "results are one-byte booleans");
static_assert(sizeof(S_InfoDefaut) == 1540, "slot size");
static_assert(alignof(S_InfoDefaut) == 2, "slot alignment");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(bool) == 1, "results are one-byte booleans");
_Static_assert(sizeof(S_InfoDefaut) == 1540, "slot size");
_Static_assert(_Alignof(S_InfoDefaut) == 2, "slot alignment");
#endif

#endif
