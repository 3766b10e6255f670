/* The private SQLite: the amalgamation, compiled under the renamed names. */
#include "qelt_sqlite3_names.h"

#include "sqlite3.c"
