#include "FaultFolding.h"

namespace qeltcli {

FoldStatements foldStatements(std::optional<long long> after) {
    const std::string table = kFoldTable;
    // Only the faults that share a code with a new one can be its twins: a
    // fault without a method code has a raw code.
    std::string candidates;
    std::string folded = "KEEP < FAUID";
    if (after) {
        const std::string isNew = "FAUID > " + std::to_string(*after);
        candidates = " WHERE " + isNew + " OR FAUCODEMETHOD IN (SELECT FAUCODEMETHOD FROM FAULT WHERE " + isNew +
                     ") OR FAUCODEECU IN (SELECT FAUCODEECU FROM FAULT WHERE " + isNew + ")";
        folded += " AND " + isNew;
    }
    // PARTITION BY takes NULLs as equal, as a lookup's DISTINCT does.
    return {"CREATE TEMP TABLE " + table +
                " AS SELECT FAUID, KEEP FROM (SELECT FAUID, MIN(FAUID) OVER (PARTITION BY FAUCODEMETHOD, FAUCODEECU, "
                "FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP) AS KEEP FROM FAULT" +
                candidates + ") c WHERE " + folded,
            // WHERE true keeps SQLite from reading ON CONFLICT as part of the join.
            {"INSERT INTO I_ECUFAU (ECUID, FAUID) SELECT l.ECUID, f.KEEP FROM I_ECUFAU l JOIN " + table +
                 " f ON f.FAUID = l.FAUID WHERE true ON CONFLICT DO NOTHING",
             // One pass over the links: the key, which leads with the ECU, would be skip-scanned once per fault.
             "DELETE FROM I_ECUFAU WHERE +FAUID IN (SELECT FAUID FROM " + table + ")"},
            "DELETE FROM FAULT WHERE FAUID IN (SELECT FAUID FROM " + table + ")",
            "DROP TABLE " + table};
}

}  // namespace qeltcli
