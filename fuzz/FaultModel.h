#ifndef QELT_FUZZ_FAULTMODEL_H
#define QELT_FUZZ_FAULTMODEL_H

#include <cstddef>
#include <string>
#include <vector>

#include "Fixture.h"

namespace qeltfuzz {

// ECU ids that hold rows in the fuzz database; -7 only reaches it through the classes.
extern const long kEcus[5];

// Every row of the fuzz database the lookup can match. Each ECU has at most
// one row per code in each code column, so the outcome of a lookup does not
// depend on the order in which rows come back.
const std::vector<qelttest::Fault>& faults();

// Creates the fuzz database in a fresh temporary folder and connects the
// process-wide connection to it; both last until the process exits.
void connectOnce();

// What the lookup must make of one record.
struct Record {
    std::string method;
    std::string raw;
    std::string libelle;
    std::string help;
    std::string adresse;
    int statut = 0;
    int type = 0;
};

// The lookup computed straight from faults(): a record is filled only by a
// row of its ECU whose code equals the record's code exactly.
bool expectedLookup(long ecuId, std::vector<Record>& records);

// Reports a broken rule and stops, so that the fuzzer keeps the input.
[[noreturn]] void fail(const char* what, std::size_t index);

}  // namespace qeltfuzz

#endif
