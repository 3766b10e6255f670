#ifndef QELT_BENCH_CATALOGUE_H
#define QELT_BENCH_CATALOGUE_H

#include <cstddef>
#include <string>
#include <vector>

#include "FaultRow.h"

namespace qeltbench {

// One fault linked to one ECU, as a row of the import file.
using FaultRow = qeltcli::FaultRow;

// A deterministic synthetic fault catalogue: the same parameters give the
// same rows on every machine. One large ECU holds a fixed share of the faults,
// the others a few hundred each; about 1% of the rows carry an empty label.
// Without generic codes, codes are shared by a handful of ECUs each; with
// them, every ECU lists all generic codes (each with its own label) beside
// codes of its own, as real catalogues do. Inherited, the generic codes are
// faults of a base that every ECU lists word for word, as ODX inheritance
// delivers them, and the ECUs other than the large one are all of one size.
class Catalogue {
public:
    struct Shape {
        std::size_t faults = 300000;
        std::size_t ecus = 600;
        std::size_t largeEcuFaults = 60000;
        std::size_t genericCodes = 0;
        bool inherited = false;
    };

    explicit Catalogue(const Shape& shape);

    const std::vector<FaultRow>& rows() const { return m_rows; }
    long largeEcu() const { return m_largeEcu; }
    // An ECU whose size is close to the average of the small ones.
    long smallEcu() const { return m_smallEcu; }

    // count distinct method codes for a lookup on ecu: about half known to
    // it (all it has, if it has fewer), the rest codes of other ECUs or of none.
    // With generic codes, those known to an ECU other than the large one are
    // generic, as a station reads them.
    std::vector<std::string> lookupCodes(long ecu, std::size_t count) const;

    // Writes the rows as CSV with a header line, RFC 4180 quoting.
    void writeCsv(const std::string& path) const;

private:
    std::vector<FaultRow> m_rows;
    std::vector<std::string> m_pool;
    std::size_t m_generic = 0;
    long m_largeEcu = 0;
    long m_smallEcu = 0;
};

}  // namespace qeltbench

#endif
