#ifndef QELT_TEST_ROWSINMEMORY_H
#define QELT_TEST_ROWSINMEMORY_H

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine.h"
#include "Fixture.h"
#include "ImportPipeline.h"
#include "Writers.h"

namespace qelttest {

// A source of rows held in memory; a row's place is its number, from 1.
class RowsInMemory final : public qeltcli::FaultSource {
public:
    explicit RowsInMemory(std::vector<qeltcli::FaultRow> rows) : m_rows(std::move(rows)) {}

    bool next(qeltcli::FaultRow& row) override {
        if (m_next == m_rows.size()) {
            return false;
        }
        row = m_rows[m_next++];
        return true;
    }
    const std::string& name() const override { return m_name; }
    long mark() const override { return static_cast<long>(m_next); }
    std::string placeOf(long mark) const override { return "row " + std::to_string(mark); }
    std::string fieldPlace(qeltcli::FaultField /*field*/) const override { return placeOf(mark()); }
    std::string fieldName(qeltcli::FaultField field) const override {
        return "field " + std::to_string(static_cast<int>(field));
    }
    double shareRead() const override { return -1; }

private:
    std::string m_name = "memory";
    std::vector<qeltcli::FaultRow> m_rows;
    std::size_t m_next = 0;
};

// Imports the faults through the pipeline into the fault database named
// (its tables made already), as an import from a file would; an absent
// text or level is imported as none.
inline void importThroughPipeline(const std::string& database, const std::vector<Fault>& faults) {
    std::vector<qeltcli::FaultRow> rows;
    for (const Fault& f : faults) {
        // The fixtures' levels are small: they fit a row's long on every platform.
        rows.push_back({f.ecu, f.method.value_or(""), f.raw.value_or(""), f.label.value_or(""),
                        static_cast<long>(f.type.value_or(0)), static_cast<long>(f.status.value_or(0)),
                        f.position.value_or(""), f.help.value_or("")});
    }
    const std::unique_ptr<qeltcli::Engine> engine = qeltcli::engineFor(database);
    const std::unique_ptr<qeltcli::FaultWriter> writer = qeltcli::openWriter(*engine, qeltcli::Credentials{});
    RowsInMemory source(rows);
    std::ostringstream progressOut;
    std::ostringstream warnings;
    qeltcli::Progress progress(qeltcli::ProgressStyle::Off, progressOut);
    qeltcli::importFaults(source, *writer, engine->shown(), {}, progress, warnings);
}

}  // namespace qelttest

#endif
