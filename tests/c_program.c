/* A C caller of the library: proves the header is plain C and the entry
   points work from C against a real fault database. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "qelt.h"
#include "qelt_sqlite3.h"

/* These pin the layout at compile time. The two codes have 256 bytes each, the label has 1024 (512
   to 1536), and statut has 2 before type begins at 1538. A resized or moved field stops the build. */
_Static_assert(offsetof(S_InfoDefaut, codeMethode) == 0, "slot layout");
_Static_assert(offsetof(S_InfoDefaut, pCode) == 256, "slot layout");
_Static_assert(offsetof(S_InfoDefaut, libelle) == 512, "slot layout");
_Static_assert(offsetof(S_InfoDefaut, statut) == 1536, "slot layout");
_Static_assert(offsetof(S_InfoDefaut, type) == 1538, "slot layout");

static int failures = 0;

/* Counts a failure and goes on, so one run shows every check that fails. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Returns the schema as a text the caller must free, or NULL if the file or the memory cannot be
   had. At most 65535 bytes are read, which keeps one for the terminator. */
static char* readSchema(void) {
    FILE* f = fopen(QELT_SCHEMA_FILE, "rb");
    if (f == NULL) {
        return NULL;
    }
    char* text = calloc(1, 65536);
    if (text != NULL) {
        size_t n = fread(text, 1, 65535, f);
        text[n] = '\0';
    }
    fclose(f);
    return text;
}

static int makeDatabase(const char* path) {
    sqlite3* db = NULL;
    char* schema = readSchema();
    /* The chain stops at the first step that fails. The cleanup below suits every outcome, since
       sqlite3_close and free both accept NULL. */
    int ok = schema != NULL && sqlite3_open(path, &db) == SQLITE_OK &&
             sqlite3_exec(db, schema, NULL, NULL, NULL) == SQLITE_OK &&
             sqlite3_exec(db,
                          "INSERT INTO FAULT VALUES (1, 'Mass air flow', 1, 2, 'A1', 'help', NULL, 'M1');"
                          "INSERT INTO I_ECUFAU VALUES (5, 1);",
                          NULL, NULL, NULL) == SQLITE_OK;
    sqlite3_close(db);
    free(schema);
    return ok;
}

/* A fresh folder under the system's temporary directory. */
static int makeFolder(char* folder, size_t size) {
#ifdef _WIN32
    char base[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof base, base);
    /* The temporary path already ends in a backslash, so none is added. The process id sets runs
       side by side apart. */
    return length > 0 && length < sizeof base &&
           snprintf(folder, size, "%sqelt-c-%lu", base, GetCurrentProcessId()) < (int)size &&
           CreateDirectoryA(folder, NULL) != 0;
#else
    /* mkdtemp replaces the six X in place, so folder then holds the real name. */
    return snprintf(folder, size, "/tmp/qelt-c-XXXXXX") < (int)size && mkdtemp(folder) != NULL;
#endif
}

int main(void) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    char folder[512];
    if (!makeFolder(folder, sizeof folder)) {
        /* Status 2 means that the setup failed, 1 that a check did. */
        return 2;
    }
    char dir[520];
    char file[560];
    char missing[560];
    snprintf(dir, sizeof dir, "%s%c", folder, separator);
    snprintf(file, sizeof file, "%sfaults.db", dir);
    snprintf(missing, sizeof missing, "%smissing.db", dir);
    if (!makeDatabase(file)) {
        return 2;
    }

    check(QELT_Connect(dir, "faults.db", "", ""), "connect to folder + file");
    check(QELT_Connect(dir, "faults.db", "", ""), "a repeated connect is true");

    S_InfoDefaut slots[2];
    /* The lookup gets zeroed slots, so an empty label in the second one shows that nothing was
       written there. */
    memset(slots, 0, sizeof slots);
    strcpy(slots[0].codeMethode, "M1");
    /* Only M1 is in the database for ECU 5, so this code has no match. */
    strcpy(slots[1].codeMethode, "M9");
    check(QELT_GetInfosDefauts(5, 2, slots), "lookup runs");
    check(strcmp(slots[0].libelle, "Mass air flow") == 0, "label filled");
    check(slots[0].statut == 2 && slots[0].type == 1, "status and type filled");
    check(slots[1].libelle[0] == '\0', "unknown code left empty");
    check(QELT_Disconnect(), "disconnect");

    check(!QELT_Connect(dir, "missing.db", "", ""), "a missing file does not connect");
    /* SQLite creates a missing file on a plain open, so the failed connect alone would not prove
       this. */
    check(access(missing, F_OK) != 0, "a missing file is not created");
    check(QELT_Disconnect(), "disconnect after a failed connect");

    /* The file goes first, because rmdir removes only an empty folder. */
    unlink(file);
    rmdir(folder);
    /* The whole program counts as one test, however many checks failed. */
    printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
