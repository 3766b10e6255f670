/* SQLite's interface, under the names of the copy this project builds.
   Every file of the project that calls SQLite includes this, never
   <sqlite3.h> itself: the library, the tool and their tests then share one
   SQLite, and a host program that links another SQLite keeps its own. */
#ifndef QELT_SQLITE3_H
#define QELT_SQLITE3_H

#include "qelt_sqlite3_names.h"

#include <sqlite3.h>

#endif
