/* A host program: it links the system's SQLite for a database of its own
   and looks fault codes up through qelt, which keeps its own SQLite. Each
   copy serves only its own caller: the host's allocator counts nothing of
   the library's connection, and the host's database works throughout.
   Prints the label, status and type of CODE for ECU 101 of DATABASE. */
#include <qelt.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

static int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, NULL, NULL, NULL) == SQLITE_OK; }

static int countRows(sqlite3* db) {
    sqlite3_stmt* stmt = NULL;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM host_rows WHERE what = 'the host''s row'", -1, &stmt, NULL) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        rows = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return rows;
}

static int fail(const char* what) {
    fprintf(stderr, "host: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: host_consumer DATABASE CODE WORK_DIR\n");
        return 2;
    }
    char own[4096];
    if (snprintf(own, sizeof own, "%s/host-own.db", argv[3]) >= (int)sizeof own) {
        return fail("work folder name too long");
    }
    remove(own);
    sqlite3* db = NULL;
    if (sqlite3_open(own, &db) != SQLITE_OK || !run(db, "CREATE TABLE host_rows (what TEXT)") ||
        !run(db, "INSERT INTO host_rows VALUES ('the host''s row')")) {
        return fail("the host's own SQLite does not work");
    }
    /* Any work of the library on the host's SQLite would show here: its
       connection alone holds a page cache and a schema. */
    const sqlite3_int64 before = sqlite3_memory_used();
    if (before <= 0) {
        return fail("the host's SQLite counts no memory, so the check below would prove nothing");
    }

    S_InfoDefaut slot;
    memset(&slot, 0, sizeof slot);
    strncpy(slot.codeMethode, argv[2], sizeof slot.codeMethode - 1);
    if (!QELT_Connect("", argv[1], "", "")) {
        QELT_Disconnect();
        return fail("cannot connect");
    }
    const bool found = QELT_GetInfosDefauts(101, 1, &slot);
    const sqlite3_int64 during = sqlite3_memory_used();
    const int rowsDuring = countRows(db);
    const bool disconnected = QELT_Disconnect();
    if (!found || slot.libelle[0] == '\0') {
        return fail("the lookup did not give the code's label");
    }
    if (during != before) {
        fprintf(stderr, "host: the library's connection took %lld bytes from the host's SQLite\n",
                (long long)(during - before));
        return 1;
    }
    if (!disconnected || rowsDuring != 1 || !run(db, "INSERT INTO host_rows VALUES ('the host''s row')") ||
        countRows(db) != 2 || sqlite3_close(db) != SQLITE_OK) {
        return fail("the host's own SQLite stopped working beside the library");
    }
    remove(own);
    printf("%s|%d|%d\n", slot.libelle, slot.statut, slot.type);
    return 0;
}
