/* A C program built as MSVC builds one (the MSVC target, an MSVC-style
   linker) and linked with qelt.lib alone: no C runtime, no other library.
   It calls each function on the loader's database, found in the
   working folder; the exit status names the first step that failed. */
#include "qelt.h"

static bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* Static, so that it starts zeroed without a call to memset. */
static S_InfoDefaut slot;

int qeltEntry(void) {
    if (!QELT_Disconnect()) {
        return 1;
    }
    if (!QELT_Connect("", "faults.db", "user", "secret")) {
        return 2;
    }
    slot.codeMethode[0] = 'M';
    slot.codeMethode[1] = '1';
    if (!QELT_GetInfosDefauts(7, 1, &slot)) {
        return 3;
    }
    if (!sameText(slot.libelle, "Injector circuit open") || slot.statut != 1 || slot.type != 2) {
        return 4;
    }
    if (QELT_GetInfosDefauts(-1, 1, &slot) ||
        !sameText(QELT_LastError(), "QELT_GetInfosDefauts: -1 is not an ECU id (an integer from 0 to 2147483647)")) {
        return 5;
    }
    return QELT_Disconnect() ? 0 : 6;
}
