#ifndef QELTIMPORT_FAULTFOLDING_H
#define QELTIMPORT_FAULTFOLDING_H

#include <optional>
#include <string>
#include <vector>

namespace qeltcli {

// The statements that fold each fault numbered after `after` (any fault
// without it) into the first
// fault of the same content (codes, label, help, position, type and status):
// its links repointed to that one, a link already there kept once, and the
// folded rows removed. A lookup's DISTINCT already answers such faults as
// one, so no answer changes. Text that SQLite and PostgreSQL both take, to
// run in one transaction: mark, each of relink, removeFaults, dropMarks.
struct FoldStatements {
    // Makes the temporary table kFoldTable: each fault to fold (FAUID) and the one it folds into (KEEP).
    std::string mark;
    // Moves the links of the faults marked to the ones they fold into.
    std::vector<std::string> relink;
    // Removes the FAULT rows marked, linked to no ECU by then.
    std::string removeFaults;
    std::string dropMarks;
};
constexpr const char* kFoldTable = "qelt_fold";
FoldStatements foldStatements(std::optional<long long> after);

}  // namespace qeltcli

#endif
