#ifndef QELT_TEST_FOLDCASES_H
#define QELT_TEST_FOLDCASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine.h"
#include "SharedFaults.h"
#include "Writers.h"

namespace qelttest {

// Every fault under one hash: each row must be told from the others by its content alone.
inline std::uint64_t oneHashForAll(const qeltcli::FaultRow& /*row*/) { return 0; }

// A fault, and faults that differ from it in one field each or that split
// the same letters between label and help otherwise, each listed by three
// ECUs; ECUs 1 and 2 list the first twice.
inline std::vector<qeltcli::FaultRow> nearTwins() {
    const qeltcli::FaultRow first{0, "P0100", "0100", "label", 1, 2, "X1", "help"};
    std::vector<qeltcli::FaultRow> variants(9, first);
    variants[1].methodCode = "P0101";
    variants[2].rawCode = "0101";
    variants[3].label = "label2";
    variants[4].type = 2;
    variants[5].status = 1;
    variants[6].position = "";
    variants[7].help = "help2";
    variants[8].label = "labelh";
    variants[8].help = "elp";
    std::vector<qeltcli::FaultRow> rows;
    for (long ecu = 1; ecu <= 3; ++ecu) {
        for (qeltcli::FaultRow row : variants) {
            row.ecu = ecu;
            rows.push_back(row);
        }
    }
    rows.push_back(rows.front());
    rows.push_back(rows[variants.size()]);
    return rows;
}

// Imports nearTwins into the fault database named (its tables made, no rows)
// under the hash given, and checks that each distinct fault is one row
// linked to each of its ECUs once. count gives the number that a query of
// the database returns.
inline void checkFoldsExactly(const std::string& database, qeltcli::SharedFaults::Hash hash,
                              const std::function<long long(const std::string&)>& count) {
    const std::vector<qeltcli::FaultRow> rows = nearTwins();
    {
        const std::unique_ptr<qeltcli::Engine> engine = qeltcli::engineFor(database);
        const std::unique_ptr<qeltcli::FaultWriter> writer = qeltcli::openWriter(*engine, qeltcli::Credentials{});
        writer->begin();
        // ECUs list the first fault twice: duplicates must be allowed.
        qeltcli::SharedFaults faults(*writer, true, hash);
        for (const qeltcli::FaultRow& row : rows) {
            faults.add(row);
        }
        writer->commit();
    }
    const long long distinct = 9;
    EXPECT_EQ(count("SELECT count(*) FROM FAULT"), distinct);
    EXPECT_EQ(count("SELECT count(*) FROM I_ECUFAU"), 3 * distinct);
    for (const qeltcli::FaultRow& row : rows) {
        const auto text = [](const std::string& value) { return "'" + value + "'"; };
        EXPECT_EQ(
            count("SELECT count(*) FROM I_ECUFAU l JOIN FAULT f ON f.FAUID = l.FAUID WHERE l.ECUID = " +
                  std::to_string(row.ecu) + " AND f.FAUCODEMETHOD = " + text(row.methodCode) +
                  " AND f.FAUCODEECU = " + text(row.rawCode) + " AND f.FAULIB = " + text(row.label) +
                  " AND f.FAUTYPE = " + std::to_string(row.type) + " AND f.FAUSTAT = " + std::to_string(row.status) +
                  " AND COALESCE(f.FAUPOS, '') = " + text(row.position) + " AND f.FAUHELP = " + text(row.help)),
            1)
            << row.ecu << " " << row.methodCode << " " << row.label << " " << row.position << " " << row.help;
    }
}

}  // namespace qelttest

#endif
