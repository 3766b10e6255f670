/* A C program built against an installed qelt through pkg-config. */
#include <qelt.h>
#include <stdio.h>
#include <string.h>

/* Looks CODE up for ECU 101 with a single slot and prints its label, status and type; exits with 2
   on wrong usage and 1 on failure. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: consumer DATABASE CODE\n");
        return 2;
    }
    if (!QELT_Connect("", argv[1], "", "")) {
        fprintf(stderr, "cannot connect: %s\n", QELT_LastError());
        QELT_Disconnect();
        return 1;
    }
    S_InfoDefaut slot;
    memset(&slot, 0, sizeof slot);
    /* The copy stops one byte short, so the zero from memset still ends an overlong code. */
    strncpy(slot.codeMethode, argv[2], sizeof slot.codeMethode - 1);
    const bool ok = QELT_GetInfosDefauts(101, 1, &slot);
    if (!ok) {
        fprintf(stderr, "lookup failed: %s\n", QELT_LastError());
    }
    QELT_Disconnect();
    if (!ok) {
        return 1;
    }
    printf("%s|%d|%d\n", slot.libelle, slot.statut, slot.type);
    return 0;
}
