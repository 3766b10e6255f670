#ifndef QELT_TEST_LOOKUPCASES_H
#define QELT_TEST_LOOKUPCASES_H

#include <cstddef>
#include <string>
#include <vector>

#include "Fixture.h"

// End-to-end lookup cases that every database backend must pass alike.
namespace qelttest {

struct LookupRecord {
    std::string method;
    std::string raw;
    std::string label;
    int statut = 0;
    int type = 0;
};

struct LookupExpect {
    std::string label;
    std::string help;
    std::string adresse;
    int statut = 0;
    int type = 0;
};

struct LookupCase {
    const char* name;
    long ecu;
    std::vector<LookupRecord> in;
    bool result;
    std::vector<LookupExpect> out;
};

// The faults that the cases look up.
const std::vector<Fault>& lookupFaults();
// lookupFaults, with ECUs 11 and 12 listing every fault of ECU 1 word for word
// and ECU 13 one of them in other words, as a catalogue made by inheritance
// lists them; and how many distinct faults it holds.
std::vector<Fault> inheritedLookupFaults();
std::size_t distinctFaults(const std::vector<Fault>& faults);
const std::vector<LookupCase>& lookupCases();
// Runs every case through InfosDefauts on the connection already open.
void runLookupCases();
void runLookupCases(const std::vector<LookupCase>& cases);
// The cases of ECU 1, asked of another ECU that lists the same faults.
std::vector<LookupCase> casesOfEcu1AsEcu(long ecu);

// Faults as an ODX import without display codes writes them: raw codes only.
const std::vector<Fault>& rawCodeFaults();
// ECU responses decoded into slots and looked up through the C functions, on
// the connection already open to rawCodeFaults.
void runRawCodeSlotCases();

}  // namespace qelttest

#endif
