#ifndef QELTCLI_SQLITELAYOUT_H
#define QELTCLI_SQLITELAYOUT_H

#include <optional>

struct sqlite3;

namespace qeltcli {

// Gathers the planner's statistics of every index, keeping per-value samples
// only for values far more frequent than the average (a large ECU, a generic
// code), which are what the planner must know; the rest cost every new
// connection a read and change no plan; with none left, no table of samples,
// whose reading alone costs a connection. In the caller's transaction, if any.
// False on failure, with SQLite's message on db.
bool gatherStatistics(sqlite3* db);

// Brings a fault file to the layout sql/schema.sql makes, packed: the link
// table rebuilt in key order, keyed (ECUID, FAUID) without a rowid (its own
// indexes and triggers kept), an index on each code column, and statistics.
// Links with a NULL id or twice the same pair, which no lookup tells apart,
// are kept once. For a file made elsewhere and after each import. Within the
// caller's transaction; false on failure, with SQLite's message on db.
bool bringToFastLayout(sqlite3* db);

// Folds each fault numbered after `after` (any fault without it) into the
// first one of the same content (FaultFolding.h); *folded, if given, is set to the number of rows
// removed. In the caller's transaction; false on failure, as above.
bool foldIdenticalFaults(sqlite3* db, std::optional<long long> after, long long* folded = nullptr);

}  // namespace qeltcli

#endif
