#ifndef QELTIMPORT_IMPORTPIPELINE_H
#define QELTIMPORT_IMPORTPIPELINE_H

#include <ostream>
#include <string>

#include "FaultSource.h"
#include "FaultWriter.h"
#include "Progress.h"

namespace qeltcli {

struct ImportRules {
    // Rows whose ECU, method code and raw code another row or the database has are stored too.
    bool allowDuplicates = false;
};

// Adds every row of the source to the database through the writer, in one
// transaction: all rows or none. A fault whose content (codes, label, help,
// position, type and status) equals one earlier in the source or in the
// database is stored as that one, linked to each ECU that lists it. A row is refused, with its place, unless
// its texts are UTF-8 without NUL bytes, it has a method code or a raw code,
// each no longer than a lookup matches (longestCode), and, unless
// allowDuplicates, no earlier row and no fault of the database has its ECU,
// method code and raw code. A type or status other than 1 and 2 is stored as
// given, with one warning on warnings. A signal (Interruption.h) ends it
// between rows with nothing written. database is the name messages show. Returns the
// number of faults imported.
long importFaults(FaultSource& source, FaultWriter& writer, const std::string& database, const ImportRules& rules,
                  Progress& progress, std::ostream& warnings);

}  // namespace qeltcli

#endif
