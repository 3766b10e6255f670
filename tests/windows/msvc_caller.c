/* A C program built as MSVC builds one (the MSVC target, an MSVC-style
   linker) and linked with qelt.lib alone: no C runtime, no other library.
   It calls every function on the loader's database, found in the working
   folder; the exit status names the first step that failed. */
#include "qelt.h"

static bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* Static, so that they start zeroed without a call to memset. */
static S_InfoDefaut slot;
static S_InfoDefaut dtcs[2];
static const unsigned char uds[] = {0x59, 0x02, 0xFF, 0x0A, 0x7D, 0x01, 0x2F};
static const unsigned char obd[] = {0x43, 0x01, 0x71};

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
    unsigned char status = 0;
    if (QELT_DecodeUdsResponse(uds, sizeof uds, &dtcs[0], 1, &status) != 1 || status != 0x2F ||
        QELT_DecodeObdResponse(obd, sizeof obd, &dtcs[1], 1) != 1) {
        return 5;
    }
    if (!QELT_GetInfosDefautsEcu(7, 2, dtcs)) {
        return 6;
    }
    if (!sameText(dtcs[0].libelle, "Battery pack degraded") || !sameText(dtcs[1].libelle, "System too lean")) {
        return 7;
    }
    if (QELT_GetInfosDefauts(-1, 1, &slot) ||
        !sameText(QELT_LastError(), "QELT_GetInfosDefauts: -1 is not an ECU id (an integer from 0 to 2147483647)")) {
        return 8;
    }
    return QELT_Disconnect() ? 0 : 9;
}
